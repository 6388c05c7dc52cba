#include "lcms/CurveKernels.h"
#include "lcms/MatrixShaperEval.h"

namespace {

// Rounded to 16 bits; 8-bit codes narrowed from those.
inline uint32_t Quantise(float v, float scale) {
    const uint32_t w = uint32_t(int32_t(Clamp01(v) * 65535.0f + 0.5f));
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
        for (int o = 0; o < 3; ++o) {
            const float y = ((m[o][0] * a + m[o][1] * b) + m[o][2] * c) + m[o][3];
            out[o][i] = Quantise(CurveAt(kernel.output[o], y), kernel.scale);
        }
    }
}
