// The AVX2 form of the float evaluator: the kernels that carry most pixels
// (input codes, tabulated and parametric curves, matrices, CLUTs of 16-bit
// values with three inputs and three or four outputs, the Lab conversions, output
// codes) eight pixels at a time, with the same operations as the scalar ones
// (FloatPipelineKernels.h), which finish each block's tail and take the rest.
#include <immintrin.h>

#include <utility>

#include "lcms/CurveKernelsAvx2.h"
#include "lcms/FloatPipelineKernels.h"

namespace vyr_internal {

namespace {

using namespace matrix_shaper;

// Works in place on one plane. n must be a multiple of eight, since each step loads and stores a
// whole vector. The aligned loads hold because Planes objects are declared alignas(32) and a row
// is 256 floats, so every eighth element starts on a 32-byte boundary.
void CurveTable16V(const Curve& curve, float* x, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 8) _mm256_store_ps(x + i, Table16V(curve, _mm256_load_ps(x + i)));
}

void CurveKnotsV(const Curve& curve, float* x, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 8) _mm256_store_ps(x + i, KnotsV(curve, _mm256_load_ps(x + i)));
}

// Computes one output row at a time, four pixels per step, widened to double. Terms are added left
// to right and the offset m[In] last, as in MatrixOf, because another order could round
// differently. y must not overlap x: row 0 is written before row 1 reads its inputs.
template <int In>
void MatrixV(const Op& op, const Planes& x, Planes& y, std::size_t n) {
    for (int r = 0; r < op.out; ++r) {
        const double* m = op.matrix[r];
        for (std::size_t i = 0; i < n; i += 4) {
            __m256d acc = _mm256_mul_pd(_mm256_set1_pd(m[0]), _mm256_cvtps_pd(_mm_load_ps(&x[0][i])));
            for (int c = 1; c < In; ++c)
                acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_set1_pd(m[c]), _mm256_cvtps_pd(_mm_load_ps(&x[c][i]))));
            _mm_store_ps(&y[r][i], _mm256_cvtpd_ps(_mm256_add_pd(acc, _mm256_set1_pd(m[In]))));
        }
    }
}

