// ApplyMatrixImage: a 3x3 integer matrix over the colour components, divided
// by 2^shift with rounding.
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <limits>

#include "host/imagetools/ImageTools.h"
#include "host/imagetools/ImageToolsPlanes.h"

using namespace vyr_imagetools;

namespace {

// The matrix rearranged by sample position: out[q] = sum over k of m[q][k] *
// in[k], for the S positions of an interleaved pixel (a planar image is S = 1
// over three planes, positions = roles). Position E (the extra one, -1 for
// none) is neither read nor computed.
//
// Acc is int32_t when no sum can overflow it, else double, whose 53-bit
// mantissa holds every sum exactly (entries below 2^31 times samples below
// 2^16, three terms: under 2^49), and int64_t only when the rounding half
// itself would not fit in it.
template <class Acc>
struct PositionMatrix {
    Acc m[4][4] = {};
    Acc half = 0;
    int shift = 0;
    double scale = 1;  // 2^-shift, for the double sums
    Acc low = 0, high = 0;
};

template <class T, class Acc>
inline T Round(Acc acc, const PositionMatrix<Acc>& pm) {
    if constexpr (std::is_floating_point_v<Acc>) {
        // (acc + half) / 2^shift is exact; clipped to [low, high], low >= 0,
        // its truncation is the floor that the integer shift gives.
        const Acc t = (acc + pm.half) * pm.scale;
        return T(int32_t(t < pm.low ? pm.low : (t > pm.high ? pm.high : t)));
    } else {
        const Acc t = (acc + pm.half) >> pm.shift;
        return T(t < pm.low ? pm.low : (t > pm.high ? pm.high : t));
    }
}

template <class T, class Acc, int S, int E>
inline void PixelsBody(const T* s, T* d, std::size_t n, const PositionMatrix<Acc>& matrix, bool copyExtra) {
    const PositionMatrix<Acc> pm = matrix;  // a local copy: the stores cannot touch it
    for (std::size_t i = 0; i < n; ++i) {
        Acc in[S];
        for (int k = 0; k < S; ++k) in[k] = k == E ? 0 : Acc(s[i * S + k]);
        T out[S];
        for (int q = 0; q < S; ++q) {
            if (q == E) continue;
            Acc acc = 0;
            for (int k = 0; k < S; ++k)
                if (k != E) acc += pm.m[q][k] * in[k];
            out[q] = Round<T>(acc, pm);
        }
        for (int q = 0; q < S; ++q)
            if (q != E) d[i * S + q] = out[q];
        if constexpr (E >= 0)
            if (copyExtra) d[i * S + E] = s[i * S + E];
    }
}

template <class T, class Acc, int S, int E>
VYR_PIXEL_LOOP void Pixels(const T* __restrict s, T* __restrict d, std::size_t n, const PositionMatrix<Acc>& pm) {
    PixelsBody<T, Acc, S, E>(s, d, n, pm, true);
}
template <class T, class Acc, int S, int E>
VYR_PIXEL_LOOP void PixelsInPlace(T* p, std::size_t n, const PositionMatrix<Acc>& pm) {
    PixelsBody<T, Acc, S, E>(p, p, n, pm, false);
}

template <class T, class Acc>
inline void PlanesBody(const T* r, const T* g, const T* b, T* dr, T* dg, T* db, std::size_t n,
                       const PositionMatrix<Acc>& matrix) {
    const PositionMatrix<Acc> pm = matrix;  // a local copy: the stores cannot touch it
    for (std::size_t i = 0; i < n; ++i) {
        const Acc vr = r[i], vg = g[i], vb = b[i];
        const T o0 = Round<T>(pm.m[0][0] * vr + pm.m[0][1] * vg + pm.m[0][2] * vb, pm);
        const T o1 = Round<T>(pm.m[1][0] * vr + pm.m[1][1] * vg + pm.m[1][2] * vb, pm);
        const T o2 = Round<T>(pm.m[2][0] * vr + pm.m[2][1] * vg + pm.m[2][2] * vb, pm);
        dr[i] = o0;
        dg[i] = o1;
        db[i] = o2;
    }
}

template <class T, class Acc>
VYR_PIXEL_LOOP void Planes(const T* __restrict r, const T* __restrict g, const T* __restrict b, T* __restrict dr,
            T* __restrict dg, T* __restrict db, std::size_t n, const PositionMatrix<Acc>& pm) {
    PlanesBody(r, g, b, dr, dg, db, n, pm);
}
template <class T, class Acc>
VYR_PIXEL_LOOP void PlanesInPlace(T* r, T* g, T* b, std::size_t n, const PositionMatrix<Acc>& pm) {
    PlanesBody(r, g, b, r, g, b, n, pm);
}

template <class T, class Acc, int S, int E>
void InterleavedRows(const ImagePlanes& s, const ImagePlanes& d, const PositionMatrix<Acc>& pm, bool inPlace) {
    for (int y = 0; y < s.height; ++y) {
        if (inPlace) PixelsInPlace<T, Acc, S, E>(RowOf<T>(d.plane[0], d.rowBytes, y), std::size_t(s.width), pm);
        else Pixels<T, Acc, S, E>(RowOf<const T>(s.plane[0], s.rowBytes, y), RowOf<T>(d.plane[0], d.rowBytes, y),
                                  std::size_t(s.width), pm);
    }
}

template <class T, class Acc>
void MatrixT(const ImagePlanes& s, const ImagePlanes& d, const int (*matrix)[3], unsigned int shift, int low, int high) {
    const bool inPlace = SamePixels(s, d);
    PositionMatrix<Acc> pm;
    pm.half = shift ? Acc(int64_t(1) << (shift - 1)) : 0;
    pm.shift = int(shift);
    pm.scale = std::ldexp(1.0, -int(shift));
    pm.low = low;
    pm.high = high;
    if (s.planar) {
        for (int q = 0; q < 3; ++q)
            for (int k = 0; k < 3; ++k) pm.m[q][k] = matrix[q][k];
        for (int y = 0; y < s.height; ++y) {
            T* dr = RowOf<T>(d.plane[0], d.rowBytes, y);
            T* dg = RowOf<T>(d.plane[1], d.rowBytes, y);
            T* db = RowOf<T>(d.plane[2], d.rowBytes, y);
            if (inPlace) PlanesInPlace(dr, dg, db, std::size_t(s.width), pm);
            else Planes(RowOf<const T>(s.plane[0], s.rowBytes, y), RowOf<const T>(s.plane[1], s.rowBytes, y),
                        RowOf<const T>(s.plane[2], s.rowBytes, y), dr, dg, db, std::size_t(s.width), pm);
        }
        CopyExtraPlane(s, d);
        return;
    }
    const VYRInterleavedLayout& l = s.layout;
    const int position[3] = {l.red, l.green, l.blue};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) pm.m[position[a]][position[b]] = matrix[a][b];
    if (l.samples == 3) return InterleavedRows<T, Acc, 3, -1>(s, d, pm, inPlace);
    switch (l.extra) {
        case 0: return InterleavedRows<T, Acc, 4, 0>(s, d, pm, inPlace);
        case 1: return InterleavedRows<T, Acc, 4, 1>(s, d, pm, inPlace);
        case 2: return InterleavedRows<T, Acc, 4, 2>(s, d, pm, inPlace);
        default: return InterleavedRows<T, Acc, 4, 3>(s, d, pm, inPlace);
    }
}

}  // namespace

