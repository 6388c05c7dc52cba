// The image tools' pixel loops for the target's baseline (on x86-64, SSE2):
// what runs where no vector level is available or VYR_PORTABLE_CODE forces it.
#include "host/imagetools/ImageToolsLoopsAll.h"

namespace vyr_internal::imagetools {

const PixelLoops kPortableLoops = kThisBuildsLoops;

bool BaselineLut(const ImagePlanes& s, const ImagePlanes& d, const int16_t* entries, int low, int high, int rangeLow,
                 int rangeHigh) {
    return lut::Lut(s, d, entries, low, high, rangeLow, rangeHigh);
}

}  // namespace vyr_internal::imagetools
