// The image tools' pixel loops for x86-64 processors with AVX2 and FMA. This
// file alone is compiled with -mavx2 -mfma (host/CMakeLists.txt); its code is
// reached only through kAvx2Loops, which Loops() takes when VYRCpuGetLevel()
// is VYRCpu_AVX2.
#if !defined(__AVX2__) || !defined(__FMA__)
#error "ImageToolsLoopsAvx2.cpp is compiled with -mavx2 -mfma"
#endif

#include "host/imagetools/ImageToolsLoopsAll.h"

namespace vyr_internal::imagetools {

// The tone curve is one table load per sample, which AVX2 does not speed
// up: its build here ran about 10% slower than the baseline build
// (bench_imagetools), so this level takes the baseline build's.
const PixelLoops kAvx2Loops = {kThisBuildsLoops.saturate, kThisBuildsLoops.scale, kThisBuildsLoops.matrix,
                               &BaselineLut, kThisBuildsLoops.interlace};

}  // namespace vyr_internal::imagetools
