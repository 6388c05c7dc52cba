// ApplyLUTImage: a tone curve of signed 16-bit entries over [low, high].
//
// For an image with more samples than a sample has values, the curve is first
// spread over every value a sample can hold (256 entries for 8-bit samples,
// 65536 for 16-bit ones), clamping and clipping included, so that the pixel
// loop is one load from that table per sample. Smaller 16-bit images clamp,
// look up and clip sample by sample.
#include "host/imagetools/ImageTools.h"
#include "host/imagetools/ImageToolsLoops.h"

using namespace vyr_internal;

using namespace vyr_internal::imagetools;

bool ApplyLUTImage(const ImageTools* /*tools*/, const VYRImage* src, VYRImage* dst, const void* lut, int low,
                   int high) {
    ImagePlanes s, d;
    int rangeLow, rangeHigh;
    if (!lut || low > high || low < kLowestLutBound || high > kHighestLutBound ||
        !DescribePair(src, dst, &s, &d) || !SampleRange(s.size, &rangeLow, &rangeHigh))
        return false;
    if (s.Empty()) return true;
    return Loops().lut(s, d, static_cast<const int16_t*>(lut), low, high, rangeLow, rangeHigh);
}
