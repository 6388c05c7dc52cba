// The float-pipeline transform plug-in of the library's Little CMS context.
//
// It claims the transforms between 8- or 16-bit integer gray, RGB or CMYK
// formats whose
// pipeline the matrix-shaper plug-in does not fold and whose every stage the
// float evaluator takes (FloatPipelineProgram.h): table-based (LUT) profiles
// with XYZ or Lab connection spaces, gray with a Lab connection space, and
// their mixes with matrix/TRC profiles, any intent. It converts them through
// the profiles' own stages in single-precision float instead of Little CMS's
// joined, resampled grid. Every other transform is left to Little CMS.
#pragma once

#include <lcms2.h>

namespace vyr_internal {

// The plug-in record to chain after the others registered with
// cmsCreateContext: a static record that lives as long as the process.
void* FloatPipelinePluginChain();

// Whether the plug-in converts `transform` (built in the library's context).
bool IsFloatPipelineTransform(cmsHTRANSFORM transform);

}  // namespace vyr_internal
