// ApplyMatrixImage's pixel loops: the four ways of summing (see
// ImageToolsMatrix.cpp) over interleaved pixels and planes. Part of every
// build of the loops (ImageToolsLoopsAll.h).
#pragma once

#include <cmath>

#include "host/imagetools/ImageToolsLoops.h"
#include "host/imagetools/ImageToolsSpans.h"

namespace vyr_internal::imagetools {
namespace {
namespace matrix {

// The matrix rearranged by sample position: out[q] = sum over k of m[q][k] *
// in[k], for the S positions of an interleaved pixel (planar images: S = 3,
// positions = roles). Position E (the extra one, -1 for none) is neither read
// nor written. Results are clipped to [low, high]; low is 0 for every sample
// range.
template <class Acc>
struct Entries {
    // Entries that Run does not fill stay zero: the fourth row and column for three samples, the
    // extra position's for four.
    Acc m[4][4] = {};
    // 2^(shift-1), or 0 when shift is 0. Added before the shift, it turns the floor into rounding
    // to nearest.
    Acc half = 0;
    Acc low = 0, high = 0;
    int shift = 0;
};

// Sums without any overflow check, so it may be chosen only when no sum plus half can pass
// INT32_MAX. With entries 77, 150, 29, shift 8 and samples 100, 200, 50 the sum is 39150; adding
// 128 and shifting gives 153.
struct Narrow {
    Entries<int32_t> e;
    template <int S, int E, class T>
    void Apply(const T* in, T* out) const {
        for (int q = 0; q < S; ++q) {
            if (q == E) continue;
            int32_t acc = 0;
            for (int k = 0; k < S; ++k)
                if (k != E) acc += e.m[q][k] * int32_t(in[k]);
            // The shift must floor negative sums too. Clipping comes before the cast to T: 300
            // cast to uint8_t would wrap to 44.
            out[q] = T(ClipTo((acc + e.half) >> e.shift, e.low, e.high));
        }
    }
};

// For a single entry 3, sample 5 and shift 1: h = 2 and the low bit is set, so high = 6 and low =
// 3. Then (3 + 1) >> 1 = 2, and 6 + 2 shifted by 0 gives 8, the same as (15 + 1) >> 1.
struct Halved {
    Entries<int32_t> e;  // shift >= 1
    template <int S, int E, class T>
    void Apply(const T* in, T* out) const {
        int32_t h[S], l[S];
        for (int k = 0; k < S; ++k) {
            // The shift floors, so the split also holds for negative samples: -3 gives h = -2 and
            // a low bit of 1.
            h[k] = int32_t(in[k]) >> 1;
            l[k] = -(int32_t(in[k]) & 1);  // all ones when the low bit is set
        }
        for (int q = 0; q < S; ++q) {
            if (q == E) continue;
            int32_t high = 0, low = 0;
            for (int k = 0; k < S; ++k)
                if (k != E) {
                    high += e.m[q][k] * h[k];
                    // The mask selects the entry or 0, which replaces a multiplication by the low
                    // bit.
                    low += e.m[q][k] & l[k];
                }
            // Halving the samples has already used one of the shifts, so shift - 1 remain; with
            // shift 0 the count would be negative, which is undefined.
            out[q] = T(ClipTo((high + ((low + e.half) >> 1)) >> (e.shift - 1), e.low, e.high));
        }
    }
};

// Multiplies by scale instead of shifting, so e.shift goes unread. The clip has to precede the
// conversion to int32_t, whose range an unclipped value may exceed.
struct Double {
    Entries<double> e;
    double scale = 1;  // 2^-shift
    template <int S, int E, class T>
    void Apply(const T* in, T* out) const {
        for (int q = 0; q < S; ++q) {
            if (q == E) continue;
            double acc = 0;
            for (int k = 0; k < S; ++k)
                if (k != E) acc += e.m[q][k] * double(in[k]);
            // (acc + half) / 2^shift is exact; clipped to [low, high] with
            // low >= 0, its truncation is the floor.
            out[q] = T(int32_t(ClipTo((acc + e.half) * scale, e.low, e.high)));
        }
    }
};

// A row sum is at most 3 * 2^31 * 2^16, under 2^49, and half is at most 2^61 because
// ApplyMatrixImage refuses shifts above 62, so the total fits in 64 bits.
struct Wide {
    Entries<int64_t> e;
    template <int S, int E, class T>
    void Apply(const T* in, T* out) const {
        for (int q = 0; q < S; ++q) {
            if (q == E) continue;
            int64_t acc = 0;
            for (int k = 0; k < S; ++k)
                if (k != E) acc += e.m[q][k] * int64_t(in[k]);
            out[q] = T(ClipTo((acc + e.half) >> e.shift, e.low, e.high));
        }
    }
};

// Interleaved pixels of S samples. The arithmetic is copied into a local so
// that the stores cannot be taken to change it.
template <class T, class A, int S, int E>
VYR_LOOP_BODY void PixelsBody(const T* s, T* d, std::size_t n, const A& arith, bool copyExtra) {
    const A a = arith;
    for (std::size_t i = 0; i < n; ++i) {
        T in[S], out[S];
        // The whole pixel is read before any store: in place, the first output would otherwise
        // overwrite an input of the next ones.
        for (int k = 0; k < S; ++k) in[k] = s[i * S + k];
        a.template Apply<S, E>(in, out);
        for (int q = 0; q < S; ++q)
            if (q != E) d[i * S + q] = out[q];
        // In place the extra sample is already where it belongs, so only the disjoint form copies
        // it.
        if constexpr (E >= 0)
            if (copyExtra) d[i * S + E] = in[E];
    }
}

// Source and destination must not overlap, as __restrict promises the compiler; identical rows go
// to PixelsInPlace.
template <class T, class A, int S, int E>
void Pixels(const T* __restrict s, T* __restrict d, std::size_t n, const A& a) {
    PixelsBody<T, A, S, E>(s, d, n, a, true);
}
template <class T, class A, int S, int E>
void PixelsInPlace(T* p, std::size_t n, const A& a) {
    PixelsBody<T, A, S, E>(p, p, n, a, false);
}

// Three planes.
template <class T, class A>
VYR_LOOP_BODY void PlanesBody(const T* r, const T* g, const T* b, T* dr, T* dg, T* db, std::size_t n, const A& arith) {
    const A a = arith;
    for (std::size_t i = 0; i < n; ++i) {
        // All three samples are loaded before the first store, since dr, dg and db may be r, g and
        // b themselves.
        const T in[3] = {r[i], g[i], b[i]};
        T out[3];
        a.template Apply<3, -1>(in, out);
        dr[i] = out[0];
        dg[i] = out[1];
        db[i] = out[2];
    }
}

template <class T, class A>
void Planes(const T* __restrict r, const T* __restrict g, const T* __restrict b, T* __restrict dr,
            T* __restrict dg, T* __restrict db, std::size_t n, const A& a) {
    PlanesBody(r, g, b, dr, dg, db, n, a);
}
template <class T, class A>
void PlanesInPlace(T* r, T* g, T* b, std::size_t n, const A& a) {
    PlanesBody(r, g, b, r, g, b, n, a);
}

template <class T, class A, int S, int E>
void InterleavedRows(const ImagePlanes& s, const ImagePlanes& d, const A& a, bool inPlace) {
    for (int y = 0; y < s.height; ++y) {
        if (inPlace) PixelsInPlace<T, A, S, E>(RowOf<T>(d.plane[0], d.rowBytes, y), std::size_t(s.width), a);
        else Pixels<T, A, S, E>(RowOf<const T>(s.plane[0], s.rowBytes, y), RowOf<T>(d.plane[0], d.rowBytes, y),
                                std::size_t(s.width), a);
    }
}

// Takes the arithmetic by value and completes it with the matrix entries, whose places depend on
// the pixel layout. The layout of s serves d as well, because DescribePair has required them to
// match.
template <class T, class A>
void Run(const ImagePlanes& s, const ImagePlanes& d, A a, const int (*matrix)[3]) {
    const bool inPlace = SamePixels(s, d);
    if (s.planar) {
        for (int q = 0; q < 3; ++q)
            for (int k = 0; k < 3; ++k) a.e.m[q][k] = matrix[q][k];
        for (int y = 0; y < s.height; ++y) {
            T* dr = RowOf<T>(d.plane[0], d.rowBytes, y);
            T* dg = RowOf<T>(d.plane[1], d.rowBytes, y);
            T* db = RowOf<T>(d.plane[2], d.rowBytes, y);
            if (inPlace) PlanesInPlace(dr, dg, db, std::size_t(s.width), a);
            else Planes(RowOf<const T>(s.plane[0], s.rowBytes, y), RowOf<const T>(s.plane[1], s.rowBytes, y),
                        RowOf<const T>(s.plane[2], s.rowBytes, y), dr, dg, db, std::size_t(s.width), a);
        }
        CopyExtraPlane(s, d);
        return;
    }
    const VYRInterleavedLayout& l = s.layout;
    const int position[3] = {l.red, l.green, l.blue};
    // Moves both row and column to sample positions. With blue, green, red in positions 0, 1, 2,
    // matrix[0][2] (blue's share of red) lands in m[2][0].
    for (int q = 0; q < 3; ++q)
        for (int k = 0; k < 3; ++k) a.e.m[position[q]][position[k]] = matrix[q][k];
    if (l.samples == 3) return InterleavedRows<T, A, 3, -1>(s, d, a, inPlace);
    // Turns the run-time extra position into a template argument, so the tests against E in the
    // pixel loops are settled at compile time.
    switch (l.extra) {
        case 0: return InterleavedRows<T, A, 4, 0>(s, d, a, inPlace);
        case 1: return InterleavedRows<T, A, 4, 1>(s, d, a, inPlace);
        case 2: return InterleavedRows<T, A, 4, 2>(s, d, a, inPlace);
        default: return InterleavedRows<T, A, 4, 3>(s, d, a, inPlace);
    }
}

// Sets everything except the matrix entries, which Run fills in, and Double's scale. Half is
// computed in 64 bits because shifts up to 62 reach this point; the 32-bit kinds are chosen only
// for shifts whose half fits.
template <class A, class Acc>
A Arithmetic(unsigned int shift, int low, int high) {
    A a;
    a.e.half = shift ? Acc(int64_t(1) << (shift - 1)) : Acc(0);
    a.e.shift = int(shift);
    a.e.low = Acc(low);
    a.e.high = Acc(high);
    return a;
}

// Trusts sums to suit this matrix and shift, as the loops do not check again. For signed 16-bit
// images negative samples enter the sums with their sign, while results are clipped to 0 or more.
void Matrix(const ImagePlanes& s, const ImagePlanes& d, const int (*matrix)[3], unsigned int shift, int low, int high,
            MatrixSums sums) {
    WithSampleType(s.size, [&](auto sample) {
        using T = decltype(sample);
        switch (sums) {
            case MatrixSums::kNarrow: Run<T>(s, d, Arithmetic<Narrow, int32_t>(shift, low, high), matrix); break;
            case MatrixSums::kHalved: Run<T>(s, d, Arithmetic<Halved, int32_t>(shift, low, high), matrix); break;
            case MatrixSums::kDouble: {
                Double a = Arithmetic<Double, double>(shift, low, high);
                // A power of two is exact in a double, so scaling adds no rounding error.
                a.scale = std::ldexp(1.0, -int(shift));
                Run<T>(s, d, a, matrix);
                break;
            }
            case MatrixSums::kWide: Run<T>(s, d, Arithmetic<Wide, int64_t>(shift, low, high), matrix); break;
        }
    });
}

}  // namespace matrix
}  // namespace
}  // namespace vyr_internal::imagetools
