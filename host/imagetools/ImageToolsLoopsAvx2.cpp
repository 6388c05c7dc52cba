// The image tools' pixel loops for x86-64 processors with AVX2 and FMA. This
// file alone is compiled with -mavx2 -mfma (host/CMakeLists.txt); its code is
// reached only through kAvx2Loops, which Loops() takes when VYRCpuGetLevel()
// is VYRCpu_AVX2.
#if !defined(__AVX2__) || !defined(__FMA__)
#error "ImageToolsLoopsAvx2.cpp is compiled with -mavx2 -mfma"
#endif

#include "host/imagetools/ImageToolsLoopsAll.h"

const vyr_imagetools::PixelLoops vyr_imagetools::kAvx2Loops = vyr_imagetools::kThisBuildsLoops;