// Vector form of Clut16x3. Each axis gives an offset, a rest and a step already counted in table
// elements, so their sums index op.codes directly. The template parameters fix the output count
// and the interpolation outside the pixel loop.
template <int Out, bool trilinear>
void Clut16x3V(const Op& op, const Planes& x, Planes& y, std::size_t n) {
    const int32_t* t = op.codes;
    const __m256i strideX = _mm256_set1_epi32(int32_t(op.stride[0]));
    const __m256i strideY = _mm256_set1_epi32(int32_t(op.stride[1]));
    const __m256i strideZ = _mm256_set1_epi32(int32_t(op.stride[2]));
    for (std::size_t i = 0; i < n; i += 8) {
        __m256i ox, oy, oz, rx, ry, rz, sx, sy, sz;
        Cell16V(Code16V(_mm256_load_ps(&x[0][i])), op.domain[0], strideX, &ox, &rx, &sx);
        Cell16V(Code16V(_mm256_load_ps(&x[1][i])), op.domain[1], strideY, &oy, &ry, &sy);
        Cell16V(Code16V(_mm256_load_ps(&x[2][i])), op.domain[2], strideZ, &oz, &rz, &sz);
        const __m256i base = _mm256_add_epi32(_mm256_add_epi32(ox, oy), oz);
        if (trilinear) {
            const __m256i sxy = _mm256_add_epi32(sx, sy), sxz = _mm256_add_epi32(sx, sz);
            const __m256i syz = _mm256_add_epi32(sy, sz), sxyz = _mm256_add_epi32(sxy, sz);
            for (int o = 0; o < Out; ++o) {
                // Moving the table pointer by o selects the output, so the same eight corner
                // indices serve every output.
                const int32_t* c = t + o;
                const __m256i x00 = Lerp16V(rx, Gather(c, base), Gather(c, _mm256_add_epi32(base, sx)));
                const __m256i x01 =
                    Lerp16V(rx, Gather(c, _mm256_add_epi32(base, sz)), Gather(c, _mm256_add_epi32(base, sxz)));
                const __m256i x10 =
                    Lerp16V(rx, Gather(c, _mm256_add_epi32(base, sy)), Gather(c, _mm256_add_epi32(base, sxy)));
                const __m256i x11 =
                    Lerp16V(rx, Gather(c, _mm256_add_epi32(base, syz)), Gather(c, _mm256_add_epi32(base, sxyz)));
                // The axes must be taken in the order x, y, z: Lerp16V yields a rounded 16-bit
                // value at each step, so another order could end on a different code.
                const __m256i v = Lerp16V(rz, Lerp16V(ry, x00, x10), Lerp16V(ry, x01, x11));
                _mm256_store_ps(&y[o][i], ToFloat16V(v));
            }
            continue;
        }
        // Tetrahedral16: ranks of the three rests, ties to the earlier axis.
        const __m256i xy = _mm256_xor_si256(_mm256_cmpgt_epi32(ry, rx), _mm256_set1_epi32(-1));
        const __m256i xz = _mm256_xor_si256(_mm256_cmpgt_epi32(rz, rx), _mm256_set1_epi32(-1));
        const __m256i yz = _mm256_xor_si256(_mm256_cmpgt_epi32(rz, ry), _mm256_set1_epi32(-1));
        // The masks restate the scalar ranks: an axis is largest when it wins both comparisons,
        // least when it loses both, and in the middle when it wins exactly one. With rests 10, 30,
        // 20 for x, y, z, xy and xz are false and yz is true, so yMax and xMin hold and z falls
        // through to the middle.
        const __m256i xMax = _mm256_and_si256(xy, xz), yMax = _mm256_andnot_si256(xy, yz);
        const __m256i xMin = _mm256_andnot_si256(_mm256_or_si256(xy, xz), _mm256_set1_epi32(-1));
        const __m256i yMin = _mm256_andnot_si256(yz, xy);
        const __m256i xMid = _mm256_xor_si256(xy, xz);
        const __m256i yMid = _mm256_xor_si256(_mm256_xor_si256(xy, _mm256_set1_epi32(-1)), yz);
        // Where neither x nor y holds a rank, z must, so no mask is needed for z.
        const __m256i first = Select(xMax, sx, Select(yMax, sy, sz));
        const __m256i least = Select(xMin, sx, Select(yMin, sy, sz));
        const __m256i fMax = Select(xMax, rx, Select(yMax, ry, rz));
        const __m256i fMid = Select(xMid, rx, Select(yMid, ry, rz));
        const __m256i fMin = Select(xMin, rx, Select(yMin, ry, rz));
        const __m256i c1 = _mm256_add_epi32(base, first);
        const __m256i c3 = _mm256_add_epi32(base, _mm256_add_epi32(_mm256_add_epi32(sx, sy), sz));
        // The third corner is the far corner less the step of the smallest rest. For rests 10, 30,
        // 20 the path is base, base + sy, base + sy + sz, then the far corner.
        const __m256i c2 = _mm256_sub_epi32(c3, least);
        for (int o = 0; o < Out; ++o) {
            const int32_t* c = t + o;
            const __m256i v0 = Gather(c, base), v1 = Gather(c, c1), v2 = Gather(c, c2), v3 = Gather(c, c3);
            // The products keep their low 32 bits, and the sum is rounded only once, after all
            // three terms. For a single difference of 1000 at rest 32768 the sum is 32768000;
            // adding 0x8001 gives 32800769, its upper half 500 is added back, and the final shift
            // yields 500.
            __m256i rest = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(v1, v0), fMax),
                                            _mm256_mullo_epi32(_mm256_sub_epi32(v2, v1), fMid));
            rest = _mm256_add_epi32(rest, _mm256_mullo_epi32(_mm256_sub_epi32(v3, v2), fMin));
            rest = _mm256_add_epi32(rest, _mm256_set1_epi32(0x8001));
            const __m256i v = Low16V(_mm256_add_epi32(
                v0, _mm256_srai_epi32(_mm256_add_epi32(rest, _mm256_srai_epi32(rest, 16)), 16)));
            _mm256_store_ps(&y[o][i], ToFloat16V(v));
        }
    }
}

