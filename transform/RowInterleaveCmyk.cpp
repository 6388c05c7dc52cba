// Four-plane CMYK rows to and from interleaved C,M,Y,K pixels.
#include <cstddef>
#include <cstring>

#include "transform/RowInterleave.h"
#include "transform/SampleCopy.h"

namespace vyr_internal {

// Pixel i takes bytes 4 * i to 4 * i + 3 of cmyk, so pixel 2 fills bytes 8 to 11. Each plane must
// hold width samples, and a width of 0 or less writes nothing.
void InterleaveCmyk8(const uint8_t* const planes[4], uint8_t* cmyk, int width) {
    const uint8_t* c = planes[0];
    const uint8_t* m = planes[1];
    const uint8_t* y = planes[2];
    const uint8_t* k = planes[3];
    for (int i = 0; i < width; ++i) {
        cmyk[4 * i + 0] = c[i];
        cmyk[4 * i + 1] = m[i];
        cmyk[4 * i + 2] = y[i];
        cmyk[4 * i + 3] = k[i];
    }
}

void DeinterleaveCmyk8(const uint8_t* cmyk, uint8_t* const planes[4], int width) {
    uint8_t* c = planes[0];
    uint8_t* m = planes[1];
    uint8_t* y = planes[2];
    uint8_t* k = planes[3];
    for (int i = 0; i < width; ++i) {
        c[i] = cmyk[4 * i + 0];
        m[i] = cmyk[4 * i + 1];
        y[i] = cmyk[4 * i + 2];
        k[i] = cmyk[4 * i + 3];
    }
}

// Works through one plane at a time, filling every fourth sample of the row, so the output is
// complete only after the last pass.
void InterleaveCmyk16(const uint8_t* const planes[4], void* cmyk, int width, bool fifteen) {
    unsigned char* out = static_cast<unsigned char*>(cmyk);
    for (int p = 0; p < 4; ++p) {
        const unsigned char* in = planes[p];
        for (int i = 0; i < width; ++i) {
            uint16_t v = Load16(in + 2 * std::size_t(i));
            // The cast makes 0x8000 and above negative, which widens to 0.
            if (fifteen) v = Widen15To16(int16_t(v));
            // Sample p of pixel i: for i = 2 and p = 3 the byte offset is 2 * (8 + 3) = 22. The
            // index becomes std::size_t before it is multiplied, so the product is not formed in
            // int.
            Store16(out + 2 * (4 * std::size_t(i) + std::size_t(p)), v);
        }
    }
}

void DeinterleaveCmyk16(const void* cmyk, uint8_t* const planes[4], int width, bool fifteen) {
    const unsigned char* in = static_cast<const unsigned char*>(cmyk);
    for (int p = 0; p < 4; ++p) {
        unsigned char* out = planes[p];
        for (int i = 0; i < width; ++i) {
            uint16_t v = Load16(in + 2 * (4 * std::size_t(i) + std::size_t(p)));
            // Gives back what the widening took in: 16384 went in as 32769, and 32769 >> 1 is
            // 16384 again.
            if (fifteen) v = Narrow16To15(v);
            Store16(out + 2 * std::size_t(i), v);
        }
    }
}

}  // namespace vyr_internal
