// Evaluating one curve of a float pipeline (FloatPipelineProgram.h) at one
// value, as both the float evaluator and the matrix-shaper evaluator do, and
// the pieces of Little CMS's 16-bit arithmetic the curves and CLUTs share.
//
// Included by each form of the evaluators and compiled there for its
// processor level: everything has internal linkage.
#pragma once

#include <cstdint>
#include <cstring>

#include "lcms/FloatPipelineProgram.h"
#include "lcms/MatrixShaperCurves.h"

namespace vyr_internal {

namespace {

// [0, 1]; NaN gives 0, as Little CMS clamps a CLUT's input.
inline float Clamp01(float v) {
    v = v > 0.0f ? v : 0.0f;
    return v < 1.0f ? v : 1.0f;
}

inline float FloatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline uint32_t BitsOf(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// A float's 16-bit code as Little CMS takes it (_cmsQuickSaturateWord): in
// double, d = v * 65535 + 0.5 rounded to 16.16 fixed point (to nearest, ties
// to even), then its integer part. That is the integer part of d + 2^-17:
// only a fraction of 1 - 2^-17 or more rounds up to the next integer. Every
// step is exact in double (v has 24 significant bits).
inline int32_t Code16(float v) { return int32_t(double(Clamp01(v)) * 65535.0 + (0.5 + 0x1p-17)); }

// Little CMS's products of a difference and a rest can leave 32 bits; it
// keeps the low 32 bits and, at the end, the low 16 bits of the result, which
// are right again. These do the same without undefined behaviour.
inline int32_t Mul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int32_t Add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t Low16(int32_t v) { return int32_t(uint32_t(v) & 0xFFFFu); }

// A code's node and rest (16.16 fixed point) on an axis of `domain`
// intervals, and the step to the next node (none at the last code).
inline void Cell16(int32_t code, uint32_t domain, int32_t stride, int32_t* offset, int32_t* rest,
                   int32_t* step) {
    const int32_t a = code * int32_t(domain);
    const int32_t fixed = a + (a + 0x7FFF) / 0xFFFF;  // a < 2^31 (at most 4096 table entries)
    *offset = (fixed >> 16) * stride;
    *rest = fixed & 0xFFFF;
    *step = code == 0xFFFF ? 0 : stride;
}

// Little CMS's LinearInterp.
inline int32_t Linear16(int32_t r, int32_t low, int32_t high) {
    return Low16((Add32(Mul32(high - low, r), 0x8000) >> 16) + low);
}

// Little CMS's LinLerp1D on a tabulated curve's table at the input's 16-bit
// code: the curve's 16-bit value, and that over 65535.
inline int32_t Table16Code(const float_pipeline::Curve& curve, float x) {
    int32_t offset, rest, step;
    Cell16(Code16(x), curve.domain, 1, &offset, &rest, &step);
    return Linear16(rest, curve.codes[offset], curve.codes[offset + 1]);
}

inline float Table16At(const float_pipeline::Curve& curve, float x) {
    return float(Table16Code(curve, x)) / 65535.0f;
}

inline float KnotsAt(const float_pipeline::Curve& curve, float x) {
    using namespace matrix_shaper;
    const float last = 0x1.fffffep0f;
    const float d = x - curve.centre;
    const bool below = d < 0.0f;
    float z = (below ? -d : d) + kKnotBias;
    z = z < last ? z : last;  // NaN too
    const uint32_t bits = BitsOf(z);
    const uint32_t k = (bits >> kKnotFractionBits) - kKnotFirst + (below ? uint32_t(kKnotCount) : 0u);
    const float fraction = float(int32_t(bits & 0xFFFFu)) * (1.0f / 65536.0f);
    const float t0 = curve.table[k];
    const float t1 = curve.table[k + 1];
    return t0 + fraction * (t1 - t0);
}

inline float CurveAt(const float_pipeline::Curve& curve, float x) {
    switch (curve.kind) {
    case float_pipeline::Curve::Table16: return Table16At(curve, x);
    case float_pipeline::Curve::Codes16: return curve.table[Code16(x)];
    case float_pipeline::Curve::Knots: return KnotsAt(curve, x);
    case float_pipeline::Curve::Identity: break;
    }
    return x;
}

}  // namespace

}  // namespace vyr_internal
