// The AVX2 form of the matrix-shaper evaluator: eight pixels at a time, the
// same operations as the portable form (MatrixShaperEvalPortable.cpp).
#include "lcms/CurveKernelsAvx2.h"
#include "lcms/MatrixShaperEval.h"

namespace {

// Output of MatrixShaperEvalPortable.cpp, eight at a time.
inline __m256i Output8(const float_pipeline::Curve& curve, __m256 y, bool sixteen) {
    // A Table16 curve already yields a 16-bit code. The others yield a value, clamped first so
    // that the conversion stays in range; adding 0.5 before truncation rounds to nearest: 1.0
    // becomes 65535.5, then 65535.
    __m256i w = curve.kind == float_pipeline::Curve::Table16
                    ? Table16CodeV(curve, y)
                    : _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(Clamp01V(CurveV(curve, y)), _mm256_set1_ps(65535.0f)),
                                                        _mm256_set1_ps(0.5f)));
    // 65281 / 2^24 is almost exactly 1 / 257 and 8388608 is half of 2^24, so this divides by 257
    // with rounding. The sum can pass 2^31 (65535 gives 4286578943), so the shift has to be the
    // logical one, which gives 255.
    if (!sixteen)
        w = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(w, _mm256_set1_epi32(65281)), _mm256_set1_epi32(8388608)), 24);
    return w;
}

// The matrix stages of MatrixShaperEvalPortable.cpp on four pixels, in double.
inline void StagesHalf(const MatrixShaperKernel& kernel, __m128 a, __m128 b, __m128 c, __m128 y[3]) {
    __m128 v[3] = {a, b, c};
    for (int s = 0; s < kernel.stageCount; ++s) {
        const auto& st = kernel.stages[s];
        // All three inputs are widened before the inner loop overwrites v, since each row needs
        // the values the stage started with.
        const __m256d x0 = _mm256_cvtps_pd(v[0]), x1 = _mm256_cvtps_pd(v[1]), x2 = _mm256_cvtps_pd(v[2]);
        for (int o = 0; o < 3; ++o) {
            // Separate multiplies and adds round twice, as the scalar expression does; a fused
            // step could change the last bit.
            __m256d acc = _mm256_mul_pd(_mm256_set1_pd(st[o][0]), x0);
            acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_set1_pd(st[o][1]), x1));
            acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_set1_pd(st[o][2]), x2));
            v[o] = _mm256_cvtpd_ps(_mm256_add_pd(acc, _mm256_set1_pd(st[o][3])));
        }
    }
    for (int o = 0; o < 3; ++o) y[o] = v[o];
}

// A __m256d holds four doubles, so eight pixels go through as two halves: lanes 0 to 3 in low, 4
// to 7 in high, rejoined in that order.
inline void Stages8(const MatrixShaperKernel& kernel, __m256 a, __m256 b, __m256 c, __m256 y[3]) {
    __m128 low[3], high[3];
    StagesHalf(kernel, _mm256_castps256_ps128(a), _mm256_castps256_ps128(b), _mm256_castps256_ps128(c), low);
    StagesHalf(kernel, _mm256_extractf128_ps(a, 1), _mm256_extractf128_ps(b, 1), _mm256_extractf128_ps(c, 1), high);
    for (int o = 0; o < 3; ++o) y[o] = _mm256_set_m128(high[o], low[o]);
}

}  // namespace

void EvaluateMatrixShaperAvx2(const MatrixShaperKernel& kernel, const uint32_t* const in[3],
                              uint32_t* const out[3], std::size_t count) {
    const auto& m = kernel.matrix;
    __m256 row[3][4];
    for (int o = 0; o < 3; ++o)
        for (int j = 0; j < 4; ++j) row[o][j] = _mm256_set1_ps(m[o][j]);
    // Any scale other than 65535 selects the 8-bit narrowing.
    const bool sixteen = kernel.scale == 65535.0f;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        // Codes index the tables unchecked, so each must be below its table's length; the 4 is the
        // byte size of a float.
        const __m256 a = _mm256_i32gather_ps(
            kernel.input[0], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in[0] + i)), 4);
        const __m256 b = _mm256_i32gather_ps(
            kernel.input[1], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in[1] + i)), 4);
        const __m256 c = _mm256_i32gather_ps(
            kernel.input[2], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in[2] + i)), 4);
        if (kernel.stagewise) {
            __m256 y[3];
            Stages8(kernel, a, b, c, y);
            for (int o = 0; o < 3; ++o)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[o] + i), Output8(kernel.output[o], y[o], sixteen));
            continue;
        }
        for (int o = 0; o < 3; ++o) {
            const __m256 y = _mm256_add_ps(
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(row[o][0], a), _mm256_mul_ps(row[o][1], b)),
                              _mm256_mul_ps(row[o][2], c)),
                row[o][3]);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[o] + i),
                                Output8(kernel.output[o], y, sixteen));
        }
    }
    // The portable form finishes the last count % 8 pixels: with a count of 20, two vectors cover
    // 16 and the advanced pointers leave 4.
    if (i < count) {
        const uint32_t* const tailIn[3] = {in[0] + i, in[1] + i, in[2] + i};
        uint32_t* const tailOut[3] = {out[0] + i, out[1] + i, out[2] + i};
        EvaluateMatrixShaperPortable(kernel, tailIn, tailOut, count - i);
    }
}
