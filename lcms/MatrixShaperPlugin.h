// The matrix-shaper transform plug-in of the library's Little CMS context.
//
// For 16-bit formats Little CMS resamples a matrix/TRC pipeline into a 33^3
// table and interpolates, which bends steep shadow curves by up to a few
// thousand 16-bit codes; its own matrix-shaper shortcut is 8-bit only and
// keeps 14-bit fixed point. This plug-in claims the transforms whose pipeline
// is curves, matrices, curves (matrix/TRC RGB or gray TRC profiles, any
// intent, with or without black-point compensation) between 8- or 16-bit
// integer formats, and evaluates them as input curves, one 3x3 matrix and
// output curves in single-precision float (MatrixShaperEval.h). Every other
// transform is left to Little CMS's stock path.
#pragma once

#include <lcms2.h>

namespace vyr_internal {

// The plug-in chain to register with cmsCreateContext: a static record that
// lives as long as the process.
void* MatrixShaperPluginChain();

// Whether the plug-in converts `transform` (built in the library's context).
bool IsMatrixShaperTransform(cmsHTRANSFORM transform);

}  // namespace vyr_internal
