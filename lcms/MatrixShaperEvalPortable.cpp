#include <cstring>

#include "lcms/MatrixShaperCurves.h"
#include "lcms/MatrixShaperEval.h"

using namespace matrix_shaper;

namespace {

// The output curve at linear value y, interpolated between the knots.
inline float OutputCurve(const float* knots, float y) {
    float z = (y > 0.0f ? y : 0.0f) + kKnotBias;
    const float last = 0x1.fffffep0f;
    z = z < last ? z : last;
    uint32_t bits;
    std::memcpy(&bits, &z, sizeof bits);
    const uint32_t k = (bits >> kKnotFractionBits) - kKnotFirst;
    const float fraction = float(int32_t(bits & 0xFFFFu)) * (1.0f / 65536.0f);
    const float t0 = knots[k];
    const float t1 = knots[k + 1];
    return t0 + fraction * (t1 - t0);
}

inline uint32_t Quantise(float v, float scale) {
    v = v > 0.0f ? v : 0.0f;
    v = v < 1.0f ? v : 1.0f;
    return uint32_t(int32_t(v * scale + 0.5f));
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
            out[o][i] = Quantise(OutputCurve(kernel.output[o], y), kernel.scale);
        }
    }
}
