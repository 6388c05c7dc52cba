// The span loops the tools' pixel loops build on. Included only by the
// builds of the loops (ImageToolsLoopsAll.h), whose code is all of internal
// linkage: every build gets its own instances, and none can stand in for
// another's at link time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/imagetools/ImageToolsPlanes.h"

namespace vyr_internal {

// A loop body shared by the disjoint and the in-place form of a loop: inlined
// into each, so that the disjoint one keeps its no-alias promise.
#if defined(__GNUC__)
#define VYR_LOOP_BODY inline __attribute__((always_inline))
#else
#define VYR_LOOP_BODY inline
#endif

namespace imagetools {
namespace {

// v clipped to [low, high], written so that the vectoriser sees a max and a
// min (a nested select converted afterwards compiles to blends).
template <class A>
inline A ClipTo(A v, A low, A high) {
    const A t = v < low ? low : v;
    return t > high ? high : t;
}

// Row y of a stream or buffer that starts at `base`.
template <class T>
inline T* RowOf(unsigned char* base, std::ptrdiff_t rowBytes, int y) {
    return reinterpret_cast<T*>(base + rowBytes * std::ptrdiff_t(y));
}
template <class T>
inline const T* RowOf(const unsigned char* base, std::ptrdiff_t rowBytes, int y) {
    return reinterpret_cast<const T*>(base + rowBytes * std::ptrdiff_t(y));
}

// Loops over a span of samples with an operation per sample. The two-pointer
// form takes disjoint spans, the one-pointer form works in place; both keep
// the loop free of aliasing doubts so the compiler can vectorise it.
template <class T, class Op>
void MapSpan(const T* __restrict s, T* __restrict d, std::size_t n, Op op) {
    for (std::size_t i = 0; i < n; ++i) d[i] = op(s[i]);
}
template <class T, class Op>
void MapSpanInPlace(T* p, std::size_t n, Op op) {
    for (std::size_t i = 0; i < n; ++i) p[i] = op(p[i]);
}

// The same over whole pixels of P samples, with an operation that also takes
// the sample's position in the pixel (a compile-time constant once unrolled).
template <int P, class T, class Op>
void MapPixels(const T* __restrict s, T* __restrict d, std::size_t pixels, Op op) {
    for (std::size_t i = 0; i < pixels; ++i)
        for (int k = 0; k < P; ++k) d[i * P + k] = op(s[i * P + k], k);
}
template <int P, class T, class Op>
void MapPixelsInPlace(T* p, std::size_t pixels, Op op) {
    for (std::size_t i = 0; i < pixels; ++i)
        for (int k = 0; k < P; ++k) p[i * P + k] = op(p[i * P + k], k);
}

// Calls fn with a value of the sample type of a size the arithmetic tools
// know (uint8_t, uint16_t, int16_t); false for other sizes.
template <class Fn>
inline bool WithSampleType(VYRPixelSize size, Fn&& fn) {
    switch (size) {
        case PixelSize_8U: fn(uint8_t()); return true;
        case PixelSize_16U: fn(uint16_t()); return true;
        case PixelSize_16S: fn(int16_t()); return true;
        default: return false;
    }
}

}  // namespace
}  // namespace imagetools

}  // namespace vyr_internal
