// The float evaluator's portable kernels, included by each form of the
// evaluator (FloatPipelineEvalPortable.cpp, FloatPipelineEvalAvx2.cpp, which
// takes them for what it does not vectorise and for each block's tail) and
// compiled there for its processor level: every function has internal
// linkage. Each kernel is a loop over the pixels of a block, one stage at a
// time.
#pragma once

#include <cstdint>
#include <cstring>

#include "lcms/CurveKernels.h"
#include "lcms/FloatPipelineEval.h"

namespace vyr_internal {

namespace {

using float_pipeline::Curve;
using float_pipeline::kMaxChannels;
using float_pipeline::Op;
using float_pipeline::Program;
constexpr std::size_t kBlock = kFloatPipelineBlock;

using Planes = float[kMaxChannels][kBlock];

void CurveCodes16(const float* table, const float* x, float* y, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) y[i] = table[Code16(x[i])];
}

void CurveKnots(const Curve& curve, const float* x, float* y, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) y[i] = KnotsAt(curve, x[i]);
}

void CurveTable16(const Curve& curve, const float* x, float* y, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) y[i] = Table16At(curve, x[i]);
}

void Curves(const Op& op, Planes& x, std::size_t n) {
    for (int c = 0; c < op.in; ++c) {
        const Curve& curve = op.curves[c];
        if (curve.kind == Curve::Table16) CurveTable16(curve, x[c], x[c], n);
        else if (curve.kind == Curve::Codes16) CurveCodes16(curve.table, x[c], x[c], n);
        else if (curve.kind == Curve::Knots) CurveKnots(curve, x[c], x[c], n);
    }
}

// In double precision, as Little CMS evaluates a matrix stage, so that a
// tabulated curve after it reads the same 16-bit code.
template <int In>
void MatrixOf(const Op& op, const Planes& x, Planes& y, std::size_t n) {
    for (int r = 0; r < op.out; ++r) {
        const double* m = op.matrix[r];
        float* out = y[r];
        for (std::size_t i = 0; i < n; ++i) {
            double acc = m[0] * double(x[0][i]);
            for (int c = 1; c < In; ++c) acc = acc + m[c] * double(x[c][i]);
            out[i] = float(acc + m[In]);
        }
    }
}

void Matrix(const Op& op, const Planes& x, Planes& y, std::size_t n) {
    switch (op.in) {
    case 1: MatrixOf<1>(op, x, y, n); break;
    case 2: MatrixOf<2>(op, x, y, n); break;
    case 3: MatrixOf<3>(op, x, y, n); break;
    case 4: MatrixOf<4>(op, x, y, n); break;
    case 5: MatrixOf<5>(op, x, y, n); break;
    case 6: MatrixOf<6>(op, x, y, n); break;
    case 7: MatrixOf<7>(op, x, y, n); break;
    default: MatrixOf<8>(op, x, y, n); break;
    }
}

// The cell of v in [0, 1] along an axis of `domain` intervals: its first node
// and the fraction beyond it (the last node's cell is the last interval, at
// fraction 1).
inline void Cell(float v, uint32_t domain, int32_t* node, float* fraction) {
    const float p = Clamp01(v) * float(domain);
    int32_t k = int32_t(p);
    k = k < int32_t(domain) - 1 ? k : int32_t(domain) - 1;
    *node = k;
    *fraction = p - float(k);
}

