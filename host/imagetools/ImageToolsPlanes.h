// Internal to the image tools: an image seen as sample streams (one per colour
// role) and the checks every tool shares. The pixel loops that work on it are
// in ImageToolsLoops.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/image/VYRImage.h"
#include "host/image/VYRPixelLayout.h"

namespace vyr_internal::imagetools {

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
    bool cmyk = false;     // PixelFormat_CMYK: C, M, Y, K in the four streams;
                           // only the sample moves take it (no colour arithmetic)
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
// than one or two bytes, missing buffers, a row of more bytes than a row
// byte size holds (INT32_MAX) or a row stride too small for a row (an image
// of one row may have any stride).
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
// of one pixel type. The colour arithmetic of those tools is RGB or gray:
// CMYK is refused.
inline bool DescribePair(const VYRImage* src, const VYRImage* dst, ImagePlanes* s, ImagePlanes* d) {
    return DescribeImage(src, s) && DescribeImage(dst, d) && !s->cmyk && !d->cmyk && SameSize(*s, *d) &&
           SameLayout(*s, *d);
}

// |v| without overflow.
inline int64_t Magnitude(int v) { return v < 0 ? -int64_t(v) : int64_t(v); }

// Copies the extra plane of a planar image, row by row (nothing when in place
// or when there is none).
void CopyExtraPlane(const ImagePlanes& s, const ImagePlanes& d);

}  // namespace vyr_internal::imagetools
