/*
 * Opens an image file and settles what it declares about its colours. OpenSource opens the file
 * and a band reader, reads the metadata if asked, and then SettleDeclaration merges the codec's
 * findings with the metadata into the fields the profile chain reads. OpenSourcePage opens a
 * further page on the file already held, and DeclarePage settles that page from its own codec
 * information.
 */
#include "cli/source/SourceMetadata.h"

namespace vyr_cli {

namespace {

// The embedded profile: the codec's bytes; else, unless the codec left
// profile bytes out for a reason of its own, Exiv2's (libpng drops profiles
// that its own checks refuse, a gray JPEG's codec may hold none).
void SettleDeclaration(SourceMetadata& source) {
    const vyr_imagefile::ImageFileInfo& info = source.info;
    source.embedded = info.iccProfile;
    source.embeddedProblem.clear();
    // The metadata's profile is looked at only when the codec gave no bytes. One over the limit is
    // reported as a problem; one within it is used only if the codec named no problem.
    if (source.embedded.empty() && source.haveMetadata && !source.metadata.iccProfile.empty()) {
        if (source.metadata.iccProfile.size() > vyr_imagefile::kMaxProfileBytes)
            source.embeddedProblem = std::to_string(source.metadata.iccProfile.size()) +
                                     " bytes, over the limit of 64 MB for a profile";
        else if (info.iccProblem.empty())
            source.embedded = source.metadata.iccProfile;
    }
    // The codec's reason is kept only when no profile was found and the size limit has not already
    // set one, so embedded and embeddedProblem are never both filled.
    if (source.embedded.empty() && source.embeddedProblem.empty()) source.embeddedProblem = info.iccProblem;
    source.embedsProfile = !source.embedded.empty();
    // A negative value in the metadata means none was found there, and the codec's value stands
    // in.
    source.exifColorSpace = source.haveMetadata && source.metadata.exifColorSpace >= 0 ? source.metadata.exifColorSpace
                                                                                       : info.exifColorSpace;
    source.interopIndex = source.haveMetadata ? source.metadata.interopIndex : std::string();
    source.hasCodePoints = info.hasCodePoints;
    source.codePoints = {info.codePoints[0], info.codePoints[1], info.codePoints[2], info.codePoints[3]};
    source.gray = info.wasGray;
    source.cmyk = info.cmyk;
    source.lab = info.lab;
}

}  // namespace

std::string CodePointsText(const VYRCodePoints& cp) {
    return std::to_string(cp.colourPrimaries) + "/" + std::to_string(cp.transferCharacteristics) + "/" +
           std::to_string(cp.matrixCoefficients) + "/" + std::to_string(cp.videoFullRangeFlag);
}

std::unique_ptr<vyr_imagefile::BandReader> OpenSource(const std::string& path, long long maxPixels, int page,
                                                      bool withMetadata, SourceMetadata& source, std::string& error,
                                                      int threads) {
    source = SourceMetadata();
    source.path = path;
    std::shared_ptr<vyr_imagefile::InputFile> file = std::make_shared<vyr_imagefile::InputFile>();
    if (!file->Open(path, error)) {
        error = path + ": " + error;
        return nullptr;
    }
    // The source shares the open file so that OpenSourcePage can read further pages without
    // opening the path again.
    source.file = file;
    std::unique_ptr<vyr_imagefile::BandReader> reader =
        vyr_imagefile::OpenBandReader(*file, maxPixels, page, source.info, error, threads);
    if (!reader) {
        error = path + ": " + error;
        return nullptr;
    }
    if (withMetadata)
        source.haveMetadata = ReadImageMetadata(*file, source.info, source.metadata, source.metadataProblem);
    // What the record holds of a codec's blocks, it holds once.
    std::vector<unsigned char>().swap(source.info.exif);
    // Swapping with an empty temporary frees the memory, where clear() may keep it. It must come
    // after ReadImageMetadata, which is given the whole source.info.
    std::string().swap(source.info.xmp);
    SettleDeclaration(source);
    return reader;
}

std::unique_ptr<vyr_imagefile::BandReader> OpenSourcePage(const SourceMetadata& first, long long maxPixels, int page,
                                                          SourceMetadata& source, std::string& error, int threads) {
    vyr_imagefile::ImageFileInfo info;
    std::unique_ptr<vyr_imagefile::BandReader> reader =
        first.file ? vyr_imagefile::OpenBandReader(*first.file, maxPixels, page, info, error, threads) : nullptr;
    // Covers a missing file and a failed open alike; without a file, error was not set by any
    // call, so the text is supplied here.
    if (!reader) {
        error = first.path + ": " + (first.file ? error : std::string("not open"));
        return nullptr;
    }
    DeclarePage(first, info, source);
    return reader;
}

void DeclarePage(const SourceMetadata& first, const vyr_imagefile::ImageFileInfo& info, SourceMetadata& source) {
    // The reset comes before first is read, so source must be a different object from first. No
    // metadata is carried over, and the page is settled from info.
    source = SourceMetadata();
    source.path = first.path;
    source.file = first.file;
    source.info = info;
    SettleDeclaration(source);
}

const char* const kSwopProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

}  // namespace vyr_cli