// Tetrahedral interpolation in the cube at `base` (floats) with the three
// axes' strides, fractions rx, ry, rz: the path from the cube's first corner
// to its last goes along the axes in order of falling fraction (ties broken
// towards the earlier axis), and the result is the first corner plus each
// step's difference times its fraction.
template <int Out>
inline void Tetrahedral(const float* table, int32_t base, int32_t sx, int32_t sy, int32_t sz, float rx, float ry,
                        float rz, float* out) {
    const bool xy = rx >= ry, xz = rx >= rz, yz = ry >= rz;
    const int xRank = int(xy) + int(xz), yRank = int(!xy) + int(yz);
    const int32_t first = xRank == 2 ? sx : (yRank == 2 ? sy : sz);
    const int32_t least = xRank == 0 ? sx : (yRank == 0 ? sy : sz);
    const float fMax = xRank == 2 ? rx : (yRank == 2 ? ry : rz);
    const float fMid = xRank == 1 ? rx : (yRank == 1 ? ry : rz);
    const float fMin = xRank == 0 ? rx : (yRank == 0 ? ry : rz);
    const int32_t c1 = base + first, c3 = base + sx + sy + sz, c2 = c3 - least;
    for (int o = 0; o < Out; ++o) {
        const float v0 = table[base + o], v1 = table[c1 + o], v2 = table[c2 + o], v3 = table[c3 + o];
        out[o] = ((v0 + (v1 - v0) * fMax) + (v2 - v1) * fMid) + (v3 - v2) * fMin;
    }
}

// Trilinear interpolation in the cube at `base`: along the first axis, then
// the second, then the third.
template <int Out>
inline void Trilinear(const float* table, int32_t base, int32_t sx, int32_t sy, int32_t sz, float rx, float ry,
                      float rz, float* out) {
    for (int o = 0; o < Out; ++o) {
        const float* t = table + base + o;
        const float x00 = t[0] + (t[sx] - t[0]) * rx;
        const float x10 = t[sy] + (t[sx + sy] - t[sy]) * rx;
        const float x01 = t[sz] + (t[sx + sz] - t[sz]) * rx;
        const float x11 = t[sy + sz] + (t[sx + sy + sz] - t[sy + sz]) * rx;
        const float y0 = x00 + (x10 - x00) * ry;
        const float y1 = x01 + (x11 - x01) * ry;
        out[o] = y0 + (y1 - y0) * rz;
    }
}

template <int Out>
void Clut1(const Op& op, const Planes& x, Planes& y, std::size_t n) {
    const int32_t s = int32_t(op.stride[0]);
    for (std::size_t i = 0; i < n; ++i) {
        int32_t k;
        float r;
        Cell(x[0][i], op.domain[0], &k, &r);
        const int32_t base = k * s;
        for (int o = 0; o < Out; ++o) {
            const float v0 = op.table[base + o], v1 = op.table[base + s + o];
            y[o][i] = v0 + (v1 - v0) * r;
        }
    }
}

template <int Out, bool trilinear>
void Clut3(const Op& op, const Planes& x, Planes& y, std::size_t n) {
    const int32_t sx = int32_t(op.stride[0]), sy = int32_t(op.stride[1]), sz = int32_t(op.stride[2]);
    for (std::size_t i = 0; i < n; ++i) {
        int32_t kx, ky, kz;
        float rx, ry, rz;
        Cell(x[0][i], op.domain[0], &kx, &rx);
        Cell(x[1][i], op.domain[1], &ky, &ry);
        Cell(x[2][i], op.domain[2], &kz, &rz);
        float v[Out];
        if (trilinear) Trilinear<Out>(op.table, kx * sx + ky * sy + kz * sz, sx, sy, sz, rx, ry, rz, v);
        else Tetrahedral<Out>(op.table, kx * sx + ky * sy + kz * sz, sx, sy, sz, rx, ry, rz, v);
        for (int o = 0; o < Out; ++o) y[o][i] = v[o];
    }
}

