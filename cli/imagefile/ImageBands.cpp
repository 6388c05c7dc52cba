/*
 * Chooses the codec that reads or writes an image file and refuses, before any codec is called,
 * requests that cannot be met. The reading overloads funnel into the one taking an InputFile,
 * which finds the kind from the open file and passes on the page and thread count where the codec
 * takes them. Writing goes by the kind the caller names, after the geometry has been checked.
 * Failures come back as a null pointer with the reason in error, and no state is kept between
 * calls.
 */
#include "cli/imagefile/ImageBands.h"
#include "cli/imagefile/ImageFileKind.h"

#include "cli/imagefile/ImageFileCodecs.h"
#include "cli/imagefile/InputFile.h"

namespace vyr_imagefile {

// Refuses zero, negative and oversized sides first, which also bounds the product before it is
// compared with maxPixels. An image of exactly maxPixels passes: with a limit of 500000000,
// 20000x25000 is accepted and 20000x30000, at 600000000, is not, provided both sides are within
// kMaxSide.
bool CheckDeclaredSize(long long width, long long height, long long maxPixels, std::string& error) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        error = "image size " + std::to_string(width) + "x" + std::to_string(height) + " out of range";
        return false;
    }
    if (width * height > maxPixels) {
        error = "the image declares " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels, more than the limit of " + std::to_string(maxPixels);
        return false;
    }
    return true;
}

}  // namespace vyr_imagefile

using namespace vyr_imagefile;

std::unique_ptr<vyr_imagefile::BandReader> vyr_imagefile::OpenBandReader(const std::string& path, long long maxPixels,
                                                 vyr_imagefile::ImageFileInfo& info, std::string& error) {
    // Page 0 is the first page.
    return vyr_imagefile::OpenBandReader(path, maxPixels, 0, info, error);
}

std::unique_ptr<vyr_imagefile::BandReader> vyr_imagefile::OpenBandReader(const std::string& path, long long maxPixels, int page,
                                                 vyr_imagefile::ImageFileInfo& info, std::string& error) {
    // Cleared before the file is opened, so a failed Open does not leave the caller with values
    // from an earlier image.
    info = vyr_imagefile::ImageFileInfo();
    InputFile file;
    if (!file.Open(path, error)) return nullptr;
    // The local file goes out of scope on return while the reader lives on, so a reader must not
    // hold on to this object. No thread count is passed, which leaves decoding on the calling
    // thread.
    return OpenBandReader(file, maxPixels, page, info, error);
}

std::unique_ptr<vyr_imagefile::BandReader> vyr_imagefile::OpenBandReader(const InputFile& file, long long maxPixels, int page,
                                                 vyr_imagefile::ImageFileInfo& info, std::string& error, int threads) {
    info = vyr_imagefile::ImageFileInfo();
    const vyr_imagefile::ImageFileKind kind = vyr_imagefile::ImageFileKindOf(file);
    // The JPEG, HEIF, AVIF and JPEG XL readers take no page argument, so without this check a
    // later page would quietly yield the first one. An unknown kind is let through to get the more
    // fitting message of the switch's default. Pages count from 0 but are reported from 1: page 2
    // reads "page 3".
    if (page != 0 && kind != vyr_imagefile::ImageFile_TIFF && kind != vyr_imagefile::ImageFile_PNG &&
        kind != vyr_imagefile::ImageFile_WebP && kind != vyr_imagefile::ImageFile_Unknown) {
        error = "page " + std::to_string(page + 1) + " asked of a file of one page";
        return nullptr;
    }
    switch (kind) {
        case vyr_imagefile::ImageFile_PNG: return OpenPngReader(file, maxPixels, page, info, error);
        case vyr_imagefile::ImageFile_TIFF: return OpenTiffReader(file, maxPixels, page, info, error);
        case vyr_imagefile::ImageFile_JPEG: return OpenJpegReader(file, maxPixels, info, error);
        case vyr_imagefile::ImageFile_WebP: return OpenWebpReader(file, maxPixels, page, threads, info, error);
        case vyr_imagefile::ImageFile_HEIF:
        case vyr_imagefile::ImageFile_AVIF: {
            std::unique_ptr<vyr_imagefile::BandReader> reader = OpenHeifReader(file, maxPixels, threads, info, error);
            // One reader serves both kinds, so the kind found from the file is put into info
            // afterwards, whether or not a reader was opened.
            info.kind = kind;
            return reader;
        }
        case vyr_imagefile::ImageFile_JXL: return OpenJxlReader(file, maxPixels, threads, info, error);
        default: error = "not a PNG, TIFF, JPEG, WebP, HEIF, AVIF or JPEG XL file"; return nullptr;
    }
}

