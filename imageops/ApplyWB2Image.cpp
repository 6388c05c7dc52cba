/*
 * Applies integer gains to an image through the scale stage of the image-tools table, refusing a
 * null gain array.
 */
#include "imageops/ImageToolsCalls.h"
#include "imageops/VYRImageOps.h"

using namespace vyr_internal;

bool ApplyWB2Image(const ImageTools* tools, const VYRImage* src, VYRImage* dst, int* gains, int n) {
    if (!gains) return false;
    return GetImageToolsCalls().scale(tools, src, dst, gains, static_cast<unsigned int>(n));
}
