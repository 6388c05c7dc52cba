#include "platform/IcmBitmapFormats.h"

#include <lcms2.h>

#include "host/image/VYRPixelLayout.h"

namespace vyr_internal {

namespace {

// Each bitmap format is one interleaved pixel format of the host's image
// library at one sample size; the memory layout is that pixel format's.
struct BitmapFormatEntry {
    BMFORMAT format;
    VYRPixelFormat pixelFormat;
    VYRPixelSize pixelSize;
};

constexpr BitmapFormatEntry kBitmapFormats[] = {
    {BM_RGBTRIPLETS, PixelFormat_RGB, PixelSize_8U},
    {BM_BGRTRIPLETS, PixelFormat_BGR, PixelSize_8U},
    {BM_xRGBQUADS, PixelFormat_XRGB, PixelSize_8U},
    {BM_xBGRQUADS, PixelFormat_XBGR, PixelSize_8U},
    {BM_16b_RGB, PixelFormat_RGB, PixelSize_16U},
    {BM_GRAY, PixelFormat_Gray, PixelSize_8U},
    {BM_16b_GRAY, PixelFormat_Gray, PixelSize_16U},
    {BM_CMYKQUADS, PixelFormat_CMYK, PixelSize_8U},
};

// Where Little CMS's interleaved unpacker puts red, green, blue and the extra
// sample of a three-channel RGB format with `extra` extra samples, for the
// DOSWAP and SWAPFIRST flags (cmspack.c: the extra samples come first when
// exactly one of the two is set; DOSWAP reverses the colour channels).
VYRInterleavedLayout EngineLayout(int extra, bool doSwap, bool swapFirst) {
    const bool extraFirst = doSwap != swapFirst;
    const int first = extraFirst ? extra : 0;
    VYRInterleavedLayout layout;
    layout.samples = 3 + extra;
    layout.red = first + (doSwap ? 2 : 0);
    layout.green = first + 1;
    layout.blue = first + (doSwap ? 0 : 2);
    layout.extra = extra == 0 ? -1 : (extraFirst ? 0 : 3);
    return layout;
}

bool SameLayout(const VYRInterleavedLayout& a, const VYRInterleavedLayout& b) {
    return a.samples == b.samples && a.red == b.red && a.green == b.green && a.blue == b.blue &&
           a.extra == b.extra;
}

// The Little CMS format number of a host layout; 0 when none describes it.
uint32_t EngineFormatOf(const VYRInterleavedLayout& layout, int sampleBytes) {
    if (layout.samples == 1) return COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(sampleBytes);
    if (layout.samples != 3 && layout.samples != 4) return 0;
    const int extra = layout.samples - 3;
    for (int doSwap = 0; doSwap < 2; ++doSwap) {
        // With no extra sample SWAPFIRST rotates the colour channels instead;
        // no host layout needs that.
        for (int swapFirst = 0; swapFirst < (extra ? 2 : 1); ++swapFirst) {
            if (!SameLayout(layout, EngineLayout(extra, doSwap != 0, swapFirst != 0))) continue;
            return COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | EXTRA_SH(extra) |
                   BYTES_SH(sampleBytes) | DOSWAP_SH(doSwap) | SWAPFIRST_SH(swapFirst);
        }
    }
    return 0;
}

}  // namespace

bool IcmGetBitmapLayout(BMFORMAT format, IcmBitmapLayout* layout) {
    for (const BitmapFormatEntry& entry : kBitmapFormats) {
        if (entry.format != format) continue;
        if (entry.pixelFormat == PixelFormat_CMYK) {
            // C,M,Y,K in that order, as Little CMS packs CMYK.
            layout->engineFormat = TYPE_CMYK_8;
            layout->pixelBytes = 4;
            return true;
        }
        VYRInterleavedLayout host;
        if (!VYRGetInterleavedLayout(entry.pixelFormat, &host)) return false;
        const int sampleBytes = VYRSampleByteSize(entry.pixelSize);
        const uint32_t engineFormat = EngineFormatOf(host, sampleBytes);
        if (!engineFormat) return false;
        layout->engineFormat = engineFormat;
        layout->pixelBytes = uint32_t(host.samples * sampleBytes);
        return true;
    }
    return false;
}

uint32_t IcmRgbColorEngineFormat() { return TYPE_RGB_16; }

}  // namespace vyr_internal