std::unique_ptr<vyr_imagefile::BandWriter> vyr_imagefile::CreateBandWriter(const std::string& path, vyr_imagefile::ImageFileKind kind,
                                                   const vyr_imagefile::OutputGeometry& geometry,
                                                   const std::vector<unsigned char>& icc,
                                                   const vyr_imagefile::MetadataToWrite& metadata,
                                                   const vyr_imagefile::WriteOptions& options, std::string& error) {
    // Four channels mean CMYK or RGBA depending on geometry.cmyk alone; the fifth channel, alpha,
    // is accepted just with CMYK.
    const bool channelsFit = geometry.cmyk ? geometry.channels == 4 || geometry.channels == 5
                                           : geometry.channels >= 1 && geometry.channels <= 4;
    if (!channelsFit || (geometry.bits != 8 && geometry.bits != 16) || geometry.width <= 0 || geometry.height <= 0) {
        error = "only gray, gray + alpha, RGB, RGBA or CMYK (+ alpha) images of 8 or 16 bits are written";
        return nullptr;
    }
    // Caught ahead of the switch so that the message can suggest formats that do take CMYK.
    if (geometry.cmyk && kind == vyr_imagefile::ImageFile_PNG) {
        error = "PNG cannot hold CMYK pixels (it stores gray and RGB only); write a .tif or .jpg for a CMYK profile";
        return nullptr;
    }
    switch (kind) {
        case vyr_imagefile::ImageFile_PNG: return CreatePngWriter(path, geometry, icc, metadata, options, error);
        case vyr_imagefile::ImageFile_TIFF: return CreateTiffWriter(path, geometry, icc, metadata, options, error);
        case vyr_imagefile::ImageFile_JPEG: return CreateJpegWriter(path, geometry, icc, metadata, options, error);
        case vyr_imagefile::ImageFile_WebP: return CreateWebpWriter(path, geometry, icc, metadata, options, error);
        // Unlike reading, writing has separate functions for HEIF and AVIF.
        case vyr_imagefile::ImageFile_HEIF: return CreateHeifWriter(path, kind, geometry, icc, metadata, options, error);
        case vyr_imagefile::ImageFile_AVIF: return CreateAvifWriter(path, geometry, icc, metadata, options, error);
        case vyr_imagefile::ImageFile_JXL: return CreateJxlWriter(path, geometry, icc, metadata, options, error);
        default:
            error = "the file name must end in .png, .tif, .tiff, .jpg, .jpeg, .webp, .heic, .heif, .avif or .jxl";
            return nullptr;
    }
}

// Passes an empty MetadataToWrite on, so both overloads share the same checks and codec choice.
std::unique_ptr<vyr_imagefile::BandWriter> vyr_imagefile::CreateBandWriter(const std::string& path, ImageFileKind kind,
                                                                           const OutputGeometry& geometry,
                                                                           const std::vector<unsigned char>& icc,
                                                                           const WriteOptions& options,
                                                                           std::string& error) {
    return CreateBandWriter(path, kind, geometry, icc, MetadataToWrite(), options, error);
}
