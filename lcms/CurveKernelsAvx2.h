// The vector (AVX2) forms of CurveKernels.h: the same operations on eight
// values at once. Included by the evaluators' AVX2 files only.
#pragma once

#include <immintrin.h>

#include "lcms/CurveKernels.h"

namespace vyr_internal {

namespace {

inline __m256 Clamp01V(__m256 v) {
    // max/min return their second operand when the first is NaN or equal,
    // which is what the scalar selects do.
    return _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
}

// The blend tests the top bit of every byte, so each lane of the mask must be all ones (takes a)
// or all zeros (takes b), as the compare instructions give it.
inline __m256i Select(__m256i mask, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, mask); }

// The input must already lie in [0, 1]. The sum is formed in double because a float cannot hold
// the 2^-17 beside a code: 0.5 gives 32768 + 2^-17, truncated to 32768.
inline __m128i Code16Half(__m128 c) {
    const __m256d d = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(c), _mm256_set1_pd(65535.0)),
                                    _mm256_set1_pd(0.5 + 0x1p-17));
    return _mm256_cvttpd_epi32(d);
}

inline __m256i Code16V(__m256 v) {
    const __m256 c = Clamp01V(v);
    return _mm256_set_m128i(Code16Half(_mm256_extractf128_ps(c, 1)), Code16Half(_mm256_castps256_ps128(c)));
}

// Cell16 of FloatPipelineKernels.h; x / 65535 = (x + 1 + (x >> 16)) >> 16 for 0 <= x < 2^31.
inline void Cell16V(__m256i code, uint32_t domain, __m256i stride, __m256i* offset, __m256i* rest, __m256i* step) {
    const __m256i a = _mm256_mullo_epi32(code, _mm256_set1_epi32(int32_t(domain)));
    const __m256i x = _mm256_add_epi32(a, _mm256_set1_epi32(0x7FFF));
    // Stands in for the scalar division, as AVX2 has no integer divide. With code 32768 and domain
    // 255, a is 8355840, x is 8388607 and q is 128, so fixed is 8355968: node 127, rest 32896.
    const __m256i q = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(x, _mm256_set1_epi32(1)), _mm256_srli_epi32(x, 16)), 16);
    const __m256i fixed = _mm256_add_epi32(a, q);
    *offset = _mm256_mullo_epi32(_mm256_srai_epi32(fixed, 16), stride);
    *rest = _mm256_and_si256(fixed, _mm256_set1_epi32(0xFFFF));
    *step = _mm256_andnot_si256(_mm256_cmpeq_epi32(code, _mm256_set1_epi32(0xFFFF)), stride);
}

inline __m256i Low16V(__m256i v) { return _mm256_and_si256(v, _mm256_set1_epi32(0xFFFF)); }

// The product may wrap at 32 bits, which the final mask undoes. For low 0, high 65535 and r 32896
// the shifted product is -32641 instead of 32895, and both have the low 16 bits 32895.
inline __m256i Linear16V(__m256i r, __m256i low, __m256i high) {
    const __m256i p = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(high, low), r), _mm256_set1_epi32(0x8000));
    return Low16V(_mm256_add_epi32(_mm256_srai_epi32(p, 16), low));
}

inline __m256i Lerp16V(__m256i r, __m256i low, __m256i high) {
    const __m256i p = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(high, low), r), _mm256_set1_epi32(0x8000));
    return Low16V(_mm256_add_epi32(low, _mm256_srai_epi32(p, 16)));
}

// Divides as the scalar Table16At does; multiplying by a rounded reciprocal could change the last
// bit.
inline __m256 ToFloat16V(__m256i v) { return _mm256_div_ps(_mm256_cvtepi32_ps(v), _mm256_set1_ps(65535.0f)); }

inline __m256i Gather(const int32_t* t, __m256i index) { return _mm256_i32gather_epi32(t, index, 4); }

inline __m256i Table16CodeV(const float_pipeline::Curve& curve, __m256 x) {
    __m256i offset, rest, step;
    Cell16V(Code16V(x), curve.domain, _mm256_set1_epi32(1), &offset, &rest, &step);
    const __m256i low = Gather(curve.codes, offset);
    // Reads one past the node without using step. At code 65535 the node is the last entry, so
    // this lands on the duplicate that SampleCurve appends.
    const __m256i high = Gather(curve.codes + 1, offset);
    return Linear16V(rest, low, high);
}

inline __m256 Table16V(const float_pipeline::Curve& curve, __m256 x) { return ToFloat16V(Table16CodeV(curve, x)); }

inline __m256 KnotsV(const float_pipeline::Curve& curve, __m256 x) {
    using namespace matrix_shaper;
    const __m256 d = _mm256_sub_ps(x, _mm256_set1_ps(curve.centre));
    const __m256 below = _mm256_cmp_ps(d, _mm256_setzero_ps(), _CMP_LT_OQ);
    __m256 z = _mm256_add_ps(_mm256_blendv_ps(d, _mm256_sub_ps(_mm256_setzero_ps(), d), below),
                             _mm256_set1_ps(kKnotBias));
    // The operand order matters: a NaN in z yields the second operand. The limit, the largest
    // float below 2, also bounds the index taken from the bits.
    z = _mm256_min_ps(z, _mm256_set1_ps(0x1.fffffep0f));
    const __m256i bits = _mm256_castps_si256(z);
    // Lanes below the centre move on by kKnotCount, into the half of the table that SampleCurve
    // filled with centre - KnotValue(k).
    const __m256i k = _mm256_add_epi32(
        _mm256_sub_epi32(_mm256_srli_epi32(bits, kKnotFractionBits), _mm256_set1_epi32(int32_t(kKnotFirst))),
        _mm256_and_si256(_mm256_castps_si256(below), _mm256_set1_epi32(int32_t(kKnotCount))));
    const __m256 fraction = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(bits, _mm256_set1_epi32(0xFFFF))),
                                          _mm256_set1_ps(1.0f / 65536.0f));
    const __m256 t0 = _mm256_i32gather_ps(curve.table, k, 4);
    const __m256 t1 = _mm256_i32gather_ps(curve.table + 1, k, 4);
    return _mm256_add_ps(t0, _mm256_mul_ps(fraction, _mm256_sub_ps(t1, t0)));
}

inline __m256 CurveV(const float_pipeline::Curve& curve, __m256 x) {
    switch (curve.kind) {
    case float_pipeline::Curve::Table16: return Table16V(curve, x);
    // Code16V clamps, so the index stays within the 65536 entries even for NaN, which reads entry
    // 0.
    case float_pipeline::Curve::Codes16: return _mm256_i32gather_ps(curve.table, Code16V(x), 4);
    case float_pipeline::Curve::Knots: return KnotsV(curve, x);
    case float_pipeline::Curve::Identity: break;
    }
    // Identity passes x on unclamped, so values outside [0, 1] survive.
    return x;
}

}  // namespace

}  // namespace vyr_internal
