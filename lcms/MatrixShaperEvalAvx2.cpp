// The AVX2 form of the matrix-shaper evaluator: eight pixels at a time, the
// same operations as the portable form (MatrixShaperEvalPortable.cpp).
#include <immintrin.h>

#include "lcms/MatrixShaperCurves.h"
#include "lcms/MatrixShaperEval.h"

using namespace matrix_shaper;

namespace {

inline __m256 OutputCurve8(const float* knots, __m256 y) {
    __m256 z = _mm256_add_ps(_mm256_max_ps(y, _mm256_setzero_ps()), _mm256_set1_ps(kKnotBias));
    z = _mm256_min_ps(z, _mm256_set1_ps(0x1.fffffep0f));
    const __m256i bits = _mm256_castps_si256(z);
    const __m256i k = _mm256_sub_epi32(_mm256_srli_epi32(bits, kKnotFractionBits),
                                       _mm256_set1_epi32(int(kKnotFirst)));
    const __m256 fraction =
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(bits, _mm256_set1_epi32(0xFFFF))),
                      _mm256_set1_ps(1.0f / 65536.0f));
    const __m256 t0 = _mm256_i32gather_ps(knots, k, 4);
    const __m256 t1 = _mm256_i32gather_ps(knots + 1, k, 4);
    return _mm256_add_ps(t0, _mm256_mul_ps(fraction, _mm256_sub_ps(t1, t0)));
}

inline __m256i Quantise8(__m256 v, __m256 scale) {
    v = _mm256_max_ps(v, _mm256_setzero_ps());
    v = _mm256_min_ps(v, _mm256_set1_ps(1.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, scale), _mm256_set1_ps(0.5f)));
}

}  // namespace

void EvaluateMatrixShaperAvx2(const MatrixShaperKernel& kernel, const uint32_t* const in[3],
                              uint32_t* const out[3], std::size_t count) {
    const auto& m = kernel.matrix;
    __m256 row[3][4];
    for (int o = 0; o < 3; ++o)
        for (int j = 0; j < 4; ++j) row[o][j] = _mm256_set1_ps(m[o][j]);
    const __m256 scale = _mm256_set1_ps(kernel.scale);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 a = _mm256_i32gather_ps(
            kernel.input[0], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in[0] + i)), 4);
        const __m256 b = _mm256_i32gather_ps(
            kernel.input[1], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in[1] + i)), 4);
        const __m256 c = _mm256_i32gather_ps(
            kernel.input[2], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in[2] + i)), 4);
        for (int o = 0; o < 3; ++o) {
            const __m256 y = _mm256_add_ps(
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(row[o][0], a), _mm256_mul_ps(row[o][1], b)),
                              _mm256_mul_ps(row[o][2], c)),
                row[o][3]);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[o] + i),
                                Quantise8(OutputCurve8(kernel.output[o], y), scale));
        }
    }
    if (i < count) {
        const uint32_t* const tailIn[3] = {in[0] + i, in[1] + i, in[2] + i};
        uint32_t* const tailOut[3] = {out[0] + i, out[1] + i, out[2] + i};
        EvaluateMatrixShaperPortable(kernel, tailIn, tailOut, count - i);
    }
}
