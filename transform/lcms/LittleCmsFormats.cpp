#include "transform/lcms/LittleCmsFormats.h"

#include <lcms2.h>

#include "transform/lcms/VYRColorManagementTransformLCMS.h"

namespace {

uint32_t ComposeFormat(int colorSpace, int channels, int extra, int bytes, bool planar,
                       bool bgra) {
    return COLORSPACE_SH(colorSpace) | CHANNELS_SH(channels) | EXTRA_SH(extra) |
           BYTES_SH(bytes) | PLANAR_SH(planar ? 1 : 0) | DOSWAP_SH(bgra ? 1 : 0) |
           SWAPFIRST_SH(bgra ? 1 : 0);
}

}  // namespace

uint32_t VYRColorManagementTransformLCMS::GetCMSFormat(const VYRPixelType* pixelType) {
    if (!pixelType) return 0;
    const int bits = pixelType->GetChannelBitCount();
    if (bits != 8 && bits != 16) return 0;
    const int bytes = bits / 8;
    switch (pixelType->GetNbChannels()) {
        case 1:
            if (pixelType->GetPixelFormat() == PixelFormat_XRGB)
                return ComposeFormat(PT_RGB, 3, 1, bytes, false, true);
            return ComposeFormat(PT_GRAY, 1, 0, bytes, false, false);
        case 2: return ComposeFormat(PT_GRAY, 1, 1, bytes, true, false);
        case 3: return ComposeFormat(PT_RGB, 3, 0, bytes, true, false);
        case 4: return ComposeFormat(PT_RGB, 3, 1, bytes, true, false);
        default: return 0;
    }
}

LittleCmsPacking GetLittleCmsPacking(uint32_t format) {
    LittleCmsPacking packing{};
    // Only the ten numbers of the table have a packing.
    static const uint32_t kTable[] = {TYPE_BGRA_8, TYPE_GRAY_8, 0x31089, TYPE_RGB_8_PLANAR, 0x41099};
    bool known = false;
    for (uint32_t entry : kTable)
        if (format == entry || format == (entry & ~uint32_t(BYTES_SH(7))) + BYTES_SH(2)) known = true;
    if (!known) return packing;

    packing.colorChannels = int(T_CHANNELS(format));
    packing.sampleBytes = int(T_BYTES(format));
    packing.planar = T_PLANAR(format) != 0;
    packing.hasExtra = T_EXTRA(format) != 0;
    if (packing.planar) {
        // The colour planes interleaved, the extra plane left out: the
        // engine converts the same samples faster this way.
        packing.engineFormat = ComposeFormat(int(T_COLORSPACE(format)), packing.colorChannels, 0,
                                             packing.sampleBytes, false, false);
        packing.pixelSamples = packing.colorChannels;
    } else {
        packing.engineFormat = format;
        packing.pixelSamples = packing.colorChannels + int(T_EXTRA(format));
    }
    return packing;
}
