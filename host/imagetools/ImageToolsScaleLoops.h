// ScaleImage's pixel loops: white-balance gains in fixed point, one per
// colour component. Part of every build of the loops (ImageToolsLoopsAll.h).
#pragma once

#include <limits>

#include "host/imagetools/ImageToolsSpans.h"

namespace vyr_internal::imagetools {
namespace {
namespace scale {

// v * gain / 2^n rounded, clipped; Acc is int32_t when no product can
// overflow it, else int64_t. Per position of an interleaved pixel (P of
// them); a planar plane is P = 1.
template <class T, class Acc, int P>
struct ScaleByPosition {
    Acc gain[P];
    Acc low[P], high[P];
    Acc half;
    int n;
    T operator()(T v, int k) const {
        const Acc t = (Acc(v) * gain[k] + half) >> n;
        return T(ClipTo(t, low[k], high[k]));
    }
    T operator()(T v) const { return (*this)(v, 0); }
};

template <class T, class Acc, int P>
void ScaleRows(const ImagePlanes& s, const ImagePlanes& d, unsigned char* srcBase, unsigned char* dstBase,
               const ScaleByPosition<T, Acc, P>& op) {
    const bool inPlace = srcBase == dstBase && (s.height <= 1 || s.rowBytes == d.rowBytes);
    const std::size_t pixels = std::size_t(s.width);
    for (int y = 0; y < s.height; ++y) {
        if (inPlace) MapPixelsInPlace<P>(RowOf<T>(dstBase, d.rowBytes, y), pixels, op);
        else MapPixels<P>(RowOf<const T>(srcBase, s.rowBytes, y), RowOf<T>(dstBase, d.rowBytes, y), pixels, op);
    }
}

template <class T, class Acc>
void ScaleT(const ImagePlanes& s, const ImagePlanes& d, const int* gains, unsigned int n, int rangeLow, int rangeHigh) {
    const Acc half = n ? Acc(1) << (n - 1) : 0;
    if (s.planar) {
        for (int c = 0; c < 3; ++c) {
            ScaleByPosition<T, Acc, 1> op{{Acc(gains[c])}, {Acc(rangeLow)}, {Acc(rangeHigh)}, half, int(n)};
            ScaleRows<T, Acc, 1>(s, d, s.plane[c], d.plane[c], op);
        }
        CopyExtraPlane(s, d);
        return;
    }
    const VYRInterleavedLayout& l = s.layout;
    auto fill = [&](auto& op) {
        op.gain[l.red] = gains[0];
        op.gain[l.green] = gains[1];
        op.gain[l.blue] = gains[2];
        op.low[l.red] = op.low[l.green] = op.low[l.blue] = rangeLow;
        op.high[l.red] = op.high[l.green] = op.high[l.blue] = rangeHigh;
        if (l.extra >= 0) {  // scaled by one, unclipped: copied
            op.gain[l.extra] = Acc(1) << n;
            op.low[l.extra] = std::numeric_limits<T>::min();
            op.high[l.extra] = std::numeric_limits<T>::max();
        }
        op.half = half;
        op.n = int(n);
    };
    if (l.samples == 3) {
        ScaleByPosition<T, Acc, 3> op;
        fill(op);
        ScaleRows<T, Acc, 3>(s, d, s.plane[0], d.plane[0], op);
    } else {
        ScaleByPosition<T, Acc, 4> op;
        fill(op);
        ScaleRows<T, Acc, 4>(s, d, s.plane[0], d.plane[0], op);
    }
}

void Scale(const ImagePlanes& s, const ImagePlanes& d, const int* gains, unsigned int n, int rangeLow, int rangeHigh,
           bool narrow) {
    WithSampleType(s.size, [&](auto sample) {
        using T = decltype(sample);
        if (narrow) ScaleT<T, int32_t>(s, d, gains, n, rangeLow, rangeHigh);
        else ScaleT<T, int64_t>(s, d, gains, n, rangeLow, rangeHigh);
    });
}

}  // namespace scale
}  // namespace
}  // namespace vyr_internal::imagetools
