#include "transform/lcms/LittleCmsFormats.h"

#include <lcms2.h>

#include "transform/lcms/VYRColorManagementTransformLCMS.h"

namespace vyr_internal {

namespace {

// The formats a pixel type can have, by sample size: 8-bit first, then 16-bit.
struct FormatPair {
    uint32_t bits8;
    uint32_t bits16;
    uint32_t For(int bytes) const { return bytes == 1 ? bits8 : bits16; }
};

constexpr FormatPair kXrgb{TYPE_BGRA_8, TYPE_BGRA_16};
constexpr FormatPair kGray{TYPE_GRAY_8, TYPE_GRAY_16};
constexpr FormatPair kGrayExtraPlanes{TYPE_GRAYA_8_PLANAR, TYPE_GRAYA_16_PLANAR};
constexpr FormatPair kRgbPlanes{TYPE_RGB_8_PLANAR, TYPE_RGB_16_PLANAR};
constexpr FormatPair kRgbExtraPlanes{TYPE_RGBA_8_PLANAR, TYPE_RGBA_16_PLANAR};
constexpr FormatPair kRgb{TYPE_RGB_8, TYPE_RGB_16};
constexpr FormatPair kCmyk{TYPE_CMYK_8, TYPE_CMYK_16};
constexpr FormatPair kCmykPlanes{TYPE_CMYK_8_PLANAR, TYPE_CMYK_16_PLANAR};

// Every format GetCMSFormat reports; only these have a packing.
constexpr FormatPair kReported[] = {kXrgb, kGray, kGrayExtraPlanes, kRgbPlanes, kRgbExtraPlanes,
                                    kCmyk, kCmykPlanes};

}  // namespace

uint32_t VYRColorManagementTransformLCMS::GetCMSFormat(const VYRPixelType* pixelType) {
    if (!pixelType) return 0;
    const int bits = pixelType->GetChannelBitCount();
    if (bits != 8 && bits != 16) return 0;
    const int bytes = bits / 8;
    // CMYK is told apart on one plane and on four; every other pixel format
    // is read from the plane count as before.
    const bool cmyk = pixelType->GetPixelFormat() == PixelFormat_CMYK;
    switch (pixelType->GetNbChannels()) {
        case 1:
            if (cmyk) return kCmyk.For(bytes);
            return (pixelType->GetPixelFormat() == PixelFormat_XRGB ? kXrgb : kGray).For(bytes);
        case 2: return kGrayExtraPlanes.For(bytes);
        case 3: return kRgbPlanes.For(bytes);
        case 4: return (cmyk ? kCmykPlanes : kRgbExtraPlanes).For(bytes);
        default: return 0;
    }
}

LittleCmsPacking GetLittleCmsPacking(uint32_t format) {
    LittleCmsPacking packing{};
    bool known = false;
    for (const FormatPair& entry : kReported)
        if (format == entry.bits8 || format == entry.bits16) known = true;
    if (!known) return packing;

    packing.colorChannels = int(T_CHANNELS(format));
    packing.sampleBytes = int(T_BYTES(format));
    packing.planar = T_PLANAR(format) != 0;
    packing.hasExtra = T_EXTRA(format) != 0;
    if (packing.planar) {
        // The colour planes interleaved, the extra plane left out: the
        // engine converts the same samples faster this way.
        const FormatPair& interleaved =
            packing.colorChannels == 1 ? kGray : packing.colorChannels == 4 ? kCmyk : kRgb;
        packing.engineFormat = interleaved.For(packing.sampleBytes);
        packing.pixelSamples = packing.colorChannels;
    } else {
        packing.engineFormat = format;
        packing.pixelSamples = packing.colorChannels + int(T_EXTRA(format));
    }
    return packing;
}

}  // namespace vyr_internal
