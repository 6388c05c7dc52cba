#include "support/ImageSamples.h"

#include <cstring>

#include "host/image/VYRPixelLayout.h"
#include "support/Random.h"

namespace vyr_test {

namespace {

unsigned char* SampleAddress(const VYRImage& image, int x, int y, int role) {
    const int bytes = VYRSampleByteSize(image.GetPixelSize());
    const int planes = image.GetNbChannels();
    if (planes == 1) {
        VYRInterleavedLayout l;
        VYRGetInterleavedLayout(image.GetPixelFormat(), &l);
        const int pos = role == kRoleRed ? l.red : role == kRoleGreen ? l.green : role == kRoleBlue ? l.blue : l.extra;
        if (pos < 0) return nullptr;
        return static_cast<unsigned char*>(image.GetChannelBufferAddress(0)) +
               std::ptrdiff_t(y) * image.GetRowByteSize() + (std::ptrdiff_t(x) * l.samples + pos) * bytes;
    }
    int plane;
    if (planes == 2) plane = role == kRoleExtra ? 1 : 0;
    else if (role == kRoleExtra) plane = planes == 4 ? 3 : -1;
    else plane = role;
    if (plane < 0) return nullptr;
    return static_cast<unsigned char*>(image.GetChannelBufferAddress(plane)) +
           std::ptrdiff_t(y) * image.GetRowByteSize() + std::ptrdiff_t(x) * bytes;
}

std::size_t BufferBytes(const VYRImage& image) {
    return std::size_t(image.GetRowByteSize()) * std::size_t(image.GetHeight());
}

}  // namespace

std::vector<VYRPixelType> AllPixelTypes() {
    std::vector<VYRPixelType> types;
    for (VYRPixelSize size : {PixelSize_8U, PixelSize_16U, PixelSize_16S}) {
        for (VYRPixelFormat format : {PixelFormat_RGB, PixelFormat_BGR, PixelFormat_XRGB, PixelFormat_XBGR, PixelFormat_Gray})
            types.emplace_back(1, size, format);
        types.emplace_back(2, size, PixelFormat_Gray);
        types.emplace_back(3, size, PixelFormat_RGB);
        types.emplace_back(4, size, PixelFormat_XRGB);
    }
    return types;
}

std::string Describe(const VYRPixelType& type) {
    const char* size = type.GetPixelSize() == PixelSize_8U ? "8U" : type.GetPixelSize() == PixelSize_16U ? "16U" : "16S";
    const char* format = "?";
    switch (type.GetPixelFormat()) {
        case PixelFormat_RGB: format = "RGB"; break;
        case PixelFormat_BGR: format = "BGR"; break;
        case PixelFormat_XRGB: format = "XRGB"; break;
        case PixelFormat_XBGR: format = "XBGR"; break;
        case PixelFormat_Gray: format = "Gray"; break;
        default: break;
    }
    return std::string(format) + "/" + size + "/" + std::to_string(type.GetNbChannels()) + "p";
}

int ColourCount(const VYRPixelType& type) {
    if (type.GetNbChannels() > 1) return type.GetNbChannels() == 2 ? 1 : 3;
    return type.GetPixelFormat() == PixelFormat_Gray ? 1 : 3;
}

bool HasExtra(const VYRPixelType& type) {
    if (type.GetNbChannels() > 1) return type.GetNbChannels() != 3;
    return type.GetPixelFormat() == PixelFormat_XRGB || type.GetPixelFormat() == PixelFormat_XBGR;
}

int GetSample(const VYRImage& image, int x, int y, int role) {
    const unsigned char* p = SampleAddress(image, x, y, role);
    switch (image.GetPixelSize()) {
        case PixelSize_8U: return *p;
        case PixelSize_16U: { uint16_t v; std::memcpy(&v, p, 2); return v; }
        default: { int16_t v; std::memcpy(&v, p, 2); return v; }
    }
}

void SetSample(VYRImage& image, int x, int y, int role, int value) {
    unsigned char* p = SampleAddress(image, x, y, role);
    if (image.GetPixelSize() == PixelSize_8U) {
        *p = uint8_t(value);
    } else {
        const uint16_t v = uint16_t(value);
        std::memcpy(p, &v, 2);
    }
}

void FillRandom(VYRImage& image, uint32_t seed) {
    TestRandom random(seed);
    for (int i = 0; i < image.GetNbChannels(); ++i) random.Fill(image.GetChannelBufferAddress(i), BufferBytes(image));
}

void FillColourSamples(VYRImage& image, uint32_t seed, int low, int high) {
    TestRandom random(seed);
    const int colours = ColourCount(image);
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            for (int r = 0; r < colours; ++r)
                SetSample(image, x, y, r, random.Range(low, high));
}

void CopyBuffers(const VYRImage& from, VYRImage& to) {
    for (int i = 0; i < from.GetNbChannels(); ++i)
        std::memcpy(to.GetChannelBufferAddress(i), from.GetChannelBufferAddress(i), BufferBytes(from));
}

std::vector<uint8_t> Snapshot(const VYRImage& image) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < image.GetNbChannels(); ++i) {
        auto* p = static_cast<const uint8_t*>(image.GetChannelBufferAddress(i));
        if (p) bytes.insert(bytes.end(), p, p + BufferBytes(image));
    }
    return bytes;
}

void StorageRange(VYRPixelSize size, int* low, int* high) {
    switch (size) {
        case PixelSize_8U: *low = 0; *high = 255; break;
        case PixelSize_16U: *low = 0; *high = 65535; break;
        default: *low = -32768; *high = 32767; break;
    }
}

void NominalRange(VYRPixelSize size, int* low, int* high) {
    *low = 0;
    *high = size == PixelSize_8U ? 255 : size == PixelSize_16U ? 65535 : 32767;
}

}  // namespace vyr_test
