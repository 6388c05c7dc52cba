// A numpy array's pixels as the conversions see them: rows of pixels of a
// few samples each, every step in bytes and of any sign, so that views,
// slices, reversed axes and Fortran-ordered arrays are read where they lie.
#pragma once

#include <cstddef>

namespace vyr_python {

struct PixelGrid {
    unsigned char* data = nullptr;  // the first sample of the first pixel
    int height = 0, width = 0;
    int channels = 0;               // samples per pixel: 1 to 4
    int sampleBytes = 1;            // 1 (uint8) or 2 (uint16, native byte order)
    std::ptrdiff_t rowStep = 0, columnStep = 0, channelStep = 0;

    unsigned char* Pixel(int y, int x) const {
        return data + std::ptrdiff_t(y) * rowStep + std::ptrdiff_t(x) * columnStep;
    }
};

}  // namespace vyr_python
