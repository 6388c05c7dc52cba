// PNG's five row filters as their filter bytes, and the Paeth predictor that
// the writer's filter and the reader's unfilter both compute.
#pragma once

#include <cstdlib>

namespace vyr_imagefile {
namespace png_filter {

enum : unsigned char { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// Of the byte to the left (a), above (b) and above-left (c), the one nearest
// to a + b - c, ties going to a, then b.
inline unsigned char Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return (unsigned char)a;
    return (unsigned char)(pb <= pc ? b : c);
}

}  // namespace png_filter
}  // namespace vyr_imagefile
