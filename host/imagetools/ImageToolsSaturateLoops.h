// SaturateImage's pixel loops: colour samples clipped to [low, high], bounds
// already within the sample range. Part of every build of the loops
// (ImageToolsLoopsAll.h).
#pragma once

#include <limits>

#include "host/imagetools/ImageToolsSpans.h"

namespace vyr_internal::imagetools {
namespace {
namespace saturate {

template <class T>
struct Clip {
    T low, high;
    T operator()(T v) const { return ClipTo(v, low, high); }
};

// Four-sample pixels: every position has its own bounds (the extra one the
// whole storage range, so it passes unchanged).
template <class T>
struct ClipByPosition {
    T low[4], high[4];
    T operator()(T v, int k) const { return ClipTo(v, low[k], high[k]); }
};

template <class T>
void SaturateT(const ImagePlanes& s, const ImagePlanes& d, int low, int high) {
    const bool inPlace = SamePixels(s, d);
    const Clip<T> clip{T(low), T(high)};
    if (s.planar) {
        const int colours = s.gray ? 1 : 3;
        for (int c = 0; c < colours; ++c)
            for (int y = 0; y < s.height; ++y) {
                if (inPlace) MapSpanInPlace(RowOf<T>(d.plane[c], d.rowBytes, y), s.RowSamples(), clip);
                else MapSpan(RowOf<const T>(s.plane[c], s.rowBytes, y), RowOf<T>(d.plane[c], d.rowBytes, y), s.RowSamples(), clip);
            }
        CopyExtraPlane(s, d);
    } else if (!s.extra) {
        for (int y = 0; y < s.height; ++y) {
            if (inPlace) MapSpanInPlace(RowOf<T>(d.plane[0], d.rowBytes, y), s.RowSamples(), clip);
            else MapSpan(RowOf<const T>(s.plane[0], s.rowBytes, y), RowOf<T>(d.plane[0], d.rowBytes, y), s.RowSamples(), clip);
        }
    } else {
        ClipByPosition<T> byPosition;
        for (int k = 0; k < 4; ++k) {
            byPosition.low[k] = clip.low;
            byPosition.high[k] = clip.high;
        }
        byPosition.low[s.layout.extra] = std::numeric_limits<T>::min();
        byPosition.high[s.layout.extra] = std::numeric_limits<T>::max();
        for (int y = 0; y < s.height; ++y) {
            if (inPlace) MapPixelsInPlace<4>(RowOf<T>(d.plane[0], d.rowBytes, y), std::size_t(s.width), byPosition);
            else MapPixels<4>(RowOf<const T>(s.plane[0], s.rowBytes, y), RowOf<T>(d.plane[0], d.rowBytes, y), std::size_t(s.width), byPosition);
        }
    }
}

void Saturate(const ImagePlanes& s, const ImagePlanes& d, int low, int high) {
    WithSampleType(s.size, [&](auto sample) { SaturateT<decltype(sample)>(s, d, low, high); });
}

}  // namespace saturate
}  // namespace
}  // namespace vyr_internal::imagetools
