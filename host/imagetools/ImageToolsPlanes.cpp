#include "host/imagetools/ImageToolsPlanes.h"

#include <cstring>

namespace vyr_internal::imagetools {

bool DescribeType(const VYRPixelType& type, ImagePlanes* out) {
    ImagePlanes p;
    p.size = type.GetPixelSize();
    p.sampleBytes = VYRSampleByteSize(p.size);
    p.planes = type.GetNbChannels();
    // The tools move samples of one or two bytes; wider ones would be copied
    // only in part.
    if ((p.sampleBytes != 1 && p.sampleBytes != 2) || p.planes < 1 || p.planes > 4) return false;
    p.cmyk = type.GetPixelFormat() == PixelFormat_CMYK;
    if (p.cmyk) {
        // Four samples, moved as they are: C, M, Y and K take the four
        // streams (the red, green, blue and extra roles) in order.
        if (p.planes != 1 && p.planes != 4) return false;
        p.layout = {4, 0, 1, 2, 3};
    } else if (!VYRGetInterleavedLayout(type.GetPixelFormat(), &p.layout)) {
        return false;
    }
    p.planar = p.planes > 1;
    if (p.planar) {
        // The plane count decides, as for the engine: gray and extra, red green
        // blue, or red green blue and extra.
        p.stride = 1;
        p.gray = p.planes == 2;
        p.extra = p.planes != 3;
    } else {
        p.stride = p.layout.samples;
        p.gray = p.layout.samples == 1;
        p.extra = p.layout.extra >= 0;
    }
    *out = p;
    return true;
}

bool DescribeImage(const VYRImage* image, ImagePlanes* out) {
    ImagePlanes p;
    if (!image || !DescribeType(*image, &p)) return false;
    p.width = image->GetWidth();
    p.height = image->GetHeight();
    if (p.width < 0 || p.height < 0) return false;
    p.rowBytes = image->GetRowByteSize();
    for (int i = 0; i < p.planes; ++i) p.plane[i] = static_cast<unsigned char*>(image->GetChannelBufferAddress(i));
    if (p.planar) {
        p.role[kRed] = p.plane[0];
        p.role[kGreen] = p.gray ? p.plane[0] : p.plane[1];
        p.role[kBlue] = p.gray ? p.plane[0] : p.plane[2];
        p.role[kExtra] = p.extra ? p.plane[p.planes - 1] : nullptr;
    } else if (unsigned char* base = p.plane[0]) {
        const VYRInterleavedLayout& l = p.layout;
        p.role[kRed] = base + l.red * p.sampleBytes;
        p.role[kGreen] = base + l.green * p.sampleBytes;
        p.role[kBlue] = base + l.blue * p.sampleBytes;
        p.role[kExtra] = p.extra ? base + l.extra * p.sampleBytes : nullptr;
    }

    if (!p.Empty()) {
        const std::ptrdiff_t tight = std::ptrdiff_t(p.RowSamples()) * p.sampleBytes;
        // A row's bytes must be a row byte size an image can have.
        if (tight > INT32_MAX) return false;
        if (p.rowBytes < 0 || (p.height > 1 && p.rowBytes < tight)) return false;
        for (int i = 0; i < p.planes; ++i) {
            if (!p.plane[i]) return false;
            // 16-bit samples are read as 16-bit words: they must be aligned.
            if (p.sampleBytes == 2 && (reinterpret_cast<std::uintptr_t>(p.plane[i]) & 1)) return false;
        }
        if (p.sampleBytes == 2 && p.height > 1 && (p.rowBytes & 1)) return false;
    }
    *out = p;
    return true;
}

bool SameMemoryLayout(const ImagePlanes& a, const ImagePlanes& b) {
    if (a.planes != b.planes || a.sampleBytes != b.sampleBytes || a.cmyk != b.cmyk) return false;
    if (a.planar) return true;
    return a.layout.samples == b.layout.samples && a.layout.red == b.layout.red &&
           a.layout.green == b.layout.green && a.layout.blue == b.layout.blue &&
           a.layout.extra == b.layout.extra;
}

bool SameLayout(const ImagePlanes& a, const ImagePlanes& b) {
    return a.size == b.size && SameMemoryLayout(a, b);
}

bool SamePixels(const ImagePlanes& a, const ImagePlanes& b) {
    if (a.planes != b.planes) return false;
    if (a.height > 1 && a.rowBytes != b.rowBytes) return false;
    for (int i = 0; i < a.planes; ++i)
        if (a.plane[i] != b.plane[i]) return false;
    return true;
}

bool SampleRange(VYRPixelSize size, int* low, int* high) {
    switch (size) {
        case PixelSize_8U: *low = 0; *high = 255; return true;
        case PixelSize_16U: *low = 0; *high = 65535; return true;
        case PixelSize_16S: *low = 0; *high = 32767; return true;
        default: return false;
    }
}

void CopyExtraPlane(const ImagePlanes& s, const ImagePlanes& d) {
    if (!s.planar || !s.extra || !d.extra || s.role[kExtra] == d.role[kExtra]) return;
    const std::size_t bytes = std::size_t(s.width) * std::size_t(s.sampleBytes);
    for (int y = 0; y < s.height; ++y)
        std::memmove(d.role[kExtra] + d.rowBytes * std::ptrdiff_t(y), s.role[kExtra] + s.rowBytes * std::ptrdiff_t(y),
                     bytes);
}

}  // namespace vyr_internal::imagetools