// Four inputs: the first picks two slices, each interpolated over the other
// three, and the two results are interpolated linearly.
template <int Out>
void Clut4(const Op& op, const Planes& x, Planes& y, std::size_t n) {
    const int32_t sk = int32_t(op.stride[0]);
    const int32_t sx = int32_t(op.stride[1]), sy = int32_t(op.stride[2]), sz = int32_t(op.stride[3]);
    for (std::size_t i = 0; i < n; ++i) {
        int32_t kk, kx, ky, kz;
        float rk, rx, ry, rz;
        Cell(x[0][i], op.domain[0], &kk, &rk);
        Cell(x[1][i], op.domain[1], &kx, &rx);
        Cell(x[2][i], op.domain[2], &ky, &ry);
        Cell(x[3][i], op.domain[3], &kz, &rz);
        const int32_t base = kx * sx + ky * sy + kz * sz;
        float a[Out], b[Out];
        Tetrahedral<Out>(op.table, kk * sk + base, sx, sy, sz, rx, ry, rz, a);
        Tetrahedral<Out>(op.table, (kk + 1) * sk + base, sx, sy, sz, rx, ry, rz, b);
        for (int o = 0; o < Out; ++o) y[o][i] = a[o] + (b[o] - a[o]) * rk;
    }
}

// ---- CLUTs of 16-bit values, as Little CMS interpolates them ----------------
//
// Little CMS evaluates a CLUT of 16-bit values at its inputs rounded to 16-bit
// codes, in fixed point (cmsintrp.c), and hands on the 16-bit result; these
// kernels do the same integer arithmetic, so that a following tabulated curve
// (which Little CMS reads at a 16-bit code too) sees the same code.

// Tetrahedral: Little CMS's Eval3Inputs. The path's differences times the
// rests are summed exactly in integers, so the order of equal rests does not
// matter.
template <int Out>
inline void Tetrahedral16(const int32_t* t, int32_t base, int32_t sx, int32_t sy, int32_t sz, int32_t rx,
                          int32_t ry, int32_t rz, int32_t* out) {
    const bool xy = rx >= ry, xz = rx >= rz, yz = ry >= rz;
    const int xRank = int(xy) + int(xz), yRank = int(!xy) + int(yz);
    const int32_t first = xRank == 2 ? sx : (yRank == 2 ? sy : sz);
    const int32_t least = xRank == 0 ? sx : (yRank == 0 ? sy : sz);
    const int32_t fMax = xRank == 2 ? rx : (yRank == 2 ? ry : rz);
    const int32_t fMid = xRank == 1 ? rx : (yRank == 1 ? ry : rz);
    const int32_t fMin = xRank == 0 ? rx : (yRank == 0 ? ry : rz);
    const int32_t c1 = base + first, c3 = base + sx + sy + sz, c2 = c3 - least;
    for (int o = 0; o < Out; ++o) {
        const int32_t v0 = t[base + o], v1 = t[c1 + o], v2 = t[c2 + o], v3 = t[c3 + o];
        const int32_t rest =
            Add32(Add32(Add32(Mul32(v1 - v0, fMax), Mul32(v2 - v1, fMid)), Mul32(v3 - v2, fMin)), 0x8001);
        out[o] = Low16(v0 + (Add32(rest, rest >> 16) >> 16));
    }
}

// Little CMS's rounding of a 16.16 product, and its linear step.
inline int32_t RoundFixed(int32_t x) { return Add32(x, 0x8000) >> 16; }
inline int32_t Lerp16(int32_t r, int32_t low, int32_t high) { return Low16(low + RoundFixed(Mul32(high - low, r))); }

template <int Out>
void Clut16x1(const Op& op, const Planes& x, Planes& y, std::size_t n) {
    const int32_t* t = op.codes;
    for (std::size_t i = 0; i < n; ++i) {
        int32_t k, r, step;
        Cell16(Code16(x[0][i]), op.domain[0], int32_t(op.stride[0]), &k, &r, &step);
        for (int o = 0; o < Out; ++o) y[o][i] = float(Linear16(r, t[k + o], t[k + step + o])) / 65535.0f;
    }
}