// Bits / 3 (unsigned), lane by lane, through 64-bit products.
inline __m256i DivideBy3(__m256i v) {
    // The multiplier is (2^33 + 1) / 3, so the 64-bit product shifted right by 33 is the quotient
    // for any 32-bit value: 7 gives 2.
    const __m256i m = _mm256_set1_epi32(int32_t(0xAAAAAAABu));
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(v, m), 33);
    // _mm256_mul_epu32 reads only the even 32-bit lanes, so the odd ones are shifted down, divided
    // and shifted back up. The blend mask 0xAA then takes the odd lanes from this result.
    const __m256i odd = _mm256_slli_epi64(_mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(v, 32), m), 33), 32);
    return _mm256_blend_epi32(even, odd, 0xAA);
}

// Vector form of CbrtGuess, for positive t only, because dividing the float's bits by 3 acts on
// its exponent. For t = 8 the bits give about 1.96, and the Halley step brings that to about
// 2.0000.
inline __m256 CbrtGuessV(__m256 t) {
    const __m256 y = _mm256_castsi256_ps(_mm256_add_epi32(DivideBy3(_mm256_castps_si256(t)), _mm256_set1_epi32(709921077)));
    const __m256 y3 = _mm256_mul_ps(_mm256_mul_ps(y, y), y);
    return _mm256_div_ps(_mm256_mul_ps(y, _mm256_add_ps(y3, _mm256_mul_ps(_mm256_set1_ps(2.0f), t))),
                         _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(2.0f), y3), t));
}

// CbrtDouble of FloatPipelineKernels.h on four doubles.
inline __m256d CbrtDoubleV(__m256d t) {
    // The guess runs on eight floats, but only the low four come from t. The cast leaves the upper
    // four undefined, and they are dropped again before widening.
    const __m256d y = _mm256_cvtps_pd(_mm256_castps256_ps128(CbrtGuessV(_mm256_castps128_ps256(_mm256_cvtpd_ps(t)))));
    const __m256d y3 = _mm256_mul_pd(_mm256_mul_pd(y, y), y);
    return _mm256_div_pd(_mm256_mul_pd(y, _mm256_add_pd(y3, _mm256_mul_pd(_mm256_set1_pd(2.0), t))),
                         _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), y3), t));
}

// Converts in place, four pixels per step. All three f values are computed before any plane is
// written, since a and b each mix two of them. The white point gives f = 1 on every axis, hence L
// = 100, stored as 1.0, and a = b = 0, stored as 128 / 255.
void Xyz2LabV(Planes& x, std::size_t n) {
    const __m256d limit = _mm256_set1_pd((24.0 / 116.0) * (24.0 / 116.0) * (24.0 / 116.0));
    const __m256d slope = _mm256_set1_pd(841.0 / 108.0), offset = _mm256_set1_pd(16.0 / 116.0);
    for (std::size_t i = 0; i < n; i += 4) {
        __m256d f[3];
        for (int c = 0; c < 3; ++c) {
            const __m256d t = _mm256_div_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm_load_ps(&x[c][i])), _mm256_set1_pd(kXyzScale)),
                                            _mm256_set1_pd(kWhite[c]));
            // Both branches are computed for every lane, so zero and negative values reach the
            // cube root too. The floor keeps its input a positive normal float; those lanes then
            // take the linear value.
            const __m256d safe = _mm256_max_pd(t, _mm256_set1_pd(1e-30));
            const __m256d linear = _mm256_add_pd(_mm256_mul_pd(slope, t), offset);
            // The blend takes linear where the mask is set. At the limit, (24 / 116)^3, both parts
            // give 24 / 116, so the curve has no jump. A NaN fails the ordered comparison and
            // takes the cube root of the floor, as in the scalar form.
            f[c] = _mm256_blendv_pd(CbrtDoubleV(safe), linear, _mm256_cmp_pd(t, limit, _CMP_LE_OQ));
        }
        const __m256d l = _mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(116.0), f[1]), _mm256_set1_pd(16.0));
        const __m256d a = _mm256_mul_pd(_mm256_set1_pd(500.0), _mm256_sub_pd(f[0], f[1]));
        const __m256d b = _mm256_mul_pd(_mm256_set1_pd(200.0), _mm256_sub_pd(f[1], f[2]));
        _mm_store_ps(&x[0][i], _mm256_cvtpd_ps(_mm256_div_pd(l, _mm256_set1_pd(100.0))));
        _mm_store_ps(&x[1][i], _mm256_cvtpd_ps(_mm256_div_pd(_mm256_add_pd(a, _mm256_set1_pd(128.0)), _mm256_set1_pd(255.0))));
        _mm_store_ps(&x[2][i], _mm256_cvtpd_ps(_mm256_div_pd(_mm256_add_pd(b, _mm256_set1_pd(128.0)), _mm256_set1_pd(255.0))));
    }
}

