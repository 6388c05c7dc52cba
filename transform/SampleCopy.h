// Sample conversions between the image's 16-bit samples and the engine's.
//
// PixelSize_16U samples are full 16-bit values and pass to and from the
// engine unchanged. The other 16-bit sizes hold 15-bit values (0..32767): the
// engine gets them widened to 16 bits and gives them back narrowed.
#pragma once

#include <cstdint>
#include <cstring>

namespace vyr_internal {

// Unaligned 16-bit sample access: attached caller memory need not be aligned.
inline uint16_t Load16(const unsigned char* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void Store16(unsigned char* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Widening of one 15-bit sample for a row copy: v <= 0 gives 0, otherwise
// (v << 1) | (v >> 14): 1 -> 2, 16383 -> 32766, 16384 -> 32769, 32767 -> 65535.
inline uint16_t Widen15To16(int16_t v) {
    return v <= 0 ? 0 : uint16_t((unsigned(v) << 1) | (unsigned(v) >> 14));
}

// Widening of one 15-bit sample of a single colour: the shift right is
// arithmetic on the signed value, so a negative sample gives 0xFFFE or 0xFFFF.
inline uint16_t WidenColor15To16(int16_t v) {
    return uint16_t((int32_t(v) * 2) | (int32_t(v) >> 14));
}

// Narrowing of one engine sample to 15 bits: w >> 1.
inline uint16_t Narrow16To15(uint16_t w) { return uint16_t(w >> 1); }

// 8-bit and 16-bit engine samples: v * 257 up, rounded down.
inline uint16_t Widen8To16(uint8_t v) { return uint16_t(v * 257u); }
inline uint8_t Narrow16To8(uint16_t w) { return uint8_t((w * 255u + 32767u) / 65535u); }

// How the samples of one image side meet the engine.
enum class SampleKind {
    Byte,     // 8-bit samples, copied as they are
    Full16,   // PixelSize_16U: full 16-bit, copied as they are
    Fifteen,  // the other 16-bit sizes: 15-bit values, widened and narrowed
};

}  // namespace vyr_internal
