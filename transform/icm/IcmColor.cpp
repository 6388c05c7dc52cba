// Single colours on the ICM engine: one COLOR_RGB colour through TranslateColors.
#include "transform/SampleCopy.h"
#include "transform/icm/VYRColorManagementTransformICM.h"
#include "transform/icm/IcmPlatformCalls.h"

namespace vyr_internal {

bool VYRColorManagementTransformICM::TransformColor8(uint8_t* red, uint8_t* green, uint8_t* blue) {
    if (!IsOk() || !red || !green || !blue) return false;
    COLOR in{}, out{};
    // v in the high and in the low byte: 0 stays 0, 255 gives 65535.
    in.rgb.red = WORD(*red * 257u);
    in.rgb.green = WORD(*green * 257u);
    in.rgb.blue = WORD(*blue * 257u);
    if (!IcmPlatform().translateColors(hTransform, &in, 1, COLOR_RGB, &out, COLOR_RGB)) return false;
    // Narrowed with rounding, as Little CMS narrows 16-bit values and as
    // engine 0's 8-bit transforms give them, so that both engines agree.
    *red = Narrow16To8(out.rgb.red);
    *green = Narrow16To8(out.rgb.green);
    *blue = Narrow16To8(out.rgb.blue);
    return true;
}

bool VYRColorManagementTransformICM::TransformColor16(int16_t* red, int16_t* green, int16_t* blue) {
    if (!IsOk() || !red || !green || !blue) return false;
    COLOR in{}, out{};
    in.rgb.red = WidenColor15To16(*red);
    in.rgb.green = WidenColor15To16(*green);
    in.rgb.blue = WidenColor15To16(*blue);
    if (!IcmPlatform().translateColors(hTransform, &in, 1, COLOR_RGB, &out, COLOR_RGB)) return false;
    // Back to 0..32767, the shift logical.
    *red = int16_t(out.rgb.red >> 1);
    *green = int16_t(out.rgb.green >> 1);
    *blue = int16_t(out.rgb.blue >> 1);
    return true;
}

}  // namespace vyr_internal
