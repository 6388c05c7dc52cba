// Exiv2 0.27 hands its images out as std::auto_ptr, which C++17 deprecates;
// the warnings are about Exiv2's interface, not about this file's use of it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "cli/metadata/ImageMetadata.h"

#include <exiv2/exiv2.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "cli/imagefile/InputFile.h"
#include "host/metadata/VYRExif.h"
#include "host/metadata/VYRExifTags.h"

namespace vyr_cli {

namespace {

// Exiv2's process-wide settings, made once: its warnings are not the tool's
// output (failures come back as exceptions), and the XMP toolkit is set up
// before the first packet is parsed.
void InitExiv2() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

std::string FormatOf(const std::string& mimeType) {
    if (mimeType == "image/jpeg") return "JPEG";
    if (mimeType == "image/tiff") return "TIFF";
    if (mimeType == "image/png") return "PNG";
    return std::string();
}

// Tags of the main directory that describe one file's pixels or colours, not
// the photograph: they belong to the file the codec writes.
bool IsLayoutTag(uint16_t tag) {
    switch (tag) {
        case 0x00fe: case 0x00ff:                            // (New)SubfileType
        case 0x0100: case 0x0101: case 0x0102: case 0x0103:  // size, bits, compression
        case 0x0106: case 0x0107: case 0x010a:               // photometric, thresholding, fill order
        case 0x0111: case 0x0115: case 0x0116: case 0x0117:  // strips, samples per pixel
        case 0x0118: case 0x0119: case 0x011c:               // min/max sample, planar configuration
        case 0x012d: case 0x013d: case 0x013e: case 0x013f:  // transfer function, predictor, white point, primaries
        case 0x0140: case 0x0142: case 0x0143: case 0x0144: case 0x0145:  // colour map, tiles
        case 0x014a: case 0x0152: case 0x0153: case 0x0154: case 0x0155:  // sub-IFDs, extra samples, sample format
        case 0x015b: case 0x0200: case 0x0201: case 0x0202:  // JPEG tables and interchange format
        case 0x0211: case 0x0212: case 0x0213: case 0x0214:  // YCbCr, reference black and white
        case 0x02bc: case 0x83bb: case 0x8649:               // XMP, IPTC, Photoshop resources (carried apart)
        case 0x8773: case 0x935c:                            // ICC profile, layer data
            return true;
        default:
            return false;
    }
}

// The Exif groups carried over: the main directory, the Exif, GPS and
// Interoperability directories, and the camera's maker notes.
bool IsKeptGroup(const std::string& group) {
    return group == "Image" || group == "Photo" || group == "GPSInfo" || group == "Iop" ||
           Exiv2::ExifTags::isMakerGroup(group);
}

// Leaves out of `exif` what is not carried over; true when a thumbnail or a
// preview image was among it.
bool KeepPhotographTags(Exiv2::ExifData& exif) {
    bool thumbnail = false;
    for (auto it = exif.begin(); it != exif.end();) {
        const std::string group = it->groupName();
        const bool layout = group == "Image" && IsLayoutTag(it->tag());
        // The old encoding's gamma and JPEG's component order and ratio.
        const bool encoding = group == "Photo" && (it->tag() == 0xa500 || it->tag() == 0x9101 || it->tag() == 0x9102);
        if (!IsKeptGroup(group) || layout || encoding) {
            if (group == "Thumbnail" || group.compare(0, 8, "SubImage") == 0 || group == "MpfInfo")
                thumbnail = true;
            it = exif.erase(it);
        } else {
            ++it;
        }
    }
    return thumbnail;
}

const Exiv2::Exifdatum* Find(const Exiv2::ExifData& exif, const char* key) {
    auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() || it->count() == 0 ? nullptr : &*it;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    return text.substr(start);
}

// Degrees from a GPS coordinate's three rationals and its reference letter.
bool Degrees(const Exiv2::ExifData& exif, const char* key, const char* refKey, double& degrees) {
    const Exiv2::Exifdatum* d = Find(exif, key);
    if (!d || d->count() < 3) return false;
    degrees = 0;
    for (long i = 0; i < 3; ++i) {
        const Exiv2::Rational r = d->toRational(i);
        if (r.second == 0) return false;
        degrees += double(r.first) / r.second / std::pow(60.0, double(i));
    }
    const Exiv2::Exifdatum* ref = Find(exif, refKey);
    if (ref && (ref->toString() == "S" || ref->toString() == "W")) degrees = -degrees;
    return true;
}

void Summarise(const Exiv2::ExifData& exif, ImageMetadata& md) {
    auto add = [&](const char* name, const std::string& value) {
        if (!value.empty()) md.summary.emplace_back(name, value);
    };
    auto text = [&](const char* key) {
        const Exiv2::Exifdatum* d = Find(exif, key);
        return d ? Trimmed(d->toString()) : std::string();
    };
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
    if (!iso.empty()) exposure += (exposure.empty() ? "ISO " : ", ISO ") + iso;
    add("exposure", exposure);
    double latitude = 0, longitude = 0;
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

// A whole file, for reading its metadata again without a malformed profile.
bool ReadWhole(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": cannot open (" + std::strerror(errno) + ")";
        return false;
    }
    bytes.clear();
    unsigned char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) error = path + ": cannot read";
    return ok;
}

uint32_t Big32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void PutBig32(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

uint32_t Crc32(const unsigned char* data, std::size_t size) {
    static uint32_t table[256];
    static std::once_flag once;
    std::call_once(once, [] {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    });
    uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The JFIF APP0 segment's units byte: its offset in a JPEG file, 0 when the
// file has none. Units, then X and Y density as big-endian 16-bit values.
std::size_t JfifUnitsOffset(const std::vector<unsigned char>& jpeg) {
    if (jpeg.size() < 20 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return 0;
    std::size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
        const unsigned marker = jpeg[pos + 1];
        const std::size_t length = std::size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
        if (marker == 0xDA || length < 2 || pos + 2 + length > jpeg.size()) return 0;
        if (marker == 0xE0 && length >= 16 && std::memcmp(&jpeg[pos + 4], "JFIF\0", 5) == 0) return pos + 11;
        pos += 2 + length;
    }
    return 0;
}

// The PNG chunk of `type`: its offset (at its length field), 0 when none.
std::size_t PngChunk(const std::vector<unsigned char>& png, const char* type) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 8 || std::memcmp(png.data(), signature, 8) != 0) return 0;
    std::size_t pos = 8;
    while (pos + 12 <= png.size()) {
        const std::size_t length = Big32(&png[pos]);
        if (length > png.size() - pos - 12) return 0;
        if (std::memcmp(&png[pos + 4], type, 4) == 0) return pos;
        if (std::memcmp(&png[pos + 4], "IDAT", 4) == 0 || std::memcmp(&png[pos + 4], "IEND", 4) == 0) return 0;
        pos += 12 + length;
    }
    return 0;
}

// The resolution the format itself records, for files whose Exif has none.
// The first bytes of a file, where the formats keep their own resolution
// fields: JPEG's JFIF segment opens the file, PNG's pHYs precedes the pixels.
bool ReadPrefix(const std::string& path, std::size_t most, std::vector<unsigned char>& bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes.resize(most);
    bytes.resize(std::fread(bytes.data(), 1, most, f));
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

constexpr std::size_t kResolutionPrefix = 4 << 20;

void ReadFormatResolution(const std::string& path, ImageMetadata& md) {
    if (md.format != "JPEG" && md.format != "PNG") return;
    std::vector<unsigned char> bytes;
    if (!ReadPrefix(path, kResolutionPrefix, bytes)) return;
    if (md.format == "JPEG") {
        const std::size_t at = JfifUnitsOffset(bytes);
        if (!at || (bytes[at] != 1 && bytes[at] != 2)) return;  // 0: the pixels' shape only
        md.resolutionUnit = bytes[at] == 1 ? 2 : 3;
        md.xResolution = bytes[at + 1] << 8 | bytes[at + 2];
        md.yResolution = bytes[at + 3] << 8 | bytes[at + 4];
    } else if (md.format == "PNG") {
        const std::size_t at = PngChunk(bytes, "pHYs");
        if (!at || Big32(&bytes[at]) != 9 || bytes[at + 16] != 1) return;  // 1: per metre
        md.resolutionUnit = 2;
        md.xResolution = std::round(Big32(&bytes[at + 8]) * 0.0254 * 100) / 100;
        md.yResolution = std::round(Big32(&bytes[at + 12]) * 0.0254 * 100) / 100;
    }
}

// A TIFF file's resolution tags, which Exiv2 counts as the image's own and
// leaves as the codec wrote them, and its orientation: set through libtiff
// in the first directory.
bool WriteTiffResolution(const std::string& path, const ImageMetadata& md, std::string& error) {
    TIFFErrorHandler previousError = TIFFSetErrorHandler(nullptr);
    TIFFErrorHandler previousWarning = TIFFSetWarningHandler(nullptr);
    bool ok = false;
    if (TIFF* tif = TIFFOpen(path.c_str(), "r+")) {
        const bool resolution =
            md.xResolution > 0 && md.yResolution > 0 && (md.resolutionUnit == 2 || md.resolutionUnit == 3);
        ok = (!resolution || (TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(md.xResolution)) &&
                              TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(md.yResolution)) &&
                              TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(md.resolutionUnit)))) &&
             (md.orientation < 1 || md.orientation > 8 ||
              TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(md.orientation))) &&
             TIFFRewriteDirectory(tif);
        TIFFClose(tif);
    }
    TIFFSetErrorHandler(previousError);
    TIFFSetWarningHandler(previousWarning);
    if (!ok) error = path + ": cannot record the resolution in the TIFF file";
    return ok;
}

