/*
 * Maps a CPU level to an evaluator; builds without the AVX2 form use the portable one.
 */
#include "lcms/MatrixShaperEval.h"

namespace vyr_internal {

MatrixShaperEvalFn MatrixShaperEvaluator(VYRCpuLevel level) {
#if defined(VYR_LCMS_HAVE_AVX2)
    if (level >= VYRCpu_AVX2) return EvaluateMatrixShaperAvx2;
#else
    (void)level;
#endif
    return EvaluateMatrixShaperPortable;
}

}  // namespace vyr_internal
