// The host's image-tools library: pixel primitives over VYRImage.
//
// Every tool works on 8-bit and 16-bit samples (PixelSize_8U 0..255,
// PixelSize_16U 0..65535, PixelSize_16S read as signed 16-bit values whose
// sample range is 0..32767), on interleaved images in the layouts of
// host/image/VYRPixelLayout.h and on planar ones (2 planes: gray and extra;
// 3: red, green, blue; 4: red, green, blue and extra), out of place or in place
// (source and destination the same image or the same buffers).
//
// Common rules:
// - Source and destination must have the same width and height and, except
//   for InterlacingImageToImage, the same pixel type; both need their buffers
//   (an empty image of width or height 0 needs none). A mismatch, an
//   unsupported pixel type or argument gives false and leaves the destination
//   untouched.
// - Results are clipped to the destination's sample range.
// - The extra component (the X of XRGB / XBGR, the fourth or second plane) is
//   copied unchanged by the arithmetic tools.
// - The ImageTools context is opaque; every tool accepts null.
#pragma once

#include "host/HostExport.h"
#include "host/image/VYRImage.h"

// Context handed through by the image operations. It carries no state today.
class ImageTools {};

// White balance. gains[0], gains[1], gains[2] are the red, green and blue
// gains in fixed point with n fractional bits (n from 0 to 31): each colour
// sample v becomes round(v * gain / 2^n), halves rounded up, clipped to the
// sample range (a negative gain gives 0). Gray images have no colour channels
// to balance: false. Null gains or n above 31: false.
VYR_HOST_API bool ScaleImage(const ImageTools* tools, const VYRImage* src, VYRImage* dst,
                             const int* gains, unsigned int n);

// Colour matrix. For every pixel, (r', g', b') = matrix x (r, g, b) divided by
// 2^shift with rounding (halves rounded up), accumulated in 64-bit integers
// where 32 bits could overflow, clipped to the sample range. Gray images:
// false. A null matrix or a shift above 62: false.
VYR_HOST_API bool ApplyMatrixImage(const ImageTools* tools, const VYRImage* src, VYRImage* dst,
                                   const int (*matrix)[3], unsigned int shift);

// Clips every colour sample to [low, high] (each bound first brought into the
// sample range). low > high: false.
VYR_HOST_API bool SaturateImage(const ImageTools* tools, const VYRImage* src, VYRImage* dst,
                                int low, int high);

// Tone curve. `lut` holds high - low + 1 signed 16-bit entries; each colour
// sample v is first clamped to [low, high], then replaced by lut[v - low]
// clipped to the sample range. The table is never read outside those entries.
// The bounds lie within [kLowestLutBound, kHighestLutBound], the values of a
// signed or unsigned 16-bit sample, so that a table is at most 98304 entries
// long. A null table, low > high or a bound outside that range: false.
constexpr int kLowestLutBound = -32768;
constexpr int kHighestLutBound = 65535;
VYR_HOST_API bool ApplyLUTImage(const ImageTools* tools, const VYRImage* src, VYRImage* dst,
                                const void* lut, int low, int high);

// Copies the source's pixels into the destination in the destination's own
// layout: planar to interleaved, interleaved to planar, between interleaved
// layouts, or the same layout. Both sides need the same sample byte size
// (8-bit with 8-bit; any 16-bit size with any other: the bits are copied) and
// both colour or both gray, or both CMYK (the only tool that takes CMYK: the
// others' arithmetic is RGB or gray, and they refuse it). A source extra component that the destination
// lacks is dropped; a destination extra component that the source lacks is
// left as it was. Source and destination may be the same image only when
// their layouts agree (nothing to do).
VYR_HOST_API bool InterlacingImageToImage(const VYRImage* src, VYRImage* dst);

// Makes `dst` an image of the source's size in `type` (SetGeometry, then
// Create) and copies the source's pixels into it as above. Owned pixels of a
// `dst` of another geometry are released first; a `dst` with attached
// buffers of another geometry, or `dst` == `src` with another pixel type, is
// refused (false, untouched). The pair is checked before `dst` is touched.
VYR_HOST_API bool InterlacingImageToImage(const VYRImage* src, VYRImage* dst,
                                          const VYRPixelType& type);
