// Exiv2 0.27 hands its images out as std::auto_ptr, which C++17 deprecates;
// the warnings are about Exiv2's interface, not about this file's use of it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "cli/metadata/ImageMetadata.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cli/imagefile/ImageBands.h"
#include "cli/imagefile/ImageFileKind.h"
#include "cli/imagefile/InputFile.h"
#include "cli/imagefile/WithoutProfile.h"
#include "cli/imagefile/tiff/TiffPhotoTags.h"
#include "cli/metadata/DescriptorIo.h"
#include "cli/metadata/ExifPayload.h"
#include "cli/metadata/ExifSelection.h"
#include "cli/metadata/GainMapXmp.h"
#include "host/metadata/VYRExif.h"
#include "host/metadata/VYRExifTags.h"

namespace vyr_cli {

namespace {

const Exiv2::Exifdatum* Find(const Exiv2::ExifData& exif, const char* key) { return FindExif(exif, key); }

// An empty result is how ReadImageMetadata learns that Exiv2 recognised a type that is not read
// here.
std::string FormatOf(const std::string& mimeType) {
    if (mimeType == "image/jpeg") return "JPEG";
    if (mimeType == "image/tiff") return "TIFF";
    if (mimeType == "image/png") return "PNG";
    return std::string();
}

// The formats whose codec reads the Exif and XMP in its own pass.
const char* CodecFormatName(vyr_imagefile::ImageFileKind kind) {
    // Null for the other kinds also serves as the test for them: ReadImageMetadata takes the
    // codec's path only when a name comes back.
    switch (kind) {
        case vyr_imagefile::ImageFile_HEIF: return "HEIF";
        case vyr_imagefile::ImageFile_AVIF: return "AVIF";
        case vyr_imagefile::ImageFile_JXL: return "JPEG XL";
        case vyr_imagefile::ImageFile_WebP: return "WebP";
        default: return nullptr;
    }
}

// Exif text is often padded, so spaces and NULs go from the end; at the start only spaces are
// removed. Text made of nothing else becomes empty, which Summarise then leaves out.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    return text.substr(start);
}

// Degrees from a GPS coordinate's three rationals and its reference letter.
bool Degrees(const Exiv2::ExifData& exif, const char* key, const char* refKey, double& degrees) {
    const Exiv2::Exifdatum* d = Find(exif, key);
    // A coordinate with fewer than three values, or with a zero denominator below, counts as
    // absent, so no partial position is reported.
    if (!d || d->count() < 3) return false;
    degrees = 0;
    for (long i = 0; i < 3; ++i) {
        const Exiv2::Rational r = d->toRational(i);
        if (r.second == 0) return false;
        // Degrees, minutes and seconds are divided by 1, 60 and 3600: 48/1, 51/1, 30/1 gives 48 +
        // 0.85 + 0.008333 = 48.858333.
        degrees += double(r.first) / r.second / std::pow(60.0, double(i));
    }
    const Exiv2::Exifdatum* ref = Find(exif, refKey);
    // South and west are negative. Without a reference letter the value stays positive.
    if (ref && (ref->toString() == "S" || ref->toString() == "W")) degrees = -degrees;
    return true;
}

// Builds the readable name and value pairs. The helpers return an empty string for a tag that is
// absent, and add skips empty values, so each line appears only when there is something to show.
void Summarise(const Exiv2::ExifData& exif, ImageMetadata& md) {
    auto add = [&](const char* name, const std::string& value) {
        if (!value.empty()) md.summary.emplace_back(name, value);
    };
    auto text = [&](const char* key) {
        const Exiv2::Exifdatum* d = Find(exif, key);
        return d ? Trimmed(d->toString()) : std::string();
    };
    // print gives Exiv2's interpreted form of a value, such as a name for an orientation, where
    // text gives the stored value. It gets the whole Exif because some tags are interpreted with
    // the help of others.
    auto printed = [&](const char* key) {
        const Exiv2::Exifdatum* d = Find(exif, key);
        return d ? Trimmed(d->print(&exif)) : std::string();
    };
    std::string camera = text("Exif.Image.Make");
    const std::string model = text("Exif.Image.Model");
    if (!model.empty()) camera += (camera.empty() ? "" : " ") + model;
    add("camera", camera);
    add("lens", text("Exif.Photo.LensModel"));
    add("date taken", text("Exif.Photo.DateTimeOriginal"));
    add("date", text("Exif.Image.DateTime"));
    std::string exposure = printed("Exif.Photo.ExposureTime");
    const std::string fnumber = printed("Exif.Photo.FNumber");
    const std::string iso = text("Exif.Photo.ISOSpeedRatings");
    if (!fnumber.empty()) exposure += (exposure.empty() ? "" : ", ") + fnumber;
    // The separators depend on what came before: with all three parts the line reads like "1/125
    // s, F2.8, ISO 200", and with the sensitivity alone "ISO 200".
    if (!iso.empty()) exposure += (exposure.empty() ? "ISO " : ", ISO ") + iso;
    add("exposure", exposure);
    double latitude = 0, longitude = 0;
    // A position is shown only when both coordinates can be read.
    if (Degrees(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", latitude) &&
        Degrees(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", longitude)) {
        char position[64];
        std::snprintf(position, sizeof position, "%.6f, %.6f", latitude, longitude);
        add("GPS position", position);
    }
    add("artist", text("Exif.Image.Artist"));
    add("copyright", text("Exif.Image.Copyright"));
    add("orientation", printed("Exif.Image.Orientation"));
}

Exiv2::URational ToRational(double value) {
    // Whole numbers keep the denominator 1, so 300 becomes 300/1; the bound keeps them within 32
    // bits. Others are rounded to four decimals: 72.5 becomes 725000/10000.
    if (value == std::floor(value) && value < 4e9) return Exiv2::URational(uint32_t(value), 1);
    return Exiv2::URational(uint32_t(std::lround(value * 10000)), 10000);
}

// The embedded profile as Exiv2 holds it for a file just read.
std::vector<unsigned char> ProfileOf(Exiv2::Image& image) {
    if (image.iccProfileDefined()) {
        const Exiv2::DataBuf* icc = image.iccProfile();
        return std::vector<unsigned char>(icc->pData_, icc->pData_ + icc->size_);
    }
    // Where Exiv2 holds no profile of the image's own, the profile may still be among the Exif
    // tags. This has to look at the image's full Exif, because KeepPhotographTags erases that tag
    // from the copy Describe works on.
    const Exiv2::Exifdatum* tag = Find(image.exifData(), "Exif.Image.InterColorProfile");
    if (!tag) return {};
    std::vector<unsigned char> bytes(std::size_t(tag->size()));
    tag->copy(bytes.data(), Exiv2::invalidByteOrder);
    return bytes;
}

// The resolution a JPEG's or PNG's own field records, as its codec reads
// it, for files whose Exif has none: from the header the codec has read
// (`known`) when it has, else read by a reader of its own.
void ReadFormatResolution(const vyr_imagefile::InputFile& file, const vyr_imagefile::ImageFileInfo& known,
                          ImageMetadata& md) {
    // A TIFF file's resolution is in the tags Describe has already looked at, so there is no
    // second place to read it from.
    if (md.format != "JPEG" && md.format != "PNG") return;
    // A header read (its sample size known) says the resolution, or none.
    if (known.bitsPerSample > 0) {
        if (!known.resolution.Valid()) return;
        md.xResolution = known.resolution.x;
        md.yResolution = known.resolution.y;
        md.resolutionUnit = known.resolution.unit;
        return;
    }
    vyr_imagefile::ImageFileInfo info;
    std::string ignored;
    // Opened only for what the header puts into `info`; no pixels are asked for. A failure is not
    // an error of the metadata: the resolution simply stays unset.
    if (!vyr_imagefile::OpenBandReader(file, vyr_imagefile::kMaxImagePixels, 0, info, ignored)) return;
    if (!info.resolution.Valid()) return;
    md.xResolution = info.resolution.x;
    md.yResolution = info.resolution.y;
    md.resolutionUnit = info.resolution.unit;
}

// Fills the record from the photograph's Exif, XMP and IPTC, as read.
void Describe(Exiv2::ExifData exif, const Exiv2::XmpData& xmp, const Exiv2::IptcData& iptc, Exiv2::ByteOrder order,
              ImageMetadata& md) {
    // The selection comes first, so that no warnings are made for tags that would not be carried
    // anyway. Then invalid values go, before anything is read from the Exif, so the fields, the
    // summary and the encoded block all agree. `exif` is a copy, and the caller's data keeps its
    // tags.
    md.hadThumbnail = KeepPhotographTags(exif);
    DropInvalidValues(exif, md.warnings);
    if (const Exiv2::Exifdatum* d = Find(exif, "Exif.Photo.ColorSpace")) md.exifColorSpace = int(d->toLong());
    if (const Exiv2::Exifdatum* d = Find(exif, "Exif.Iop.InteroperabilityIndex"))
        md.interopIndex = Trimmed(d->toString());
    if (const Exiv2::Exifdatum* d = Find(exif, "Exif.Image.Orientation")) md.orientation = int(d->toLong());
    const Exiv2::Exifdatum* x = Find(exif, "Exif.Image.XResolution");
    const Exiv2::Exifdatum* y = Find(exif, "Exif.Image.YResolution");
    const Exiv2::Exifdatum* unit = Find(exif, "Exif.Image.ResolutionUnit");
    // 2 is inches and 3 centimetres; inches is the default TIFF gives a missing unit. Unit 1 has
    // no absolute size, so such a pair is not recorded, nor is one with only x or only y.
    const int resolutionUnit = unit ? int(unit->toLong()) : 2;
    if (x && y && (resolutionUnit == 2 || resolutionUnit == 3)) {
        md.xResolution = x->toFloat();
        md.yResolution = y->toFloat();
        md.resolutionUnit = resolutionUnit;
    }
    Summarise(exif, md);
    md.exifTags = exif.count();
    if (!exif.empty()) {
        Exiv2::Blob blob;
        // The block is written in the byte order it was read in, which suits maker notes that are
        // kept as raw bytes. An unknown order, as when there was no Exif to decode, becomes little
        // endian.
        Exiv2::ExifParser::encode(blob, order == Exiv2::invalidByteOrder ? Exiv2::littleEndian : order, exif);
        md.exif.assign(blob.begin(), blob.end());
    }
    md.xmpProperties = xmp.count();
    // Only noted here; the gain map properties are still in the packet encoded on the next line.
    md.gainMapXmp = HasGainMapVersion(xmp);
    // A packet that cannot be encoded is left empty rather than partly written. The property count
    // above still tells how many were read.
    if (!xmp.empty() && Exiv2::XmpParser::encode(md.xmp, xmp) != 0) md.xmp.clear();
    md.iptcDatasets = iptc.count();
    if (!iptc.empty()) {
        const Exiv2::DataBuf encoded = Exiv2::IptcParser::encode(iptc);
        md.iptc.assign(encoded.pData_, encoded.pData_ + encoded.size_);
    }
}

void Collect(Exiv2::Image& image, const vyr_imagefile::InputFile& file, const vyr_imagefile::ImageFileInfo& info,
             ImageMetadata& md) {
    // Nothing is available from the image before this call. It can throw, and so can the steps
    // after it; the callers catch and reset or retry.
    image.readMetadata();
    md.iccProfile = ProfileOf(image);
    Describe(image.exifData(), image.xmpData(), image.iptcData(), image.byteOrder(), md);
    // Describe sets the unit only from a complete Exif resolution, so 0 here means the format's
    // own field is the one left to ask. It is read from the original file even when `image` was
    // made from bytes in memory.
    if (md.resolutionUnit == 0) ReadFormatResolution(file, info, md);
}

// What an orientation the format applies itself makes of the Exif's: the
// pixels as read are shown as they are, so Orientation (and XMP's
// tiff:Orientation) becomes 1, with a line saying so.
void OrientedAsRead(Exiv2::ExifData& exif, Exiv2::XmpData& xmp, const std::string& format, ImageMetadata& md) {
    auto exifTag = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    // Only 2 to 8 need a change and a warning: 1 is already the result, and a value outside the
    // range is left for DropInvalidValues.
    if (exifTag != exif.end() && exifTag->count() == 1 && exifTag->toLong() >= 2 && exifTag->toLong() <= 8) {
        md.warnings.push_back("Exif.Image.Orientation " + std::to_string(exifTag->toLong()) + " becomes 1: " + format +
                              " shows an image by its own orientation, which the reader has applied to the pixels");
        exif["Exif.Image.Orientation"] = uint16_t(1);
    }
    // XMP is corrected independently of the Exif, since either may state an orientation without
    // the other.
    auto xmpTag = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
    if (xmpTag != xmp.end()) xmpTag->setValue("1");
}

// The orientation of the format's own that the pixels as read keep (JPEG
// XL's codestream) is the Exif Orientation carried (and XMP's
// tiff:Orientation), with a line when the Exif said another.
void OrientationOfFormat(int orientation, Exiv2::ExifData& exif, Exiv2::XmpData& xmp, const std::string& format,
                         ImageMetadata& md) {
    auto exifTag = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    // 0 stands for no usable Exif orientation. With the format at 6, an Exif value of 1 becomes 6
    // with a warning, and a missing one becomes 6 silently. A missing value with the format at 1
    // needs nothing, as 1 is the default.
    const long stated = exifTag != exif.end() && exifTag->count() == 1 ? exifTag->toLong() : 0;
    if (stated == orientation || (stated == 0 && orientation == 1)) return;
    if (stated != 0)
        md.warnings.push_back("Exif.Image.Orientation " + std::to_string(stated) + " becomes " +
                              std::to_string(orientation) + ": " + format + " shows the image by its own orientation");
    exif["Exif.Image.Orientation"] = uint16_t(orientation);
    auto xmpTag = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
    if (xmpTag != xmp.end()) xmpTag->setValue(std::to_string(orientation));
}

// The Exif and XMP the codec read (HEIF's and AVIF's items, JPEG XL's
// boxes, WebP's chunks), parsed from memory. A block Exiv2 cannot parse is
// left out with a line saying why, the rest read without it.
void CollectFromCodec(const vyr_imagefile::ImageFileInfo& info, ImageMetadata& md) {
    // The kind must be one CodecFormatName knows, since null cannot become a string; the caller
    // has tested it.
    md.format = CodecFormatName(info.kind);
    md.iccProfile = info.iccProfile;
    // Collected apart and appended after Describe, so these lines follow the warnings about single
    // tags.
    std::vector<std::string> problems = info.metadataLeftOut;
    Exiv2::ExifData exif;
    Exiv2::ByteOrder order = Exiv2::invalidByteOrder;
    if (!info.exif.empty()) {
        std::size_t start = 0;
        std::string why;
        // Of the formats that come here, WebP alone stores the structure without the leading
        // 4-byte offset.
        if (!TiffStructureStart(info.exif, info.kind != vyr_imagefile::ImageFile_WebP, start, why)) {
            problems.push_back("the Exif block is left out: " + why);
        } else {
            try {
                order = Exiv2::ExifParser::decode(exif, info.exif.data() + start, uint32_t(info.exif.size() - start));
                // Exiv2 reports a block it cannot read as TIFF through the byte order rather than
                // by throwing. A valid order with no tags is the separate case below.
                if (order == Exiv2::invalidByteOrder) {
                    exif.clear();
                    problems.push_back("the Exif block is left out: not a TIFF structure Exiv2 reads");
                } else if (exif.empty()) {
                    problems.push_back("the Exif block is left out: its directories hold no tag Exiv2 reads");
                }
            } catch (const std::exception& e) {
                // A decode that threw may have added some tags already; they are dropped with the
                // order, so the block is left out whole.
                exif.clear();
                order = Exiv2::invalidByteOrder;
                problems.push_back("the Exif block is left out: " + Trimmed(e.what()));
            }
        }
    }
    Exiv2::XmpData xmp;
    if (!info.xmp.empty()) {
        bool parsed = false;
        try {
            parsed = Exiv2::XmpParser::decode(xmp, info.xmp) == 0;
        } catch (const std::exception&) {
        }
        // Reached both for an error code and for an exception, since `parsed` turns true only on
        // success.
        if (!parsed) {
            xmp.clear();
            problems.push_back("the XMP packet is left out: not XMP that Exiv2 parses");
        }
    }
    // Both corrections must come before Describe, which reads the orientation into the record and
    // encodes the Exif from the same data.
    if (info.orientationApplied) OrientedAsRead(exif, xmp, md.format, md);
    if (info.orientation >= 1 && info.orientation <= 8) OrientationOfFormat(info.orientation, exif, xmp, md.format, md);
    Describe(exif, xmp, Exiv2::IptcData(), order, md);
    md.warnings.insert(md.warnings.end(), problems.begin(), problems.end());
}

// Exiv2 does not read BigTIFF: its photograph's tags through libtiff.
bool CollectBigTiff(const std::string& path, ImageMetadata& md) {
    vyr_imagefile::TiffPhotoTags tags;
    if (!vyr_imagefile::ReadTiffPhotoTags(path, tags)) return false;
    Exiv2::ExifData exif;
    // The Exif is built tag by tag from what libtiff read, so that Describe can treat it like any
    // other. An orientation of 0 means none was found and adds no tag.
    if (tags.orientation) exif["Exif.Image.Orientation"] = uint16_t(tags.orientation);
    if (tags.resolution.Valid()) {
        exif["Exif.Image.XResolution"] = ToRational(tags.resolution.x);
        exif["Exif.Image.YResolution"] = ToRational(tags.resolution.y);
        exif["Exif.Image.ResolutionUnit"] = uint16_t(tags.resolution.unit);
    }
    for (const auto& text : tags.text) {
        Exiv2::AsciiValue value(text.second);
        // add clones the value, so the local one may end with this turn of the loop.
        exif.add(Exiv2::ExifKey(text.first, "Image"), &value);
    }
    Exiv2::XmpData xmp;
    // A damaged XMP or IPTC block is dropped on its own, and the rest of the record is still
    // filled.
    if (!tags.xmp.empty() && Exiv2::XmpParser::decode(xmp, tags.xmp) != 0) xmp.clear();
    Exiv2::IptcData iptc;
    if (!tags.iptc.empty() && Exiv2::IptcParser::decode(iptc, tags.iptc.data(), uint32_t(tags.iptc.size())) != 0)
        iptc.clear();
    md.format = "TIFF";
    Describe(exif, xmp, iptc, Exiv2::littleEndian, md);
    return true;
}

}  // namespace

// Opens the file itself, then hands over to the overload that works on an open one. `md` is reset
// first, so a failure leaves no values of an earlier file.
bool ReadImageMetadata(const std::string& path, ImageMetadata& md, std::string& error) {
    md = ImageMetadata();
    vyr_imagefile::InputFile file;
    if (!file.Open(path, error)) {
        error = path + ": metadata: " + error;
        return false;
    }
    // The formats whose codec reads the metadata: through the codec's reader.
    vyr_imagefile::ImageFileInfo info;
    info.kind = vyr_imagefile::ImageFileKindOf(file);
    if (CodecFormatName(info.kind)) {
        // The reader is not kept: opening it fills `info` with the Exif, XMP and profile that the
        // other overload takes from there. The remaining formats skip this and go through Exiv2.
        if (!vyr_imagefile::OpenBandReader(file, vyr_imagefile::kMaxImagePixels, 0, info, error)) {
            error = path + ": metadata: " + error;
            return false;
        }
    }
    return ReadImageMetadata(file, info, md, error);
}

bool ReadImageMetadata(const vyr_imagefile::InputFile& file, const vyr_imagefile::ImageFileInfo& info,
                       ImageMetadata& md, std::string& error) {
    // Has to come before the first parse on either path, as both use the XMP toolkit.
    InitExiv2();
    md = ImageMetadata();
    const std::string& path = file.Path();
    // Both conditions matter: the codec must have delivered the metadata, and the kind must have a
    // name for CollectFromCodec to use.
    if (info.codecMetadata && CodecFormatName(info.kind)) {
        try {
            CollectFromCodec(info, md);
            return true;
        } catch (const std::exception& e) {
            md = ImageMetadata();
            error = path + ": metadata: " + Trimmed(e.what());
            return false;
        }
    }
    // Exiv2 reads through the descriptor already checked: the very file the
    // codec reads, not opened again.
    std::string format;
    // Declared outside the try, so that after an exception it tells whether the file type had been
    // recognised.
    try {
        unsigned char magic[4] = {};
        // A file shorter than 4 bytes fails the length test and goes on to Exiv2, which decides
        // about it.
        if (file.ReadAt(0, magic, sizeof magic) == sizeof magic && vyr_imagefile::IsBigTiffMagic(magic)) {
            // libtiff opens by name: the name of the descriptor already checked.
            if (CollectBigTiff(file.ReopenName(), md)) return true;
            md = ImageMetadata();
            error = path + ": metadata: not a TIFF file libtiff reads";
            return false;
        }
        // The AutoPtr hands the DescriptorIo over to the image, while the InputFile under it stays
        // the caller's and outlives both.
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(Exiv2::BasicIo::AutoPtr(new DescriptorIo(file)));
        // Opened by name, Exiv2 throws on a file of no type it knows; opened
        // on a BasicIo, it returns no image instead.
        if (!image.get()) throw Exiv2::Error(Exiv2::kerFileContainsUnknownImageType, path);
        format = FormatOf(image->mimeType());
        if (format.empty()) {
            error = path + ": metadata: not a JPEG, TIFF or PNG file";
            return false;
        }
        md.format = format;
        Collect(*image, file, info, md);
        return true;
    } catch (const Exiv2::AnyError& e) {
        error = path + ": metadata: " + Trimmed(e.what());
    } catch (const std::exception& e) {
        error = path + ": metadata: " + e.what();
    }
    // Exiv2 refuses a whole file over a profile it finds malformed; the rest
    // of the metadata is read again without it (the profile is the codec's
    // and the colour engine's to judge).
    std::vector<unsigned char> bytes;
    // Separate from `error`, which must keep the first failure: it is what the caller sees if the
    // retry fails, and the source of profileProblem if it succeeds.
    std::string ignored;
    // With no format the failure came before the type was known, and removing a profile could not
    // help.
    if (format.empty() || !file.ReadAll(std::size_t(-1), bytes, ignored)) return false;
    const vyr_imagefile::ImageFileKind kind = format == "JPEG" ? vyr_imagefile::ImageFile_JPEG
                                              : format == "PNG" ? vyr_imagefile::ImageFile_PNG
                                                                : vyr_imagefile::ImageFile_Unknown;
    const std::vector<unsigned char> stripped = vyr_imagefile::WithoutProfile(bytes, kind);
    // An empty result means there is nothing to retry with, so the first error stands.
    if (stripped.empty()) return false;
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(stripped.data(), long(stripped.size()));
        // The failed attempt may have filled part of the record, so the retry starts from an empty
        // one.
        md = ImageMetadata();
        md.format = format;
        Collect(*image, file, info, md);
        // The first error was built as path, ": metadata: " and the reason; cutting off that
        // prefix leaves the reason alone. For "a.png: metadata: bad profile" it keeps "bad
        // profile". Then the error is cleared, because the call as a whole succeeds.
        md.profileProblem = error.substr(path.size() + std::strlen(": metadata: "));
        error.clear();
        return true;
    } catch (const std::exception&) {
        md = ImageMetadata();
        return false;
    }
}

void FillExifFromMetadata(const ImageMetadata& md, VYRExif& exif) {
    // A profile already in `exif` takes precedence over the one from the metadata.
    if (!md.iccProfile.empty() && !exif.FindProperty(VYRICCProfilePropertyID()))
        exif.SetBytes(VYRICCProfilePropertyID(), md.iccProfile.data(), uint32_t(md.iccProfile.size()));
    // The range is checked before narrowing to 16 bits; a negative value is skipped, so an unset
    // colour space writes nothing.
    if (md.exifColorSpace >= 0 && md.exifColorSpace <= 0xFFFF)
        exif.SetShort(VYRExifColorSpacePropertyID(), uint16_t(md.exifColorSpace));
    if (!md.interopIndex.empty()) {
        const std::string& index = md.interopIndex;
        // Exif counts the terminating NUL as part of an ASCII value, so "R98" is stored with a
        // count of 4.
        exif.SetProperty(VYRInteropIndexPropertyID(), PropertyType_Ascii, uint32_t(index.size() + 1), index.c_str(),
                         uint32_t(index.size() + 1));
    }
    // Neither value is enough alone: uncalibrated says only that the space is not a listed one,
    // and the interoperability index then names Adobe RGB.
    if (md.exifColorSpace == kVYRExifColorSpace_Uncalibrated && md.interopIndex == kVYRInteropIndex_AdobeRGB)
        exif.SetLong(VYRDeclaredColorSpacePropertyID(), kVYRDeclaredColorSpace_AdobeRGB);
    // Outside 1 to 8 no orientation is set, and whatever `exif` already holds stays.
    if (md.orientation >= 1 && md.orientation <= 8)
        exif.SetShort(VYRPropertyID(VYRPropertyID(1, kVYRDirectoryMain), 274), uint16_t(md.orientation));
}

}  // namespace vyr_cli

#pragma GCC diagnostic pop
