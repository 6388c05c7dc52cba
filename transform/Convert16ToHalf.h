// 16-bit grid values as half-precision floats.
#pragma once

#include <cstdint>

namespace vyr_internal {

// The IEEE 754 binary16 encoding of (v + 1) / 65536, the bits below the
// 10-bit significand dropped: 0 -> 0x0100, 32767 -> 0x3800, 65535 -> 0x3C00.
uint16_t Convert16ToHalf(uint16_t v);

}  // namespace vyr_internal