template <int Out, bool trilinear>
void Clut16x3(const Op& op, const Planes& x, Planes& y, std::size_t n) {
    const int32_t* t = op.codes;
    for (std::size_t i = 0; i < n; ++i) {
        int32_t ox, oy, oz, rx, ry, rz, sx, sy, sz;
        Cell16(Code16(x[0][i]), op.domain[0], int32_t(op.stride[0]), &ox, &rx, &sx);
        Cell16(Code16(x[1][i]), op.domain[1], int32_t(op.stride[1]), &oy, &ry, &sy);
        Cell16(Code16(x[2][i]), op.domain[2], int32_t(op.stride[2]), &oz, &rz, &sz);
        const int32_t base = ox + oy + oz;
        int32_t v[Out];
        if (trilinear) {
            // Little CMS's TrilinearInterp16.
            for (int o = 0; o < Out; ++o) {
                const int32_t* c = t + base + o;
                const int32_t x00 = Lerp16(rx, c[0], c[sx]), x01 = Lerp16(rx, c[sz], c[sx + sz]);
                const int32_t x10 = Lerp16(rx, c[sy], c[sx + sy]), x11 = Lerp16(rx, c[sy + sz], c[sx + sy + sz]);
                v[o] = Lerp16(rz, Lerp16(ry, x00, x10), Lerp16(ry, x01, x11));
            }
        } else {
            Tetrahedral16<Out>(t, base, sx, sy, sz, rx, ry, rz, v);
        }
        for (int o = 0; o < Out; ++o) y[o][i] = float(v[o]) / 65535.0f;
    }
}

// Little CMS's Eval4Inputs: each slice's tetrahedral result rounded through
// its fixed-domain step, then the slices' linear step.
template <int Out>
void Clut16x4(const Op& op, const Planes& x, Planes& y, std::size_t n) {
    const int32_t* t = op.codes;
    for (std::size_t i = 0; i < n; ++i) {
        int32_t ok, ox, oy, oz, rk, rx, ry, rz, sk, sx, sy, sz;
        Cell16(Code16(x[0][i]), op.domain[0], int32_t(op.stride[0]), &ok, &rk, &sk);
        Cell16(Code16(x[1][i]), op.domain[1], int32_t(op.stride[1]), &ox, &rx, &sx);
        Cell16(Code16(x[2][i]), op.domain[2], int32_t(op.stride[2]), &oy, &ry, &sy);
        Cell16(Code16(x[3][i]), op.domain[3], int32_t(op.stride[3]), &oz, &rz, &sz);
        const int32_t base = ox + oy + oz;
        const bool xy = rx >= ry, xz = rx >= rz, yz = ry >= rz;
        const int xRank = int(xy) + int(xz), yRank = int(!xy) + int(yz);
        const int32_t first = xRank == 2 ? sx : (yRank == 2 ? sy : sz);
        const int32_t least = xRank == 0 ? sx : (yRank == 0 ? sy : sz);
        const int32_t fMax = xRank == 2 ? rx : (yRank == 2 ? ry : rz);
        const int32_t fMid = xRank == 1 ? rx : (yRank == 1 ? ry : rz);
        const int32_t fMin = xRank == 0 ? rx : (yRank == 0 ? ry : rz);
        for (int o = 0; o < Out; ++o) {
            int32_t slice[2];
            for (int s = 0; s < 2; ++s) {
                const int32_t b = ok + (s ? sk : 0) + base;
                const int32_t c1 = b + first, c3 = b + sx + sy + sz, c2 = c3 - least;
                const int32_t v0 = t[b + o], v1 = t[c1 + o], v2 = t[c2 + o], v3 = t[c3 + o];
                const int32_t rest = Add32(Add32(Mul32(v1 - v0, fMax), Mul32(v2 - v1, fMid)), Mul32(v3 - v2, fMin));
                slice[s] = Low16(v0 + RoundFixed(Add32(rest, Add32(rest, 0x7FFF) / 0xFFFF)));
            }
            y[o][i] = float(Linear16(rk, slice[0], slice[1])) / 65535.0f;
        }
    }
}