// Writes the resolution into the format's own field: JFIF density for JPEG,
// a pHYs chunk for PNG, the resolution tags of TIFF.
bool WriteFormatResolution(const std::string& path, const std::string& format, const ImageMetadata& md,
                           std::string& error) {
    if (md.xResolution <= 0 || md.yResolution <= 0 || (md.resolutionUnit != 2 && md.resolutionUnit != 3))
        return true;
    if (format == "TIFF") return WriteTiffResolution(path, md, error);
    if (format != "JPEG" && format != "PNG") return true;
    std::vector<unsigned char> bytes;
    if (format == "JPEG") {
        // The JFIF density is five bytes near the start: patched in place.
        if (!ReadPrefix(path, kResolutionPrefix, bytes)) return (error = path + ": cannot read", false);
        const std::size_t at = JfifUnitsOffset(bytes);
        if (!at) return true;  // no JFIF segment: the Exif resolution stands alone
        const long x = std::lround(md.xResolution), y = std::lround(md.yResolution);
        if (x < 1 || y < 1 || x > 65535 || y > 65535) return true;
        const unsigned char density[5] = {uint8_t(md.resolutionUnit == 2 ? 1 : 2), uint8_t(x >> 8), uint8_t(x),
                                          uint8_t(y >> 8), uint8_t(y)};
        FILE* f = std::fopen(path.c_str(), "r+b");
        const bool ok = f && std::fseek(f, long(at), SEEK_SET) == 0 &&
                        std::fwrite(density, 1, sizeof density, f) == sizeof density;
        if (f && std::fclose(f) != 0) return (error = path + ": cannot write the resolution", false);
        return ok || (error = path + ": cannot write the resolution", false);
    }
    // PNG: the pHYs chunk, replaced where it is or put right after IHDR by
    // moving the rest of the file along, a block at a time.
    if (!ReadPrefix(path, kResolutionPrefix, bytes)) return (error = path + ": cannot read", false);
    const std::size_t ihdr = PngChunk(bytes, "IHDR");
    if (ihdr != 8) {
        error = path + ": not a PNG file that holds a resolution";
        return false;
    }
    const double perMetre = md.resolutionUnit == 2 ? 1 / 0.0254 : 100;
    unsigned char chunk[21];
    PutBig32(chunk, 9);
    std::memcpy(chunk + 4, "pHYs", 4);
    PutBig32(chunk + 8, uint32_t(std::lround(md.xResolution * perMetre)));
    PutBig32(chunk + 12, uint32_t(std::lround(md.yResolution * perMetre)));
    chunk[16] = 1;
    PutBig32(chunk + 17, Crc32(chunk + 4, 13));
    const std::size_t old = PngChunk(bytes, "pHYs");
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return (error = path + ": cannot open (" + std::strerror(errno) + ")", false);
    bool ok = true;
    if (old && Big32(&bytes[old]) == 9) {
        ok = ::pwrite(fd, chunk, sizeof chunk, off_t(old)) == ssize_t(sizeof chunk);
    } else if (old) {
        ok = false;  // a pHYs of another length is not a valid PNG chunk
    } else {
        struct stat st;
        ok = ::fstat(fd, &st) == 0;
        const off_t after = off_t(ihdr + 12 + Big32(&bytes[ihdr]));
        std::vector<unsigned char> block(1 << 20);
        for (off_t end = ok ? st.st_size : after; ok && end > after;) {
            const off_t begin = std::max<off_t>(after, end - off_t(block.size()));
            const std::size_t n = std::size_t(end - begin);
            ok = ::pread(fd, block.data(), n, begin) == ssize_t(n) &&
                 ::pwrite(fd, block.data(), n, begin + off_t(sizeof chunk)) == ssize_t(n);
            end = begin;
        }
        ok = ok && ::pwrite(fd, chunk, sizeof chunk, after) == ssize_t(sizeof chunk);
    }
    if (::close(fd) != 0) ok = false;
    return ok || (error = path + ": cannot write the resolution", false);
}

