// The float-to-fixed-point conversion of matrices.
#include <climits>
#include <cmath>

#include "imageops/VYRImageOps.h"

namespace {

// Truncation toward zero that saturates instead of overflowing: with shift 0
// the values are not bounded by 2^bits and may lie beyond the int range.
int TruncateToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0) return INT_MAX;
    if (v <= -2147483648.0) return INT_MIN;
    return int(v);
}

}  // namespace

void TransformFloatArrayToFixedArray(int count, const float* values, int* fixed, int* shift, int bits) {
    if (!shift) return;
    *shift = 0;
    if (count < 1 || !values || !fixed) return;

    float max = values[0], min = values[0];
    for (int i = 1; i < count; ++i) {
        if (max < values[i]) max = values[i];
        if (values[i] < min) min = values[i];
    }

    const float negLimit = -std::ldexp(1.0f, bits);
    const float posLimit = std::ldexp(1.0f, bits);
    for (;;) {
        min = min * 2.0f;
        max = max * 2.0f;
        if (min < negLimit) break;
        if (posLimit < max) break;
        *shift = *shift + 1;
        if (*shift == 30) break;
    }

    // Scaling by a power of two is exact in double; only the truncation rounds.
    const double scale = std::ldexp(1.0, *shift);
    for (int i = 0; i < count; ++i) fixed[i] = TruncateToInt(double(values[i]) * scale);
}
