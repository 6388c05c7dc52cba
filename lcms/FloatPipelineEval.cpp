#include "lcms/FloatPipelineEval.h"

FloatPipelineEvalFn FloatPipelineEvaluator(VYRCpuLevel level) {
#if defined(VYR_LCMS_HAVE_AVX2)
    if (level >= VYRCpu_AVX2) return EvaluateFloatPipelineAvx2;
#else
    (void)level;
#endif
    return EvaluateFloatPipelinePortable;
}
