/*
 * Reads and writes whole images by handing a planar VYRImage to the codec of the file's kind,
 * which comes from the content when reading and from the name when writing. The helpers below
 * allocate the planes and move single rows between interleaved and planar layout. The pixel limit
 * they check is one process-wide value, held in an atomic.
 */
#include "cli/imagefile/VYRImageFile.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "cli/imagefile/ImageFileCodecs.h"

using namespace vyr_imagefile;

namespace {

// Takes what follows the last dot, in lower case: "scan.TIFF" gives "tiff", and a path without a
// dot gives an empty string.
std::string LowerEnding(const std::string& path) {
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return std::string();
    std::string ending = path.substr(dot + 1);
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ending;
}

VYRImageFileKind KindOfEnding(const std::string& path) {
    const std::string e = LowerEnding(path);
    if (e == "png") return ImageFile_PNG;
    if (e == "tif" || e == "tiff") return ImageFile_TIFF;
    if (e == "jpg" || e == "jpeg") return ImageFile_JPEG;
    return ImageFile_Unknown;
}

}  // namespace

VYRImageFileKind VYRImageFileKindOf(const std::string& path, bool forWriting) {
    if (forWriting) return KindOfEnding(path);
    unsigned char magic[8] = {};
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return ImageFile_Unknown;
    // A file shorter than 8 bytes is no error here; each test below first checks that enough bytes
    // were read for its signature.
    std::size_t n = std::fread(magic, 1, sizeof magic, f);
    std::fclose(f);
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 8 && std::memcmp(magic, png, 8) == 0) return ImageFile_PNG;
    // II marks little-endian and MM big-endian, so the version number's zero byte changes sides.
    // 42 is classic TIFF and 43 is BigTIFF.
    if (n >= 4 && ((magic[0] == 'I' && magic[1] == 'I' && (magic[2] == 42 || magic[2] == 43) && magic[3] == 0) ||
                   (magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 && (magic[3] == 42 || magic[3] == 43))))
        return ImageFile_TIFF;
    if (n >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) return ImageFile_JPEG;
    return ImageFile_Unknown;
}

bool VYRReadImageFile(const std::string& path, VYRImage& image, VYRImageFileInfo& info, std::string& error) {
    info = VYRImageFileInfo();
    // Dropped before the kind is known, so an unrecognised file also leaves the image without
    // pixels.
    image.Destroy();
    bool ok = false;
    switch (VYRImageFileKindOf(path, false)) {
        case ImageFile_PNG: ok = ReadPng(path, image, info, error); break;
        case ImageFile_TIFF: ok = ReadTiff(path, image, info, error); break;
        case ImageFile_JPEG: ok = ReadJpeg(path, image, info, error); break;
        default:
            error = "not a PNG, TIFF or JPEG file (or it cannot be read)";
            return false;
    }
    // A codec can fail after the planes were allocated, and a partly filled image must not reach
    // the caller.
    if (!ok) image.Destroy();
    return ok;
}

bool VYRWriteImageFile(const std::string& path, const VYRImage& image,
                       const std::vector<unsigned char>& icc, std::string& error) {
    const int planes = image.GetNbChannels();
    const int bits = image.GetChannelBitCount();
    if ((planes != 3 && planes != 4) || (bits != 8 && bits != 16) || !image.GetChannelBufferAddress(0) ||
        image.GetWidth() <= 0 || image.GetHeight() <= 0) {
        error = "only planar RGB or RGBA images of 8 or 16 bits are written";
        return false;
    }
    switch (VYRImageFileKindOf(path, true)) {
        case ImageFile_PNG: return WritePng(path, image, icc, error);
        case ImageFile_TIFF: return WriteTiff(path, image, icc, error);
        case ImageFile_JPEG: return WriteJpeg(path, image, icc, error);
        default:
            error = "the file name must end in .png, .tif, .tiff, .jpg or .jpeg";
            return false;
    }
}

