// SaturateImage: colour samples clipped to [low, high].
#include <algorithm>

#include "host/imagetools/ImageTools.h"
#include "host/imagetools/ImageToolsLoops.h"

using namespace vyr_internal;

using namespace vyr_internal::imagetools;

bool SaturateImage(const ImageTools* /*tools*/, const VYRImage* src, VYRImage* dst, int low, int high) {
    ImagePlanes s, d;
    int rangeLow, rangeHigh;
    if (low > high || !DescribePair(src, dst, &s, &d) || !SampleRange(s.size, &rangeLow, &rangeHigh)) return false;
    if (s.Empty()) return true;
    // Bounds brought into the sample range first: the clip then never leaves it.
    low = std::clamp(low, rangeLow, rangeHigh);
    high = std::clamp(high, rangeLow, rangeHigh);
    Loops().saturate(s, d, low, high);
    return true;
}
