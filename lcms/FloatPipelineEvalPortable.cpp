#include <utility>

#include "lcms/FloatPipelineKernels.h"

void EvaluateFloatPipelinePortable(const float_pipeline::Program& program, const uint32_t* const in[],
                                   uint32_t* const out[], std::size_t count) {
    EvaluateWith<ScalarKernels>(program, in, out, count);
}