namespace vyr_imagefile {

namespace {
std::atomic<long long> g_maxPixels{kVYRImageFileMaxPixels};
}  // namespace

long long MaxPixels() { return g_maxPixels.load(std::memory_order_relaxed); }

// Returns the previous limit, so a caller can put it back afterwards.
long long SetMaxPixels(long long pixels) { return g_maxPixels.exchange(pixels, std::memory_order_relaxed); }

bool SizeInRange(long long width, long long height) {
    // The side checks run before the multiplication and cap the product at 10^12, which fits a
    // long long. They also make the casts to int in MakePlanarImage lossless.
    return width > 0 && height > 0 && width <= 1000000 && height <= 1000000 && width * height <= MaxPixels();
}

// Replaces the image's pixels with new planes; an out-of-range size returns before the old ones
// are touched. Any depth other than 16 gives 8-bit planes.
bool MakePlanarImage(VYRImage& image, long long width, long long height, int planes, int bits,
                     std::string& error) {
    if (!SizeInRange(width, height)) {
        error = "image size out of range";
        return false;
    }
    image.Destroy();
    image.SetGeometry(int(width), int(height),
                      VYRPixelType(planes, bits == 16 ? PixelSize_16U : PixelSize_8U, PixelFormat_RGB));
    if (!image.Create()) {
        error = "out of memory";
        return false;
    }
    return true;
}

namespace {

// Spreads one interleaved row over the planes of row y. The image must have 3 or 4 planes: three
// are written unconditionally and the pointer array holds four.
template <class T>
void Scatter(VYRImage& image, int y, const T* in, int channels) {
    const int w = image.GetWidth();
    // This offset counts bytes, so it is added before the cast to T*.
    const std::size_t offset = std::size_t(y) * std::size_t(image.GetRowByteSize());
    const int planes = image.GetNbChannels();
    T* out[4];
    for (int p = 0; p < planes; ++p)
        out[p] = reinterpret_cast<T*>(static_cast<unsigned char*>(image.GetChannelBufferAddress(p)) + offset);
    // All bits set is full opacity: 255 for 8-bit samples, 65535 for 16-bit ones.
    const T opaque = T(~T(0));
    for (int x = 0; x < w; ++x, in += channels) {
        // Gray is copied to all three colour planes. Alpha in the row is dropped when the image
        // has no fourth plane, and a missing alpha is filled in as opaque.
        if (channels <= 2) {
            out[0][x] = out[1][x] = out[2][x] = in[0];
            if (planes == 4) out[3][x] = channels == 2 ? in[1] : opaque;
        } else {
            out[0][x] = in[0];
            out[1][x] = in[1];
            out[2][x] = in[2];
            if (planes == 4) out[3][x] = channels == 4 ? in[3] : opaque;
        }
    }
}

// The reverse of Scatter, with as many samples per pixel as the image has planes: two RGB pixels
// come out as R0 G0 B0 R1 G1 B1. The output must have room for width times planes samples.
template <class T>
void Gather(const VYRImage& image, int y, T* out) {
    const int w = image.GetWidth();
    const std::size_t offset = std::size_t(y) * std::size_t(image.GetRowByteSize());
    const int planes = image.GetNbChannels();
    const T* in[4];
    for (int p = 0; p < planes; ++p)
        in[p] = reinterpret_cast<const T*>(static_cast<const unsigned char*>(image.GetChannelBufferAddress(p)) + offset);
    for (int x = 0; x < w; ++x)
        for (int p = 0; p < planes; ++p) *out++ = in[p][x];
}

}  // namespace

// The row's samples must have the image's own depth, since only the image decides how the pointer
// is read.
void ScatterRow(VYRImage& image, int y, const void* row, int channels) {
    if (image.GetChannelBitCount() == 16) Scatter(image, y, static_cast<const uint16_t*>(row), channels);
    else Scatter(image, y, static_cast<const uint8_t*>(row), channels);
}

void GatherRow(const VYRImage& image, int y, void* row) {
    if (image.GetChannelBitCount() == 16) Gather(image, y, static_cast<uint16_t*>(row));
    else Gather(image, y, static_cast<uint8_t*>(row));
}

}  // namespace vyr_imagefile
