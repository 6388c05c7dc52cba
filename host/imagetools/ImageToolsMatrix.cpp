// ApplyMatrixImage: a 3x3 integer matrix over the colour components, divided
// by 2^shift with rounding (floor of (sum + 2^(shift-1)) / 2^shift).
//
// The sums are exact whatever the entries. Four ways of computing them, the
// cheapest that cannot overflow is taken once per call:
// - Narrow: 32-bit sums, when no row can reach 2^31.
// - Halved: 15-bit entries with 16-bit samples can exceed 32 bits. Each
//   sample is split as v = 2h + l (l is its low bit); the sums of m*h and of
//   m*l stay within 32 bits and recombine exactly:
//   floor((2H + L + half) / 2^shift) = floor((H + floor((L + half) / 2)) / 2^(shift-1)).
// - Double: sums below 2^53 are exact in a double.
// - Wide: 64-bit integers, for the few cases left (huge entries and shifts).
#include <algorithm>
#include <limits>

#include "host/imagetools/ImageTools.h"
#include "host/imagetools/ImageToolsLoops.h"

using namespace vyr_internal;

using namespace vyr_internal::imagetools;

bool ApplyMatrixImage(const ImageTools* /*tools*/, const VYRImage* src, VYRImage* dst, const int (*matrix)[3],
                      unsigned int shift) {
    ImagePlanes s, d;
    int low, high;
    if (!matrix || shift > 62 || !DescribePair(src, dst, &s, &d) || s.gray || !SampleRange(s.size, &low, &high))
        return false;
    if (s.Empty()) return true;

    // Bounds of the sums: `worst` is the largest row sum of |entries|,
    // `largest` the largest |sample|.
    int64_t worst = 0;
    for (int q = 0; q < 3; ++q) {
        int64_t row = 0;
        for (int k = 0; k < 3; ++k) row += Magnitude(matrix[q][k]);
        worst = std::max(worst, row);
    }
    const int64_t largest = s.size == PixelSize_16S ? 32768 : high;
    const int64_t half = shift ? int64_t(1) << (shift - 1) : 0;
    const int64_t limit = std::numeric_limits<int32_t>::max();
    const bool narrow = shift <= 31 && worst * largest + half <= limit;
    const bool halved = shift >= 1 && shift <= 30 && worst + half <= limit &&
                        worst * ((largest + 1) / 2) + (worst + half) / 2 + 1 <= limit;
    const bool exact = worst * largest + half < (int64_t(1) << 53);

    const MatrixSums sums = narrow ? MatrixSums::kNarrow
                            : halved ? MatrixSums::kHalved
                            : exact ? MatrixSums::kDouble
                                    : MatrixSums::kWide;
    Loops().matrix(s, d, matrix, shift, low, high, sums);
    return true;
}
