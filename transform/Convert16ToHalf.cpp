/*
 * Builds half-float bits from a 16-bit grid value with integer steps alone.
 */
#include "transform/Convert16ToHalf.h"

namespace vyr_internal {

uint16_t Convert16ToHalf(uint16_t v) {
    const uint32_t b = uint32_t(v) + 1;  // 1..65536
    if (b == 65536) return 0x3C00;
    if (b < 4) return uint16_t(b << 8);  // subnormal
    int p = 15;
    while (!(b & (1u << p))) --p;        // highest set bit, 2..15
    const uint32_t below = b & ((1u << p) - 1);
    const uint32_t significand = p >= 10 ? below >> (p - 10) : below << (10 - p);
    // b = 5 gives p = 2, exponent 1, significand 256: 0x0500.
    return uint16_t((uint32_t(p - 1) << 10) | significand);
}

}  // namespace vyr_internal
