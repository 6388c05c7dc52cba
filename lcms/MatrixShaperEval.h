// The matrix-shaper evaluator: input curves, one affine 3x3 map, output
// curves, in single-precision float, on a block of pixels held as planes of
// codes.
//
// Each form (portable, AVX2) performs the same float operations in the same
// order, every multiply and add rounded on its own, so both give the same
// bytes; EvaluateMatrixShaper picks the form through VYRCpuGetLevel().
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/utils/VYRCpu.h"

struct MatrixShaperKernel {
    const float* input[3];   // per input plane: value of each input code
    const float* output[3];  // per output plane: kKnotCount knots (MatrixShaperCurves.h)
    float matrix[3][4];      // row i: coefficients of the three inputs, then the offset
    float scale;             // largest output code (255 or 65535)
};

// out[c][i] = code of output c for the input codes in[0..2][i], i < count.
using MatrixShaperEvalFn = void (*)(const MatrixShaperKernel& kernel, const uint32_t* const in[3],
                                    uint32_t* const out[3], std::size_t count);

void EvaluateMatrixShaperPortable(const MatrixShaperKernel& kernel, const uint32_t* const in[3],
                                  uint32_t* const out[3], std::size_t count);
#if defined(VYR_LCMS_HAVE_AVX2)
void EvaluateMatrixShaperAvx2(const MatrixShaperKernel& kernel, const uint32_t* const in[3],
                              uint32_t* const out[3], std::size_t count);
#endif

// The form for `level`.
MatrixShaperEvalFn MatrixShaperEvaluator(VYRCpuLevel level);
