/*
 * Instantiates the shared evaluation loop with the scalar kernels, giving the form used below the
 * AVX2 level.
 */
#include <utility>

#include "lcms/FloatPipelineKernels.h"

namespace vyr_internal {

void EvaluateFloatPipelinePortable(const float_pipeline::Program& program, const uint32_t* const in[],
                                   uint32_t* const out[], std::size_t count) {
    EvaluateWith<ScalarKernels>(program, in, out, count);
}

}  // namespace vyr_internal