template <int Out>
void ClutOf(const Op& op, const Planes& x, Planes& y, std::size_t n) {
    if (op.codes) {
        if (op.in == 1) Clut16x1<Out>(op, x, y, n);
        else if (op.in == 3 && op.trilinear) Clut16x3<Out, true>(op, x, y, n);
        else if (op.in == 3) Clut16x3<Out, false>(op, x, y, n);
        else Clut16x4<Out>(op, x, y, n);
        return;
    }
    if (op.in == 1) Clut1<Out>(op, x, y, n);
    else if (op.in == 3 && op.trilinear) Clut3<Out, true>(op, x, y, n);
    else if (op.in == 3) Clut3<Out, false>(op, x, y, n);
    else Clut4<Out>(op, x, y, n);
}

void Clut(const Op& op, const Planes& x, Planes& y, std::size_t n) {
    switch (op.out) {
    case 1: ClutOf<1>(op, x, y, n); break;
    case 2: ClutOf<2>(op, x, y, n); break;
    case 3: ClutOf<3>(op, x, y, n); break;
    case 4: ClutOf<4>(op, x, y, n); break;
    case 5: ClutOf<5>(op, x, y, n); break;
    case 6: ClutOf<6>(op, x, y, n); break;
    case 7: ClutOf<7>(op, x, y, n); break;
    default: ClutOf<8>(op, x, y, n); break;
    }
}

// Little CMS's encodings between stages: Lab as L / 100, (a + 128) / 255,
// (b + 128) / 255; XYZ over 1 + 32767 / 32768; D50 white. The conversions
// run in double precision with Little CMS's own constants (cmspcs.c), so that
// a tabulated curve after them reads the same 16-bit code.
constexpr double kXyzScale = 1.0 + 32767.0 / 32768.0;
constexpr double kWhite[3] = {0.9642, 1.0, 0.8249};

void Lab2Xyz(Planes& x, std::size_t n) {
    const double limit = 24.0 / 116.0, slope = 108.0 / 841.0, offset = 16.0 / 116.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double l = double(x[0][i]) * 100.0;
        const double a = double(x[1][i]) * 255.0 - 128.0, b = double(x[2][i]) * 255.0 - 128.0;
        const double fy = (l + 16.0) / 116.0;
        const double f[3] = {fy + 0.002 * a, fy, fy - 0.005 * b};
        for (int c = 0; c < 3; ++c) {
            const double t = f[c];
            const double v = t > limit ? t * t * t : slope * (t - offset);
            x[c][i] = float(v * kWhite[c] / kXyzScale);
        }
    }
}

// The cube root of t > 0: a first guess from the bits (within 4%), one
// Halley step in float (which triples the correct digits: within 1e-4),
// then one in double (within 1e-12, below a float's precision).
inline float CbrtGuess(float t) {
    const float y = FloatOf(BitsOf(t) / 3u + 709921077u);
    const float y3 = y * y * y;
    return y * (y3 + 2.0f * t) / (2.0f * y3 + t);
}

inline double CbrtDouble(double t) {
    const double y = double(CbrtGuess(float(t)));
    const double y3 = y * y * y;
    return y * (y3 + 2.0 * t) / (2.0 * y3 + t);
}

void Xyz2Lab(Planes& x, std::size_t n) {
    const double limit = (24.0 / 116.0) * (24.0 / 116.0) * (24.0 / 116.0);
    const double slope = 841.0 / 108.0, offset = 16.0 / 116.0;
    for (std::size_t i = 0; i < n; ++i) {
        double f[3];
        for (int c = 0; c < 3; ++c) {
            const double t = double(x[c][i]) * kXyzScale / kWhite[c];
            const double safe = t > 1e-30 ? t : 1e-30;
            f[c] = t <= limit ? slope * t + offset : CbrtDouble(safe);
        }
        const double l = 116.0 * f[1] - 16.0, a = 500.0 * (f[0] - f[1]), b = 200.0 * (f[1] - f[2]);
        x[0][i] = float(l / 100.0);
        x[1][i] = float((a + 128.0) / 255.0);
        x[2][i] = float((b + 128.0) / 255.0);
    }
}

