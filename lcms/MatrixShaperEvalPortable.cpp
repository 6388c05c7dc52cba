/*
 * Evaluates pixels one at a time: three table lookups, then either the folded float matrix or the
 * separate stages in double, then each output's curve and the rounding to a code. The AVX2 form
 * hands its leftover pixels to this one, so a difference in rounding would show within a single
 * row.
 */
#include "lcms/CurveKernels.h"
#include "lcms/MatrixShaperEval.h"

namespace {

// The output curve's value rounded to 16 bits (a tabulated curve gives its
// 16-bit value as it is: the same code); 8-bit codes narrowed from those.
inline uint32_t Output(const float_pipeline::Curve& curve, float y, float scale) {
    const uint32_t w = curve.kind == float_pipeline::Curve::Table16
                           ? uint32_t(Table16Code(curve, y))
                           : uint32_t(int32_t(Clamp01(CurveAt(curve, y)) * 65535.0f + 0.5f));
    return scale == 65535.0f ? w : (w * 65281u + 8388608u) >> 24;
}

}  // namespace

void EvaluateMatrixShaperPortable(const MatrixShaperKernel& kernel, const uint32_t* const in[3],
                                  uint32_t* const out[3], std::size_t count) {
    const auto& m = kernel.matrix;
    for (std::size_t i = 0; i < count; ++i) {
        const float a = kernel.input[0][in[0][i]];
        const float b = kernel.input[1][in[1][i]];
        const float c = kernel.input[2][in[2][i]];
        if (kernel.stagewise) {
            float v[3] = {a, b, c};
            for (int s = 0; s < kernel.stageCount; ++s) {
                const auto& st = kernel.stages[s];
                // Each row reads all of v, so results wait here until the stage is complete.
                float next[3];
                for (int o = 0; o < 3; ++o)
                    next[o] = float(((st[o][0] * double(v[0]) + st[o][1] * double(v[1])) + st[o][2] * double(v[2])) +
                                    st[o][3]);
                for (int o = 0; o < 3; ++o) v[o] = next[o];
            }
            for (int o = 0; o < 3; ++o) out[o][i] = Output(kernel.output[o], v[o], kernel.scale);
            continue;
        }
        for (int o = 0; o < 3; ++o) {
            // Float addition is not associative: regrouping these terms could change the result's
            // last bit and part it from the vector form.
            const float y = ((m[o][0] * a + m[o][1] * b) + m[o][2] * c) + m[o][3];
            out[o][i] = Output(kernel.output[o], y, kernel.scale);
        }
    }
}
