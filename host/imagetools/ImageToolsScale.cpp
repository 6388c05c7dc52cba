// ScaleImage: white-balance gains in fixed point, one per colour component.
#include <algorithm>
#include <limits>

#include "host/imagetools/ImageTools.h"
#include "host/imagetools/ImageToolsLoops.h"

using namespace vyr_internal;

using namespace vyr_internal::imagetools;

bool ScaleImage(const ImageTools* /*tools*/, const VYRImage* src, VYRImage* dst, const int* gains, unsigned int n) {
    ImagePlanes s, d;
    int rangeLow, rangeHigh;
    if (!gains || n > 31 || !DescribePair(src, dst, &s, &d) || s.gray || !SampleRange(s.size, &rangeLow, &rangeHigh))
        return false;
    if (s.Empty()) return true;
    // 32-bit arithmetic when |v * gain| + half stays below 2^31, for the colour
    // gains and for the 2^n that carries an interleaved extra sample through.
    const int64_t largest = s.size == PixelSize_16S ? 32768 : rangeHigh;
    int64_t worst = !s.planar && s.extra ? int64_t(1) << n : 0;
    for (int c = 0; c < 3; ++c) worst = std::max(worst, Magnitude(gains[c]));
    const int64_t bound = worst * largest + (n ? int64_t(1) << (n - 1) : 0);
    const bool narrow = n <= 30 && bound <= std::numeric_limits<int32_t>::max();
    Loops().scale(s, d, gains, n, rangeLow, rangeHigh, narrow);
    return true;
}
