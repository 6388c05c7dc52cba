// The float evaluator of a pipeline program (FloatPipelineProgram.h), on a
// block of at most kFloatPipelineBlock pixels held as planes of codes.
//
// The portable kernels (FloatPipelineKernels.h) are loops over the pixels of
// a block, one stage at a time; the AVX2 form (FloatPipelineEvalAvx2.cpp)
// does the stages that carry most pixels eight at a time with the same
// operations in the same order, every multiply and add rounded on its own (no
// contraction), and leaves the rest to the portable kernels, so both give the
// same bytes. FloatPipelineEvaluator picks the form for a level.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/utils/VYRCpu.h"
#include "lcms/FloatPipelineProgram.h"

namespace vyr_internal {

constexpr std::size_t kFloatPipelineBlock = 256;

// out[c][i] = code of output c for the input codes in[0..][i], i < count <= kFloatPipelineBlock.
using FloatPipelineEvalFn = void (*)(const float_pipeline::Program& program, const uint32_t* const in[],
                                     uint32_t* const out[], std::size_t count);

void EvaluateFloatPipelinePortable(const float_pipeline::Program& program, const uint32_t* const in[],
                                   uint32_t* const out[], std::size_t count);
#if defined(VYR_LCMS_HAVE_AVX2)
void EvaluateFloatPipelineAvx2(const float_pipeline::Program& program, const uint32_t* const in[],
                               uint32_t* const out[], std::size_t count);
#endif

FloatPipelineEvalFn FloatPipelineEvaluator(VYRCpuLevel level);

}  // namespace vyr_internal
