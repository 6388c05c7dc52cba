// A profile given as matrices and a tone curve: matrix, clip, tone curve, and
// for the integer form optionally a second matrix and clip. Every stage after
// the first works in place on the destination.
#include "imageops/ImageToolsCalls.h"
#include "imageops/VYRImageOps.h"

using namespace vyr_internal;

bool ApplyProfile2Image(const ImageTools* tools, const VYRImage* src, VYRImage* dst, int matrix1[3][3], int shift1,
                        short low, short high, short* lut, int matrix2[3][3], int shift2, bool skipSecond) {
    // Matrix 2 must be given even when it is to be skipped.
    if (!matrix1 || !lut || !matrix2) return false;
    const ImageToolsCalls& calls = GetImageToolsCalls();
    if (!calls.applyMatrix(tools, src, dst, matrix1, static_cast<unsigned int>(shift1))) return false;
    if (!calls.saturate(tools, dst, dst, int(low), int(high))) return false;
    if (!ApplyProfileLut2Image(tools, dst, dst, low, high, lut)) return false;
    if (skipSecond) return true;
    if (!calls.applyMatrix(tools, dst, dst, matrix2, static_cast<unsigned int>(shift2))) return false;
    return calls.saturate(tools, dst, dst, int(low), int(high));
}

bool ApplyProfile2Image(const ImageTools* tools, const VYRImage* src, VYRImage* dst, float matrix[3][3], short low,
                        short high, short* lut) {
    if (!matrix || !lut) return false;
    int fixed[3][3];
    int shift;
    TransformFloatArrayToFixedArray(9, &matrix[0][0], &fixed[0][0], &shift, 15);
    const ImageToolsCalls& calls = GetImageToolsCalls();
    if (!calls.applyMatrix(tools, src, dst, fixed, static_cast<unsigned int>(shift))) return false;
    if (!calls.saturate(tools, dst, dst, int(low), int(high))) return false;
    return ApplyProfileLut2Image(tools, dst, dst, low, high, lut);
}
