// Every tool's pixel loops, gathered into one table. Included once by each
// build of the loops (ImageToolsLoopsPortable.cpp, ImageToolsLoopsAvx2.cpp);
// everything here has internal linkage, so each build keeps its own code.
#pragma once

#include "host/imagetools/ImageToolsInterlacingLoops.h"
#include "host/imagetools/ImageToolsLUTLoops.h"
#include "host/imagetools/ImageToolsLoops.h"
#include "host/imagetools/ImageToolsMatrixLoops.h"
#include "host/imagetools/ImageToolsSaturateLoops.h"
#include "host/imagetools/ImageToolsScaleLoops.h"

namespace vyr_internal::imagetools {
namespace {

constexpr PixelLoops kThisBuildsLoops = {&saturate::Saturate, &scale::Scale, &matrix::Matrix, &lut::Lut,
                                         &interlace::Interlace};

}  // namespace
}  // namespace vyr_internal::imagetools
