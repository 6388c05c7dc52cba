#include "imageops/ImageToolsCalls.h"
#include "imageops/VYRImageOps.h"

using namespace vyr_internal;

bool ApplyProfileLut2Image(const ImageTools* tools, const VYRImage* src, VYRImage* dst, short low, short high,
                           short* lut) {
    if (!lut) return false;
    // The bit count is read here, so a missing source is refused rather than read.
    if (!src) return false;
    // Only 16-bit images take a tone curve; an 8-bit one is refused, not converted.
    if (src->GetChannelBitCount() != 16) return false;
    return GetImageToolsCalls().applyLUT(tools, src, dst, lut, int(low), int(high));
}