void ClipNegatives(int channels, Planes& x, std::size_t n) {
    for (int c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < n; ++i) x[c][i] = x[c][i] < 0.0f ? 0.0f : x[c][i];
}

void ReadInput(const Program& p, const uint32_t* const in[], Planes& x, std::size_t n) {
    for (int c = 0; c < p.inChannels; ++c) {
        const uint32_t* codes = in[c];
        if (const float* table = p.inputCodes[c]) {
            for (std::size_t i = 0; i < n; ++i) x[c][i] = table[codes[i]];
        } else {
            const float max = p.inputMax;
            for (std::size_t i = 0; i < n; ++i) x[c][i] = float(int32_t(codes[i])) / max;
        }
    }
}

// Rounded to 16 bits; 8-bit outputs are then narrowed as Little CMS narrows
// 16-bit values, (w * 65281 + 2^23) >> 24, which rounds w * 255 / 65535, so
// that an 8-bit output is the 8-bit narrowing of the 16-bit one.
void WriteOutput(const Program& p, const Planes& x, uint32_t* const out[], std::size_t n) {
    for (int c = 0; c < p.outChannels; ++c) {
        uint32_t* codes = out[c];
        for (std::size_t i = 0; i < n; ++i) codes[i] = uint32_t(int32_t(Clamp01(x[c][i]) * 65535.0f + 0.5f));
        if (p.outBytes == 1)
            for (std::size_t i = 0; i < n; ++i) codes[i] = (codes[i] * 65281u + 8388608u) >> 24;
    }
}

// The scalar kernels; a vector form overrides some of them (and finishes
// each block's tail with these).
struct ScalarKernels {
    static void ReadInput(const Program& p, const uint32_t* const in[], Planes& x, std::size_t n) {
        vyr_internal::ReadInput(p, in, x, n);
    }
    static void Curves(const Op& op, Planes& x, std::size_t n) { vyr_internal::Curves(op, x, n); }
    static void Matrix(const Op& op, const Planes& x, Planes& y, std::size_t n) { vyr_internal::Matrix(op, x, y, n); }
    static void Clut(const Op& op, const Planes& x, Planes& y, std::size_t n) { vyr_internal::Clut(op, x, y, n); }
    static void Lab2Xyz(Planes& x, std::size_t n) { vyr_internal::Lab2Xyz(x, n); }
    static void Xyz2Lab(Planes& x, std::size_t n) { vyr_internal::Xyz2Lab(x, n); }
    static void WriteOutput(const Program& p, const Planes& x, uint32_t* const out[], std::size_t n) {
        vyr_internal::WriteOutput(p, x, out, n);
    }
};

template <class K>
void EvaluateWith(const Program& p, const uint32_t* const in[], uint32_t* const out[], std::size_t n) {
    alignas(32) Planes a, b;
    Planes* x = &a;
    Planes* y = &b;
    K::ReadInput(p, in, *x, n);
    for (int k = 0; k < p.ops; ++k) {
        const Op& op = p.op[k];
        switch (op.kind) {
        case Op::Curves: K::Curves(op, *x, n); break;
        case Op::Matrix: K::Matrix(op, *x, *y, n); std::swap(x, y); break;
        case Op::Clut: K::Clut(op, *x, *y, n); std::swap(x, y); break;
        case Op::Lab2Xyz: K::Lab2Xyz(*x, n); break;
        case Op::Xyz2Lab: K::Xyz2Lab(*x, n); break;
        case Op::ClipNegatives: ClipNegatives(op.in, *x, n); break;
        }
    }
    K::WriteOutput(p, *x, out, n);
}

}  // namespace

}  // namespace vyr_internal
