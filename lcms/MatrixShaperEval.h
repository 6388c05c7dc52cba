// The matrix-shaper evaluator: input curves, one affine 3x3 map, output
// curves, in single-precision float, on a block of pixels held as planes of
// codes.
//
// An output curve that reads its input at a 16-bit code (a tabulated curve,
// as Little CMS evaluates it) turns one float ulp of that input into a whole
// code when the value lies at a code's edge, and a steep table, such as the
// inverse of a decreasing curve near its end, turns that code into up to a
// hundred output codes. Such outputs take their input as Little CMS's exact
// evaluation computes it: the pipeline's matrix stages as it joins them
// (MatrixShaperFold.h), one after another, each in double precision with its
// result rounded to float, so that the curve reads the very code the exact
// evaluation reads. The folded map, in float, serves the other curves, which
// are continuous in their input.
//
// Each form (portable, AVX2) performs the same float operations in the same
// order, every multiply and add rounded on its own, so both give the same
// bytes; EvaluateMatrixShaper picks the form through VYRCpuGetLevel().
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/utils/VYRCpu.h"
#include "lcms/FloatPipelineProgram.h"
#include "lcms/MatrixShaperFold.h"

struct MatrixShaperKernel {
    const float* input[3];   // per input plane: value of each input code
    // Per output plane: the curve, as the float pipeline reads it
    // (FloatPipelineCurve.h): a tabulated inverse in Little CMS's own
    // arithmetic, a parametric one between knots around its steepest point.
    float_pipeline::Curve output[3];
    float matrix[3][4];      // row i: coefficients of the three inputs, then the offset
    // Whether the outputs take the matrix stages instead of the folded map,
    // and the stages, each as `matrix` (the unused rows and columns zero).
    bool stagewise;
    int stageCount;
    double stages[kMaxMatrixShaperStages][3][4];
    // Largest output code (255 or 65535). Values are rounded to 16 bits, and
    // 8-bit codes narrowed from those as Little CMS narrows (see
    // WriteOutput in FloatPipelineKernels.h).
    float scale;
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