// Reads L, a and b of four pixels before overwriting their planes. The factors 0.002 and 0.005 are
// multiplied, as in the scalar form, because dividing by 500 and 200 could round differently.
void Lab2XyzV(Planes& x, std::size_t n) {
    const __m256d limit = _mm256_set1_pd(24.0 / 116.0), slope = _mm256_set1_pd(108.0 / 841.0);
    const __m256d offset = _mm256_set1_pd(16.0 / 116.0);
    for (std::size_t i = 0; i < n; i += 4) {
        const __m256d l = _mm256_mul_pd(_mm256_cvtps_pd(_mm_load_ps(&x[0][i])), _mm256_set1_pd(100.0));
        const __m256d a = _mm256_sub_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm_load_ps(&x[1][i])), _mm256_set1_pd(255.0)),
                                        _mm256_set1_pd(128.0));
        const __m256d b = _mm256_sub_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm_load_ps(&x[2][i])), _mm256_set1_pd(255.0)),
                                        _mm256_set1_pd(128.0));
        const __m256d fy = _mm256_div_pd(_mm256_add_pd(l, _mm256_set1_pd(16.0)), _mm256_set1_pd(116.0));
        const __m256d f[3] = {_mm256_add_pd(fy, _mm256_mul_pd(_mm256_set1_pd(0.002), a)), fy,
                              _mm256_sub_pd(fy, _mm256_mul_pd(_mm256_set1_pd(0.005), b))};
        for (int c = 0; c < 3; ++c) {
            const __m256d t = f[c];
            const __m256d cube = _mm256_mul_pd(_mm256_mul_pd(t, t), t);
            const __m256d linear = _mm256_mul_pd(slope, _mm256_sub_pd(t, offset));
            // The cube is taken strictly above the limit, the linear part at or below it. For L =
            // 0, fy is 16 / 116, which equals the offset, so Y comes out as exactly 0.
            const __m256d v = _mm256_blendv_pd(linear, cube, _mm256_cmp_pd(t, limit, _CMP_GT_OQ));
            _mm_store_ps(&x[c][i], _mm256_cvtpd_ps(_mm256_div_pd(_mm256_mul_pd(v, _mm256_set1_pd(kWhite[c])),
                                                                 _mm256_set1_pd(kXyzScale))));
        }
    }
}

// Each vector kernel takes the block's leading multiple of eight pixels; the
// scalar one the rest, from the same planes.
inline std::size_t Whole(std::size_t n) { return n & ~std::size_t(7); }

