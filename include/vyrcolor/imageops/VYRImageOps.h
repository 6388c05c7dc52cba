// Colour operations on images: white-balance gains, a 16-bit tone curve, a
// 3x3 colour matrix followed by a clip, and the chain by which a profile given
// as matrices and a tone curve is applied. The pixel work is done by the
// host's image tools; these functions check their arguments, turn float
// matrices into fixed point and call the tools in a fixed order. They keep
// no state and may run on any number of threads at once.
//
// A matrix is 3x3, row by row. An integer matrix comes with a shift: the real
// matrix is the integer one divided by 2^shift. The bounds low and high clip
// every colour sample after a matrix and also delimit the tone curve, which
// holds high - low + 1 entries. Every stage after the first works in place on
// the destination; when a stage fails the chain stops with false and the
// destination holds what the stages before it wrote.
#pragma once

#include "VYRColorExport.h"
#include "host/image/VYRImage.h"
#include "host/imagetools/ImageTools.h"

// ScaleImage with the gains and n as given (see ImageTools.h for their meaning).
// Null gains: false.
VYR_COLOR_API bool ApplyWB2Image(const ImageTools* tools, const VYRImage* src, VYRImage* dst, int* gains, int n);

// The tone curve over [low, high]. Only images of 16-bit samples take it: a
// null table, a null source or a source of another bit count is false, before
// any pixel work.
VYR_COLOR_API bool ApplyProfileLut2Image(const ImageTools* tools, const VYRImage* src, VYRImage* dst, short low,
                                         short high, short* lut);

// Matrix, then clip of the destination to [low, high].
VYR_COLOR_API bool ApplyMatrix2Image(const ImageTools* tools, const VYRImage* src, VYRImage* dst,
                                     const int matrix[3][3], int shift, short low, short high);
// The same with a float matrix, turned into fixed point with entries within
// +-2^bits (TransformFloatArrayToFixedArray).
VYR_COLOR_API bool ApplyMatrix2Image(const ImageTools* tools, const VYRImage* src, VYRImage* dst,
                                     const float matrix[3][3], short low, short high, int bits);

// Matrix 1, clip, tone curve, and unless skipSecond matrix 2 and clip again.
// Every pointer must be given, matrix 2 even when it is skipped. The tone
// curve's 16-bit test is made on the destination.
VYR_COLOR_API bool ApplyProfile2Image(const ImageTools* tools, const VYRImage* src, VYRImage* dst,
                                      int matrix1[3][3], int shift1, short low, short high, short* lut,
                                      int matrix2[3][3], int shift2, bool skipSecond);
// Float matrix (fixed point within +-2^15), clip, tone curve.
VYR_COLOR_API bool ApplyProfile2Image(const ImageTools* tools, const VYRImage* src, VYRImage* dst,
                                      float matrix[3][3], short low, short high, short* lut);

// Turns count floats into integers with one common shift: the largest shift
// up to 30 for which every value times 2^shift stays within [-2^bits, 2^bits]
// (shift 0 when the values are already beyond), the values then scaled by
// 2^shift and truncated toward zero. A truncation beyond the int range
// saturates to INT_MIN or INT_MAX; NaN gives 0. A count below 1 writes shift 0
// and nothing else.
VYR_COLOR_API void TransformFloatArrayToFixedArray(int count, const float* values, int* fixed, int* shift, int bits);
