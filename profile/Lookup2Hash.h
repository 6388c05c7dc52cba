// Bob Jenkins' lookup2 hash (1996), portable form.
#pragma once

#include <cstddef>
#include <cstdint>

// lookup2 of `length` bytes with the given initial value: 12-byte blocks read
// little-endian byte by byte, so the result is the same on every host.
uint32_t VYRLookup2(const unsigned char* bytes, std::size_t length, uint32_t initval);

// The library's profile hash of a lookup2 value: read as signed, negated when
// negative (two's complement, so 0x80000000 stays), raised by 5 when 5 or
// less. Never -2.
int32_t VYRFoldProfileHash(uint32_t lookup2);