bool ApplyMatrixImage(const ImageTools* /*tools*/, const VYRImage* src, VYRImage* dst, const int (*matrix)[3],
                      unsigned int shift) {
    ImagePlanes s, d;
    int low, high;
    if (!matrix || shift > 62 || !DescribePair(src, dst, &s, &d) || s.gray || !SampleRange(s.size, &low, &high))
        return false;
    if (s.Empty()) return true;
    // 32-bit sums when no row can reach 2^31 (15-bit entries with 16-bit
    // samples already can), exact double sums below 2^53, 64-bit otherwise.
    const int64_t largest = s.size == PixelSize_16S ? 32768 : high;
    int64_t worst = 0;
    for (int q = 0; q < 3; ++q) {
        int64_t row = 0;
        for (int k = 0; k < 3; ++k) row += Magnitude(matrix[q][k]);
        worst = std::max(worst, row);
    }
    const int64_t bound = worst * largest + (shift ? int64_t(1) << (shift - 1) : 0);
    WithSampleType(s.size, [&](auto sample) {
        using T = decltype(sample);
        if (shift <= 31 && bound <= std::numeric_limits<int32_t>::max()) MatrixT<T, int32_t>(s, d, matrix, shift, low, high);
        else if (bound < (int64_t(1) << 53)) MatrixT<T, double>(s, d, matrix, shift, low, high);
        else MatrixT<T, int64_t>(s, d, matrix, shift, low, high);
    });
    return true;
}
