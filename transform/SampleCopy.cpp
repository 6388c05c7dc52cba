/*
 * Converts runs of 16-bit samples between the 15-bit and the full 16-bit scale, taking a length in
 * bytes and returning the destination, as memcpy does.
 */
#include "transform/SampleCopy.h"

#include <cstring>

#include "transform/VYRColorManagementTransformLCMS.h"

void* VYRColorManagementTransformLCMS::Copy15To16(void* destination, const void* source,
                                                  std::size_t bytes) {
    // An odd last byte is left out: 7 bytes make 3 samples.
    const std::size_t count = bytes / 2;
    const unsigned char* in = static_cast<const unsigned char*>(source);
    unsigned char* out = static_cast<unsigned char*>(destination);
    for (std::size_t i = 0; i < count; ++i) {
        int16_t v;
        // Each sample is read whole before its place is written, so both pointers may name the
        // same buffer, at any alignment.
        std::memcpy(&v, in + 2 * i, 2);
        const uint16_t w = Widen15To16(v);
        std::memcpy(out + 2 * i, &w, 2);
    }
    return destination;
}

void* VYRColorManagementTransformLCMS::Copy16To15(void* destination, const void* source,
                                                  std::size_t bytes) {
    const std::size_t count = bytes / 2;
    const unsigned char* in = static_cast<const unsigned char*>(source);
    unsigned char* out = static_cast<unsigned char*>(destination);
    for (std::size_t i = 0; i < count; ++i) {
        uint16_t w;
        std::memcpy(&w, in + 2 * i, 2);
        const uint16_t v = Narrow16To15(w);
        std::memcpy(out + 2 * i, &v, 2);
    }
    return destination;
}
