/*
 * Picks the evaluator's form: AVX2 when it is compiled in and the level reaches it, otherwise
 * portable.
 */
#include "lcms/FloatPipelineEval.h"

namespace vyr_internal {

FloatPipelineEvalFn FloatPipelineEvaluator(VYRCpuLevel level) {
#if defined(VYR_LCMS_HAVE_AVX2)
    if (level >= VYRCpu_AVX2) return EvaluateFloatPipelineAvx2;
#else
    (void)level;
#endif
    return EvaluateFloatPipelinePortable;
}

}  // namespace vyr_internal