// EvaluateWith calls K::Curves and the rest statically, so these members replace the base's by
// hiding their names, without virtual calls. Inside them the vyr_internal:: prefix is essential: a
// bare name would find the member itself, not the portable kernel.
struct Avx2Kernels : ScalarKernels {
    static void ReadInput(const Program& p, const uint32_t* const in[], Planes& x, std::size_t n) {
        const std::size_t m = Whole(n);
        for (int c = 0; c < p.inChannels; ++c) {
            const float* table = p.inputCodes[c];
            for (std::size_t i = 0; i < m; i += 8) {
                // The caller's planes need not be aligned, hence the unaligned load. A code
                // indexes the table with no bounds check, so it must lie within the channel's
                // table.
                const __m256i codes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in[c] + i));
                const __m256 v = table ? _mm256_i32gather_ps(table, codes, 4)
                                       : _mm256_div_ps(_mm256_cvtepi32_ps(codes), _mm256_set1_ps(p.inputMax));
                _mm256_store_ps(&x[c][i], v);
            }
        }
        if (m == n) return;
        // The portable kernel writes from pixel 0 of its planes, so it fills a separate block that
        // is then copied into place. With n = 13, the loop above does pixels 0 to 7, and the
        // scalar one reads in[c] + 8 for the last five.
        alignas(32) Planes tail;
        const uint32_t* rest[kMaxChannels];
        for (int c = 0; c < p.inChannels; ++c) rest[c] = in[c] + m;
        vyr_internal::ReadInput(p, rest, tail, n - m);
        for (int c = 0; c < p.inChannels; ++c)
            for (std::size_t i = m; i < n; ++i) x[c][i] = tail[c][i - m];
    }

    static void Curves(const Op& op, Planes& x, std::size_t n) {
        const std::size_t m = Whole(n);
        for (int c = 0; c < op.in; ++c) {
            const Curve& curve = op.curves[c];
            // A curve of any other kind leaves its plane unchanged. Codes16 curves use the scalar
            // table lookup even for the leading pixels.
            if (curve.kind == Curve::Table16) CurveTable16V(curve, x[c], m);
            else if (curve.kind == Curve::Knots) CurveKnotsV(curve, x[c], m);
            else if (curve.kind == Curve::Codes16) CurveCodes16(curve.table, x[c], x[c], m);
        }
        Tail(op.in, x, n, [&](Planes& tail, std::size_t count) { vyr_internal::Curves(op, tail, count); });
    }

    static void Matrix(const Op& op, const Planes& x, Planes& y, std::size_t n) {
        // Other input counts go whole to the portable kernel, so the early return must also skip
        // the tail step.
        if (op.in != 1 && op.in != 3) return vyr_internal::Matrix(op, x, y, n);
        const std::size_t m = Whole(n);
        if (op.in == 1) MatrixV<1>(op, x, y, m);
        else MatrixV<3>(op, x, y, m);
        TailPair(op.in, op.out, x, y, n, [&](const Planes& a, Planes& b, std::size_t count) { vyr_internal::Matrix(op, a, b, count); });
    }

    static void Clut(const Op& op, const Planes& x, Planes& y, std::size_t n) {
        // A null op.codes means the CLUT is read from the float table, which only the portable
        // kernels handle, as they do other channel counts.
        if (!op.codes || op.in != 3 || (op.out != 3 && op.out != 4)) return vyr_internal::Clut(op, x, y, n);
        const std::size_t m = Whole(n);
        if (op.out == 3) {
            if (op.trilinear) Clut16x3V<3, true>(op, x, y, m);
            else Clut16x3V<3, false>(op, x, y, m);
        } else {
            if (op.trilinear) Clut16x3V<4, true>(op, x, y, m);
            else Clut16x3V<4, false>(op, x, y, m);
        }
        TailPair(3, op.out, x, y, n, [&](const Planes& a, Planes& b, std::size_t count) { vyr_internal::Clut(op, a, b, count); });
    }

    static void Lab2Xyz(Planes& x, std::size_t n) {
        Lab2XyzV(x, Whole(n));
        Tail(3, x, n, [&](Planes& tail, std::size_t count) { vyr_internal::Lab2Xyz(tail, count); });
    }

    static void Xyz2Lab(Planes& x, std::size_t n) {
        Xyz2LabV(x, Whole(n));
        Tail(3, x, n, [&](Planes& tail, std::size_t count) { vyr_internal::Xyz2Lab(tail, count); });
    }

    static void WriteOutput(const Program& p, const Planes& x, uint32_t* const out[], std::size_t n) {
        const std::size_t m = Whole(n);
        for (int c = 0; c < p.outChannels; ++c)
            for (std::size_t i = 0; i < m; i += 8) {
                // Adding 0.5 before truncating rounds to nearest, and clamping first keeps codes
                // within 0 to 65535. An input of 0.5 gives 32767.5, then 32768.
                const __m256 v = _mm256_add_ps(_mm256_mul_ps(Clamp01V(_mm256_load_ps(&x[c][i])), _mm256_set1_ps(65535.0f)),
                                               _mm256_set1_ps(0.5f));
                __m256i codes = _mm256_cvttps_epi32(v);
                // The shift must be logical, because the sum can pass 2^31 while still fitting 32
                // unsigned bits. Code 32768 gives 2147516416, whose top byte is 128; code 65535
                // gives 255.
                if (p.outBytes == 1)
                    codes = _mm256_srli_epi32(
                        _mm256_add_epi32(_mm256_mullo_epi32(codes, _mm256_set1_epi32(65281)), _mm256_set1_epi32(8388608)),
                        24);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[c] + i), codes);
            }
        if (m == n) return;
        alignas(32) Planes tail;
        // The tail is copied out as floats, so the portable kernel does its own rounding and
        // narrowing, writing through pointers moved on by m.
        for (int c = 0; c < p.outChannels; ++c)
            for (std::size_t i = m; i < n; ++i) tail[c][i - m] = x[c][i];
        uint32_t* rest[kMaxChannels];
        for (int c = 0; c < p.outChannels; ++c) rest[c] = out[c] + m;
        vyr_internal::WriteOutput(p, tail, rest, n - m);
    }

