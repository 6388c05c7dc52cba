// Internal to the image tools: the pixel work of every tool after its checks,
// built once per vector level, and the choice between the builds.
//
// ImageToolsLoopsPortable.cpp builds the loops for the target's baseline;
// on x86-64, ImageToolsLoopsAvx2.cpp builds the same source with AVX2 and FMA
// (that file alone gets -mavx2 -mfma, see host/CMakeLists.txt). Each tool
// takes one of the two tables per call, as VYRCpuGetLevel() says, so that a
// call runs on one level from start to end and VYR_PORTABLE_CODE or
// VYRCpuForcePortable reaches every loop. Both builds give the same bytes:
// the loops are integer arithmetic, and the one floating-point form (the
// matrix sums in doubles) is taken only where every sum is exact, so that
// contracting it into fused multiply-adds changes nothing.
#pragma once

#include <cstdint>

#include "host/imagetools/ImageToolsPlanes.h"
#include "host/utils/VYRCpu.h"

namespace vyr_internal::imagetools {

// How ApplyMatrixImage sums, the cheapest form that cannot overflow
// (ImageToolsMatrix.cpp chooses).
enum class MatrixSums { kNarrow, kHalved, kDouble, kWide };

// The arguments are those the tools have checked: source and destination of
// one size and layout, not empty, with their samples' range.
struct PixelLoops {
    void (*saturate)(const ImagePlanes& s, const ImagePlanes& d, int low, int high);
    // narrow: every product and the rounding half fit in 32 bits.
    void (*scale)(const ImagePlanes& s, const ImagePlanes& d, const int* gains, unsigned int n, int rangeLow,
                  int rangeHigh, bool narrow);
    void (*matrix)(const ImagePlanes& s, const ImagePlanes& d, const int (*matrix)[3], unsigned int shift, int low,
                   int high, MatrixSums sums);
    // False when the host allocator has no room for the 16-bit table.
    bool (*lut)(const ImagePlanes& s, const ImagePlanes& d, const int16_t* entries, int low, int high, int rangeLow,
                int rangeHigh);
    // Source and destination pair up (same sample bytes, both gray or both
    // colour) and are not the same pixels.
    void (*interlace)(const ImagePlanes& s, const ImagePlanes& d);
};

extern const PixelLoops kPortableLoops;
#if defined(VYR_IMAGETOOLS_AVX2)
extern const PixelLoops kAvx2Loops;
#endif
// The baseline build's tone curve, which the AVX2 table takes too.
bool BaselineLut(const ImagePlanes& s, const ImagePlanes& d, const int16_t* entries, int low, int high, int rangeLow,
                 int rangeHigh);

// The build of the loops that the current vector level runs.
inline const PixelLoops& Loops() {
#if defined(VYR_IMAGETOOLS_AVX2)
    if (VYRCpuGetLevel() >= VYRCpu_AVX2) return kAvx2Loops;
#endif
    return kPortableLoops;
}

}  // namespace vyr_internal::imagetools
