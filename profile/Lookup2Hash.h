// Bob Jenkins' lookup2 hash (1996), portable form.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyr_internal {

// lookup2 of `length` bytes with the given initial value: 12-byte blocks read
// little-endian byte by byte, so the result is the same on every host.
uint32_t VYRLookup2(const unsigned char* bytes, std::size_t length, uint32_t initval);

// The same in two steps, for a caller that hashes many byte strings sharing a
// prefix: the state after whole 12-byte blocks, then the last bytes.
struct VYRLookup2State {
    uint32_t a, b, c;
};
VYRLookup2State VYRLookup2Start(uint32_t initval);
// Mixes in `blocks` 12-byte blocks.
void VYRLookup2Blocks(VYRLookup2State& state, const unsigned char* bytes, std::size_t blocks);
// The hash of `total` bytes in all, of which `rest` (`restBytes` of them, any
// number) follow the blocks already mixed into `state`.
uint32_t VYRLookup2Finish(VYRLookup2State state, const unsigned char* rest, std::size_t restBytes,
                          std::size_t total);

// The library's profile hash of a lookup2 value: read as signed, negated when
// negative (two's complement, so 0x80000000 stays), raised by 5 when 5 or
// less. Never -2.
int32_t VYRFoldProfileHash(uint32_t lookup2);

}  // namespace vyr_internal