private:
    // Runs `scalar` on the pixels past the leading multiple of eight, through
    // a copy of their planes, in place.
    template <class F>
    static void Tail(int channels, Planes& x, std::size_t n, F scalar) {
        const std::size_t m = Whole(n);
        // A full block of 256 pixels has no tail and skips the copies. Below eight pixels m is 0,
        // and the scalar kernel does them all.
        if (m == n) return;
        alignas(32) Planes tail;
        for (int c = 0; c < channels; ++c)
            for (std::size_t i = m; i < n; ++i) tail[c][i - m] = x[c][i];
        scalar(tail, n - m);
        for (int c = 0; c < channels; ++c)
            for (std::size_t i = m; i < n; ++i) x[c][i] = tail[c][i - m];
    }

    // The same for a kernel from planes x into planes y.
    template <class F>
    static void TailPair(int in, int out, const Planes& x, Planes& y, std::size_t n, F scalar) {
        const std::size_t m = Whole(n);
        if (m == n) return;
        // b starts uninitialised, so the scalar kernel must fill the first `out` rows for n - m
        // pixels before they are copied to y.
        alignas(32) Planes a, b;
        for (int c = 0; c < in; ++c)
            for (std::size_t i = m; i < n; ++i) a[c][i - m] = x[c][i];
        scalar(a, b, n - m);
        for (int c = 0; c < out; ++c)
            for (std::size_t i = m; i < n; ++i) y[c][i] = b[c][i - m];
    }
};

}  // namespace

// Must run only on a processor with AVX2, which FloatPipelineEvaluator decides from the level.
// count may not exceed kFloatPipelineBlock, the length of the planes EvaluateWith keeps on its
// stack.
void EvaluateFloatPipelineAvx2(const float_pipeline::Program& program, const uint32_t* const in[],
                               uint32_t* const out[], std::size_t count) {
    EvaluateWith<Avx2Kernels>(program, in, out, count);
}

}  // namespace vyr_internal
