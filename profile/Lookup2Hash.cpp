/*
 * Computes a 32-bit hash by mixing 12-byte blocks into three words, then the last 0 to 11 bytes
 * with the total length. VYRLookup2 runs Start and Finish in one go; a caller may instead keep the
 * state after some blocks and finish it repeatedly, since Finish works on a copy.
 * VYRFoldProfileHash then maps the value to a signed profile hash.
 */
#include "profile/Lookup2Hash.h"

namespace vyr_internal {

namespace {

// Each step can be undone, so different states stay different. The order matters, as each line
// uses words just changed.
inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c) {
    a -= b; a -= c; a ^= (c >> 13);
    b -= c; b -= a; b ^= (a << 8);
    c -= a; c -= b; c ^= (b >> 13);
    a -= b; a -= c; a ^= (c >> 12);
    b -= c; b -= a; b ^= (a << 16);
    c -= a; c -= b; c ^= (b >> 5);
    a -= b; a -= c; a ^= (c >> 3);
    b -= c; b -= a; b ^= (a << 10);
    c -= a; c -= b; c ^= (b >> 15);
}

inline uint32_t Word(const unsigned char* k) {
    return uint32_t(k[0]) | (uint32_t(k[1]) << 8) | (uint32_t(k[2]) << 16) | (uint32_t(k[3]) << 24);
}

}  // namespace

VYRLookup2State VYRLookup2Start(uint32_t initval) { return {0x9E3779B9u, 0x9E3779B9u, initval}; }

void VYRLookup2Blocks(VYRLookup2State& s, const unsigned char* k, std::size_t blocks) {
    for (; blocks > 0; --blocks, k += 12) {
        s.a += Word(k);
        s.b += Word(k + 4);
        s.c += Word(k + 8);
        Mix(s.a, s.b, s.c);
    }
}

// `total` must include the bytes already mixed: 24 earlier bytes and a rest of 5 need 29 to match
// the one-step hash.
uint32_t VYRLookup2Finish(VYRLookup2State s, const unsigned char* k, std::size_t len, std::size_t total) {
    VYRLookup2Blocks(s, k, len / 12);
    k += len / 12 * 12;
    len %= 12;
    uint32_t a = s.a, b = s.b, c = s.c;
    c += uint32_t(total);
    switch (len) {  // every case falls through
        case 11: c += uint32_t(k[10]) << 24; [[fallthrough]];
        case 10: c += uint32_t(k[9]) << 16; [[fallthrough]];
        case 9: c += uint32_t(k[8]) << 8; [[fallthrough]];  // c's low byte holds the length
        case 8: b += uint32_t(k[7]) << 24; [[fallthrough]];
        case 7: b += uint32_t(k[6]) << 16; [[fallthrough]];
        case 6: b += uint32_t(k[5]) << 8; [[fallthrough]];
        case 5: b += k[4]; [[fallthrough]];
        case 4: a += uint32_t(k[3]) << 24; [[fallthrough]];
        case 3: a += uint32_t(k[2]) << 16; [[fallthrough]];
        case 2: a += uint32_t(k[1]) << 8; [[fallthrough]];
        case 1: a += k[0]; break;
        default: break;
    }
    // Runs even with no bytes left, so the length still affects the result.
    Mix(a, b, c);
    return c;
}

uint32_t VYRLookup2(const unsigned char* k, std::size_t length, uint32_t initval) {
    return VYRLookup2Finish(VYRLookup2Start(initval), k, length, length);
}

int32_t VYRFoldProfileHash(uint32_t h) {
    int32_t value = int32_t(h);
    if (value < 0) value = int32_t(0u - h);  // -2147483648 stays as it is
    // For example 0xFFFFFFFD is -3, becomes 3 and ends as 8, while 6 stays 6.
    if (value <= 5) value += 5;
    return value;
}

}  // namespace vyr_internal
