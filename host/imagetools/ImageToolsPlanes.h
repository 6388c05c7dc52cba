// Internal to the image tools: an image seen as sample streams (one per colour
// role), the checks every tool shares, and the span loops the tools build on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/image/VYRImage.h"
#include "host/image/VYRPixelLayout.h"

// The pixel loops are also built for AVX2 and chosen at load time on
// processors that have it (GCC's function multiversioning on x86-64 ELF);
// elsewhere they are built once for the target. ThreadSanitizer builds leave
// them out: the loader runs the clones' resolvers before the sanitizer's
// runtime is up, and the instrumented resolvers crash the process at load.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && \
    !defined(__SANITIZE_THREAD__)
#define VYR_PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define VYR_PIXEL_LOOP
#endif
// A loop body shared by the disjoint and the in-place form of a loop: inlined
// into each, so that the disjoint one keeps its no-alias promise.
#if defined(__GNUC__)
#define VYR_LOOP_BODY inline __attribute__((always_inline))
#else
#define VYR_LOOP_BODY inline
#endif

namespace vyr_imagetools {

enum Role { kRed = 0, kGreen = 1, kBlue = 2, kExtra = 3 };

// Where the samples of an image are. A stream is the sequence of one role's
// samples along a row: it starts at role[r] in row 0, one sample every
// `stride` samples, and the next row starts rowBytes further.
struct ImagePlanes {
    int width = 0;
    int height = 0;
    VYRPixelSize size = PixelSize_None;
    int sampleBytes = 0;
    bool planar = false;
    bool gray = false;     // one colour component (red, green and blue streams coincide)
    bool extra = false;    // has an extra component
    int stride = 1;        // samples from one pixel to the next within a stream
    std::ptrdiff_t rowBytes = 0;
    unsigned char* role[4] = {};  // kExtra null when there is none
    int planes = 0;               // buffers in use: 1 when interleaved
    unsigned char* plane[4] = {};
    VYRInterleavedLayout layout = {};  // interleaved only
    bool Empty() const { return width == 0 || height == 0; }
    // Samples of one row of one buffer (a whole interleaved row, or one plane's row).
    std::size_t RowSamples() const { return std::size_t(width) * std::size_t(planar ? 1 : stride); }
};

// Reads the layout of a pixel type (no size, no buffers). False for an
// unknown format, a plane count outside 1..4 or a sample size of other than
// one or two bytes.
bool DescribeType(const VYRPixelType& type, ImagePlanes* out);

// Reads an image's layout and buffers. False for a null image, a negative
// size, an unknown format, a plane count outside 1..4, a sample size of other
// than one or two bytes, missing buffers or a row stride too small for a row
// (an image of one row may have any stride).
bool DescribeImage(const VYRImage* image, ImagePlanes* out);

// Same width and height.
inline bool SameSize(const ImagePlanes& a, const ImagePlanes& b) {
    return a.width == b.width && a.height == b.height;
}

// The same arrangement of bytes: planes, sample bytes, and for interleaved
// images the layout.
bool SameMemoryLayout(const ImagePlanes& a, const ImagePlanes& b);

// Same pixel type as the tools see it: planes, sample size, and for
// interleaved images the format's layout.
bool SameLayout(const ImagePlanes& a, const ImagePlanes& b);

// Source and destination are the same pixels (same buffers and stride).
bool SamePixels(const ImagePlanes& a, const ImagePlanes& b);

// The sample range of the sizes the arithmetic tools know; false for others.
bool SampleRange(VYRPixelSize size, int* low, int* high);

// The describe-and-check step of the tools that need source and destination
// of one pixel type.
inline bool DescribePair(const VYRImage* src, const VYRImage* dst, ImagePlanes* s, ImagePlanes* d) {
    return DescribeImage(src, s) && DescribeImage(dst, d) && SameSize(*s, *d) && SameLayout(*s, *d);
}

// Row y of a stream or buffer that starts at `base`.
// v clipped to [low, high], written so that the vectoriser sees a max and a
// min (a nested select converted afterwards compiles to blends).
template <class A>
inline A ClipTo(A v, A low, A high) {
    const A t = v < low ? low : v;
    return t > high ? high : t;
}

// |v| without overflow.
inline int64_t Magnitude(int v) { return v < 0 ? -int64_t(v) : int64_t(v); }

template <class T>
inline T* RowOf(unsigned char* base, std::ptrdiff_t rowBytes, int y) {
    return reinterpret_cast<T*>(base + rowBytes * std::ptrdiff_t(y));
}
template <class T>
inline const T* RowOf(const unsigned char* base, std::ptrdiff_t rowBytes, int y) {
    return reinterpret_cast<const T*>(base + rowBytes * std::ptrdiff_t(y));
}

// Copies the extra plane of a planar image, row by row (nothing when in place
// or when there is none).
void CopyExtraPlane(const ImagePlanes& s, const ImagePlanes& d);

// Loops over a span of samples with an operation per sample. The two-pointer
// form takes disjoint spans, the one-pointer form works in place; both keep
// the loop free of aliasing doubts so the compiler can vectorise it.
template <class T, class Op>
VYR_PIXEL_LOOP void MapSpan(const T* __restrict s, T* __restrict d, std::size_t n, Op op) {
    for (std::size_t i = 0; i < n; ++i) d[i] = op(s[i]);
}
template <class T, class Op>
VYR_PIXEL_LOOP void MapSpanInPlace(T* p, std::size_t n, Op op) {
    for (std::size_t i = 0; i < n; ++i) p[i] = op(p[i]);
}

// The same over whole pixels of P samples, with an operation that also takes
// the sample's position in the pixel (a compile-time constant once unrolled).
template <int P, class T, class Op>
VYR_PIXEL_LOOP void MapPixels(const T* __restrict s, T* __restrict d, std::size_t pixels, Op op) {
    for (std::size_t i = 0; i < pixels; ++i)
        for (int k = 0; k < P; ++k) d[i * P + k] = op(s[i * P + k], k);
}
template <int P, class T, class Op>
VYR_PIXEL_LOOP void MapPixelsInPlace(T* p, std::size_t pixels, Op op) {
    for (std::size_t i = 0; i < pixels; ++i)
        for (int k = 0; k < P; ++k) p[i * P + k] = op(p[i * P + k], k);
}

// Calls fn.template operator()<T>() with the sample type of a size the
// arithmetic tools know (uint8_t, uint16_t, int16_t); false for other sizes.
template <class Fn>
inline bool WithSampleType(VYRPixelSize size, Fn&& fn) {
    switch (size) {
        case PixelSize_8U: fn(uint8_t()); return true;
        case PixelSize_16U: fn(uint16_t()); return true;
        case PixelSize_16S: fn(int16_t()); return true;
        default: return false;
    }
}

}  // namespace vyr_imagetools
