// Single colours on engine 1: one COLOR_RGB colour through TranslateColors.
#include "transform/VYRColorManagementTransformICM.h"
#include "transform/WcsPlatformCalls.h"

namespace {

// 15-bit samples (0..32767) to 16-bit words: (v << 1) | (v >> 14), the
// right shift arithmetic on the signed value, kept to 16 bits. A negative
// sample gives 0xFFFE when its bit 14 is clear, 0xFFFF when it is set.
WORD Widen15(int16_t v) {
    const uint32_t low = uint32_t(uint16_t(v)) << 1;
    const uint32_t high = uint16_t(int(v) >> 14);
    return WORD((low | high) & 0xFFFFu);
}

}  // namespace

bool VYRColorManagementTransformICM::TransformColor8(uint8_t* red, uint8_t* green, uint8_t* blue) {
    if (!IsOk() || !red || !green || !blue) return false;
    COLOR in{}, out{};
    // v in the high and in the low byte: 0 stays 0, 255 gives 65535.
    in.rgb.red = WORD(*red * 257u);
    in.rgb.green = WORD(*green * 257u);
    in.rgb.blue = WORD(*blue * 257u);
    if (!WcsPlatform().translateColors(hTransform, &in, 1, COLOR_RGB, &out, COLOR_RGB)) return false;
    *red = uint8_t(out.rgb.red >> 8);
    *green = uint8_t(out.rgb.green >> 8);
    *blue = uint8_t(out.rgb.blue >> 8);
    return true;
}

bool VYRColorManagementTransformICM::TransformColor16(int16_t* red, int16_t* green, int16_t* blue) {
    if (!IsOk() || !red || !green || !blue) return false;
    COLOR in{}, out{};
    in.rgb.red = Widen15(*red);
    in.rgb.green = Widen15(*green);
    in.rgb.blue = Widen15(*blue);
    if (!WcsPlatform().translateColors(hTransform, &in, 1, COLOR_RGB, &out, COLOR_RGB)) return false;
    // Back to 0..32767, the shift logical.
    *red = int16_t(out.rgb.red >> 1);
    *green = int16_t(out.rgb.green >> 1);
    *blue = int16_t(out.rgb.blue >> 1);
    return true;
}
