// A matrix followed by the clip, for integer and float matrices.
#include "imageops/ImageToolsCalls.h"
#include "imageops/VYRImageOps.h"

using namespace vyr_internal;

// The clip runs in place on the matrix stage's output, so when it fails `dst` may already have
// been written.
bool ApplyMatrix2Image(const ImageTools* tools, const VYRImage* src, VYRImage* dst, const int matrix[3][3],
                       int shift, short low, short high) {
    if (!matrix) return false;
    const ImageToolsCalls& calls = GetImageToolsCalls();
    if (!calls.applyMatrix(tools, src, dst, matrix, static_cast<unsigned int>(shift))) return false;
    return calls.saturate(tools, dst, dst, int(low), int(high));
}

bool ApplyMatrix2Image(const ImageTools* tools, const VYRImage* src, VYRImage* dst, const float matrix[3][3],
                       short low, short high, int bits) {
    if (!matrix) return false;
    int fixed[3][3];
    int shift;
    // All nine entries share one shift, each becoming value * 2^shift, truncated. With bits 15 and
    // entries from 0 to 1.0 the shift is 15 and 1.0 becomes 32768. The shift stays within 0 to 30,
    // so the cast below keeps its value.
    TransformFloatArrayToFixedArray(9, &matrix[0][0], &fixed[0][0], &shift, bits);
    const ImageToolsCalls& calls = GetImageToolsCalls();
    if (!calls.applyMatrix(tools, src, dst, fixed, static_cast<unsigned int>(shift))) return false;
    return calls.saturate(tools, dst, dst, int(low), int(high));
}