Exiv2::URational ToRational(double value) {
    if (value == std::floor(value) && value < 4e9) return Exiv2::URational(uint32_t(value), 1);
    return Exiv2::URational(uint32_t(std::lround(value * 10000)), 10000);
}

// The embedded profile as Exiv2 holds it for a file just read.
std::vector<unsigned char> ProfileOf(Exiv2::Image& image) {
    if (image.iccProfileDefined()) {
        const Exiv2::DataBuf* icc = image.iccProfile();
        return std::vector<unsigned char>(icc->pData_, icc->pData_ + icc->size_);
    }
    const Exiv2::Exifdatum* tag = Find(image.exifData(), "Exif.Image.InterColorProfile");
    if (!tag) return {};
    std::vector<unsigned char> bytes(std::size_t(tag->size()));
    tag->copy(bytes.data(), Exiv2::invalidByteOrder);
    return bytes;
}

}  // namespace

namespace {

// The file without its embedded ICC profile (JPEG APP2 ICC_PROFILE segments,
// the PNG iCCP chunk); empty when there was none to leave out.
std::vector<unsigned char> WithoutProfile(const std::vector<unsigned char>& bytes, const std::string& format) {
    std::vector<unsigned char> out;
    bool left = false;
    if (format == "JPEG") {
        if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return {};
        out.assign(bytes.begin(), bytes.begin() + 2);
        std::size_t pos = 2;
        while (pos + 4 <= bytes.size() && bytes[pos] == 0xFF && bytes[pos + 1] != 0xDA) {
            const std::size_t length = std::size_t(bytes[pos + 2]) << 8 | bytes[pos + 3];
            if (length < 2 || pos + 2 + length > bytes.size()) break;
            const bool profile = bytes[pos + 1] == 0xE2 && length >= 14 && std::memcmp(&bytes[pos + 4], "ICC_PROFILE", 12) == 0;
            if (profile) left = true;
            else out.insert(out.end(), bytes.begin() + long(pos), bytes.begin() + long(pos + 2 + length));
            pos += 2 + length;
        }
        out.insert(out.end(), bytes.begin() + long(pos), bytes.end());
    } else if (format == "PNG") {
        const std::size_t at = PngChunk(bytes, "iCCP");
        if (!at) return {};
        left = true;
        out = bytes;
        out.erase(out.begin() + long(at), out.begin() + long(at + 12 + Big32(&bytes[at])));
    }
    return left ? out : std::vector<unsigned char>();
}

void Collect(Exiv2::Image& image, const std::string& path, ImageMetadata& md) {
    image.readMetadata();
    md.iccProfile = ProfileOf(image);

    Exiv2::ExifData exif = image.exifData();
    md.hadThumbnail = KeepPhotographTags(exif);
    if (const Exiv2::Exifdatum* d = Find(exif, "Exif.Photo.ColorSpace")) md.exifColorSpace = int(d->toLong());
    if (const Exiv2::Exifdatum* d = Find(exif, "Exif.Iop.InteroperabilityIndex"))
        md.interopIndex = Trimmed(d->toString());
    if (const Exiv2::Exifdatum* d = Find(exif, "Exif.Image.Orientation")) md.orientation = int(d->toLong());
    const Exiv2::Exifdatum* x = Find(exif, "Exif.Image.XResolution");
    const Exiv2::Exifdatum* y = Find(exif, "Exif.Image.YResolution");
    if (x && y && x->toFloat() > 0 && y->toFloat() > 0) {
        md.xResolution = x->toFloat();
        md.yResolution = y->toFloat();
        const Exiv2::Exifdatum* unit = Find(exif, "Exif.Image.ResolutionUnit");
        md.resolutionUnit = unit ? int(unit->toLong()) : 2;
    } else {
        ReadFormatResolution(path, md);
    }
    Summarise(exif, md);
    md.exifTags = exif.count();
    if (!exif.empty()) {
        Exiv2::Blob blob;
        const Exiv2::ByteOrder order =
            image.byteOrder() == Exiv2::invalidByteOrder ? Exiv2::littleEndian : image.byteOrder();
        Exiv2::ExifParser::encode(blob, order, exif);
        md.exif.assign(blob.begin(), blob.end());
    }

    const Exiv2::XmpData& xmp = image.xmpData();
    md.xmpProperties = xmp.count();
    if (!xmp.empty() && Exiv2::XmpParser::encode(md.xmp, xmp) != 0) md.xmp.clear();
    const Exiv2::IptcData& iptc = image.iptcData();
    md.iptcDatasets = iptc.count();
    if (!iptc.empty()) {
        const Exiv2::DataBuf encoded = Exiv2::IptcParser::encode(iptc);
        md.iptc.assign(encoded.pData_, encoded.pData_ + encoded.size_);
    }
}


// Exiv2's message with the descriptor's name it was given put back to the
// file's own.
std::string Renamed(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; !from.empty() && (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

bool ReadImageMetadata(const std::string& path, ImageMetadata& md, std::string& error) {
    md = ImageMetadata();
    vyr_imagefile::InputFile file;
    if (!file.Open(path, error)) {
        error = path + ": metadata: " + error;
        return false;
    }
    return ReadImageMetadata(file, md, error);
}

bool ReadImageMetadata(const vyr_imagefile::InputFile& file, ImageMetadata& md, std::string& error) {
    InitExiv2();
    md = ImageMetadata();
    const std::string& path = file.Path();
    // Exiv2 opens by name: the name of the descriptor already checked, so
    // that it reads the very file the codec reads.
    const std::string name = file.ReopenName();
    std::string format;
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(name);
        format = FormatOf(image->mimeType());
        if (format.empty()) {
            error = path + ": metadata: not a JPEG, TIFF or PNG file";
            return false;
        }
        md.format = format;
        Collect(*image, name, md);
        return true;
    } catch (const Exiv2::AnyError& e) {
        error = path + ": metadata: " + Renamed(Trimmed(e.what()), name, path);
    } catch (const std::exception& e) {
        error = path + ": metadata: " + Renamed(e.what(), name, path);
    }
    // Exiv2 refuses a whole file over a profile it finds malformed; the rest
    // of the metadata is read again without it (the profile is the codec's
    // and the colour engine's to judge).
    std::vector<unsigned char> bytes;
    std::string ignored;
    if (format.empty() || !ReadWhole(name, bytes, ignored)) return false;
    const std::vector<unsigned char> stripped = WithoutProfile(bytes, format);
    if (stripped.empty()) return false;
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(stripped.data(), long(stripped.size()));
        md = ImageMetadata();
        md.format = format;
        Collect(*image, name, md);
        md.profileProblem = error.substr(path.size() + std::strlen(": metadata: "));
        error.clear();
        return true;
    } catch (const std::exception&) {
        md = ImageMetadata();
        return false;
    }
}

void FillExifFromMetadata(const ImageMetadata& md, VYRExif& exif) {
    if (!md.iccProfile.empty() && !exif.FindProperty(VYRICCProfilePropertyID()))
        exif.SetBytes(VYRICCProfilePropertyID(), md.iccProfile.data(), uint32_t(md.iccProfile.size()));
    if (md.exifColorSpace >= 0 && md.exifColorSpace <= 0xFFFF)
        exif.SetShort(VYRExifColorSpacePropertyID(), uint16_t(md.exifColorSpace));
    if (!md.interopIndex.empty()) {
        const std::string& index = md.interopIndex;
        exif.SetProperty(VYRInteropIndexPropertyID(), PropertyType_Ascii, uint32_t(index.size() + 1), index.c_str(),
                         uint32_t(index.size() + 1));
    }
    if (md.exifColorSpace == kVYRExifColorSpace_Uncalibrated && md.interopIndex == kVYRInteropIndex_AdobeRGB)
        exif.SetLong(VYRDeclaredColorSpacePropertyID(), kVYRDeclaredColorSpace_AdobeRGB);
    if (md.orientation >= 1 && md.orientation <= 8)
        exif.SetShort(VYRPropertyID(VYRPropertyID(1, kVYRDirectoryMain), 274), uint16_t(md.orientation));
}

namespace {

// True when the carried Exif holds nothing but the image's resolution (and,
// with `orientation`, its orientation): what many programs write beside the
// pixels of any file, and what the formats' own fields hold.
bool OnlyResolution(const std::vector<unsigned char>& encoded, bool orientation) {
    if (encoded.empty()) return true;
    Exiv2::ExifData carried;
    Exiv2::ExifParser::decode(carried, encoded.data(), uint32_t(encoded.size()));
    KeepPhotographTags(carried);
    for (const Exiv2::Exifdatum& d : carried) {
        const std::string key = d.key();
        if (key != "Exif.Image.XResolution" && key != "Exif.Image.YResolution" && key != "Exif.Image.ResolutionUnit" &&
            !(orientation && key == "Exif.Image.Orientation"))
            return false;
    }
    return true;
}

}  // namespace

bool WriteImageMetadata(const std::string& path, const ImageMetadata& md, OutputColorSpace colorSpace,
                        std::string& error) {
    const bool hasResolution =
        md.xResolution > 0 && md.yResolution > 0 && (md.resolutionUnit == 2 || md.resolutionUnit == 3);
    if (md.exif.empty() && md.xmp.empty() && md.iptc.empty() && !hasResolution) return true;
    InitExiv2();
    std::string format;
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
        format = FormatOf(image->mimeType());
        if (format.empty()) {
            error = path + ": metadata: not a JPEG, TIFF or PNG file";
            return false;
        }
        // A resolution alone goes into the format's own fields, without
        // Exiv2 rewriting the file (which it does in memory, whole).
        // TIFF takes the orientation among its own tags too.
        if (md.xmp.empty() && md.iptc.empty() && OnlyResolution(md.exif, format == "TIFF"))
            return format == "TIFF" ? WriteTiffResolution(path, md, error) : WriteFormatResolution(path, format, md, error);
        image->readMetadata();
        const std::vector<unsigned char> profile = ProfileOf(*image);

        // The written file's own tags (a TIFF's layout and profile) stay;
        // the photograph's are laid over them.
        Exiv2::ExifData exif = image->exifData();
        if (!md.exif.empty()) {
            Exiv2::ExifData carried;
            Exiv2::ExifParser::decode(carried, md.exif.data(), uint32_t(md.exif.size()));
            KeepPhotographTags(carried);
            for (const Exiv2::Exifdatum& d : carried) {
                auto it = exif.findKey(Exiv2::ExifKey(d.key()));
                if (it != exif.end()) it->setValue(&d.value());
                else exif.add(d);
            }
            exif["Exif.Photo.ColorSpace"] = uint16_t(colorSpace == OutputColorSpace::sRGB ? 1 : 0xFFFF);
            auto index = exif.findKey(Exiv2::ExifKey("Exif.Iop.InteroperabilityIndex"));
            if (colorSpace == OutputColorSpace::Other) {
                if (index != exif.end()) exif.erase(index);
            } else {
                exif["Exif.Iop.InteroperabilityIndex"] =
                    std::string(colorSpace == OutputColorSpace::sRGB ? kVYRInteropIndex_sRGB : kVYRInteropIndex_AdobeRGB);
            }
        }
        Exiv2::ExifThumb(exif).erase();
        if (hasResolution && format != "TIFF" && !md.exif.empty()) {
            exif["Exif.Image.XResolution"] = ToRational(md.xResolution);
            exif["Exif.Image.YResolution"] = ToRational(md.yResolution);
            exif["Exif.Image.ResolutionUnit"] = uint16_t(md.resolutionUnit);
        }
        image->setExifData(exif);

        Exiv2::XmpData xmp;
        if (!md.xmp.empty() && Exiv2::XmpParser::decode(xmp, md.xmp) == 0) {
            // What the XMP says of the old colours and the old thumbnail.
            auto colour = xmp.findKey(Exiv2::XmpKey("Xmp.exif.ColorSpace"));
            if (colour != xmp.end()) colour->setValue(colorSpace == OutputColorSpace::sRGB ? "1" : "65535");
            for (const char* stale : {"Xmp.photoshop.ICCProfile", "Xmp.xmp.Thumbnails"}) {
                auto it = xmp.findKey(Exiv2::XmpKey(stale));
                if (it != xmp.end()) xmp.erase(it);
            }
            image->setXmpData(xmp);
        }
        Exiv2::IptcData iptc;
        if (!md.iptc.empty() && Exiv2::IptcParser::decode(iptc, md.iptc.data(), uint32_t(md.iptc.size())) == 0)
            image->setIptcData(iptc);
        image->writeMetadata();

        // The profile is the codec's: Exiv2 must have written it back as it was.
        Exiv2::Image::AutoPtr written = Exiv2::ImageFactory::open(path);
        written->readMetadata();
        if (ProfileOf(*written) != profile) {
            error = path + ": metadata: writing the metadata would change the embedded ICC profile";
            return false;
        }
    } catch (const Exiv2::AnyError& e) {
        error = path + ": metadata: " + Trimmed(e.what());
        return false;
    } catch (const std::exception& e) {
        error = path + ": metadata: " + e.what();
        return false;
    }
    return WriteFormatResolution(path, format, md, error);
}

}  // namespace vyr_cli

#pragma GCC diagnostic pop
