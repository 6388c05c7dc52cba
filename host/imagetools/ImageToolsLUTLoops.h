// ApplyLUTImage's pixel loops: the tone curve looked up sample by sample, or
// spread over every sample value first (see ImageToolsLUT.cpp). Part of
// every build of the loops (ImageToolsLoopsAll.h).
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "host/imagetools/ImageToolsSpans.h"
#include "host/utils/NativeAllocator.h"

namespace vyr_internal::imagetools {
namespace {
namespace lut {

// One load per sample from a table that Spread has filled. The sample is made unsigned for the
// index, so a signed 16-bit -1 reads entry 65535; Spread stores with the same conversion, and the
// two must stay matched.
template <class T>
struct Lookup {
    using U = std::make_unsigned_t<T>;
    const T* table;  // indexed by the sample's bits
    T operator()(T v) const { return table[U(v)]; }
    T operator()(T v, int) const { return (*this)(v); }
};

// Works out for one sample what Spread would store for it, so both routes give the same pixels.
template <class T>
struct Direct {
    const int16_t* lut;
    int low, high, rangeLow, rangeHigh;
    T operator()(T v) const {
        // Clamping first keeps the index between 0 and high - low: with low 100 and high 300, a
        // sample of 40 reads entry 0 and one of 500 reads entry 200. The result is then clipped to
        // the sample range.
        const int c = ClipTo(int(v), low, high);
        return T(ClipTo(int(lut[int64_t(c) - int64_t(low)]), rangeLow, rangeHigh));
    }
    T operator()(T v, int) const { return (*this)(v); }
};

// Four-sample pixels, position E passed through.
template <class Op, int E>
struct LookupBut {
    // The position k within the pixel decides: the sample at E is returned unchanged and the
    // others go through the curve.
    Op lookup;
    template <class T>
    T operator()(T v, int k) const { return k == E ? v : lookup(v); }
};

template <class T>
void Spread(T* table, const int16_t* lut, int low, int high, int rangeLow, int rangeHigh) {
    using U = std::make_unsigned_t<T>;
    const int first = std::numeric_limits<T>::min(), last = std::numeric_limits<T>::max();
    // The counter is an int because a T could not go past its own maximum, and the loop would not
    // end.
    for (int v = first; v <= last; ++v) {
        const int c = ClipTo(v, low, high);
        const int e = lut[int64_t(c) - int64_t(low)];
        table[U(T(v))] = T(ClipTo(e, rangeLow, rangeHigh));
    }
}

template <class T, class Op>
void Rows(const ImagePlanes& s, const ImagePlanes& d, unsigned char* srcBase, unsigned char* dstBase,
          std::size_t samples, const Op& op) {
    // Working in place needs the same row step as well as the same start, unless there is at most
    // one row; otherwise the rows would not line up.
    const bool inPlace = srcBase == dstBase && (s.height <= 1 || s.rowBytes == d.rowBytes);
    for (int y = 0; y < s.height; ++y) {
        if (inPlace) MapSpanInPlace(RowOf<T>(dstBase, d.rowBytes, y), samples, op);
        else MapSpan(RowOf<const T>(srcBase, s.rowBytes, y), RowOf<T>(dstBase, d.rowBytes, y), samples, op);
    }
}

template <class T, int E, class Op>
void PixelRows(const ImagePlanes& s, const ImagePlanes& d, const Op& lookup) {
    const LookupBut<Op, E> op{lookup};
    const bool inPlace = SamePixels(s, d);
    for (int y = 0; y < s.height; ++y) {
        if (inPlace) MapPixelsInPlace<4>(RowOf<T>(d.plane[0], d.rowBytes, y), std::size_t(s.width), op);
        else MapPixels<4>(RowOf<const T>(s.plane[0], s.rowBytes, y), RowOf<T>(d.plane[0], d.rowBytes, y),
                          std::size_t(s.width), op);
    }
}

template <class T, class Op>
void ApplyT(const ImagePlanes& s, const ImagePlanes& d, const Op& lookup) {
    // Planes are mapped one at a time, with the extra plane copied past the curve. Interleaved
    // pixels without an extra sample are all colour, so each row runs as one flat span; with an
    // extra, its position picks the loop that passes it through.
    if (s.planar) {
        const int colours = s.gray ? 1 : 3;
        for (int c = 0; c < colours; ++c) Rows<T>(s, d, s.plane[c], d.plane[c], s.RowSamples(), lookup);
        CopyExtraPlane(s, d);
    } else if (!s.extra) {
        Rows<T>(s, d, s.plane[0], d.plane[0], s.RowSamples(), lookup);
    } else {
        switch (s.layout.extra) {
            case 0: PixelRows<T, 0>(s, d, lookup); break;
            case 1: PixelRows<T, 1>(s, d, lookup); break;
            case 2: PixelRows<T, 2>(s, d, lookup); break;
            default: PixelRows<T, 3>(s, d, lookup); break;
        }
    }
}

bool Lut(const ImagePlanes& s, const ImagePlanes& d, const int16_t* entries, int low, int high, int rangeLow,
         int rangeHigh) {
    bool ok = true;
    WithSampleType(s.size, [&](auto sample) {
        using T = decltype(sample);
        constexpr std::size_t kValues = std::size_t(1) << (8 * sizeof(T));
        // Counts colour samples only, to weigh the pixels against the cost of filling the table.
        // For 16-bit RGB, 200 x 100 gives 60000, below 65536, and is looked up directly; 200 x 110
        // gives 66000 and uses the table.
        const std::size_t samples = std::size_t(s.width) * std::size_t(s.height) * (s.gray ? 1 : 3);
        if constexpr (sizeof(T) == 1) {
            T table[kValues];
            Spread(table, entries, low, high, rangeLow, rangeHigh);
            ApplyT<T>(s, d, Lookup<T>{table});
        } else if (samples < kValues) {
            ApplyT<T>(s, d, Direct<T>{entries, low, high, rangeLow, rangeHigh});
        } else {
            // The 16-bit table takes 65536 * 2 = 131072 bytes, so it comes from the allocator,
            // while the 256 bytes for 8-bit samples fit on the stack.
            T* table = static_cast<T*>(vyrAllocate(kValues * sizeof(T)));
            if (!table) {
                // The return leaves only the lambda, so the failure is carried out through ok. No
                // destination pixel has been written by then.
                ok = false;
                return;
            }
            Spread(table, entries, low, high, rangeLow, rangeHigh);
            ApplyT<T>(s, d, Lookup<T>{table});
            vyrFree(table);
        }
    });
    return ok;
}

}  // namespace lut
}  // namespace
}  // namespace vyr_internal::imagetools
