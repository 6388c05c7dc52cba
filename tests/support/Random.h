// The tests' one source of reproducible pseudo-random numbers: a xorshift32
// generator seeded by a number, so that every failure replays from its seed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyr_test {

class TestRandom {
public:
    // Seeds spread over the state; the state is never 0 (xorshift's fixed point).
    explicit TestRandom(uint32_t seed) : m_state(seed * 2654435761u + 1) {
        if (m_state == 0) m_state = 1;
    }

    uint32_t Next() {
        uint32_t x = m_state;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return m_state = x;
    }
    // The high bits, which xorshift mixes best.
    uint8_t Byte() { return uint8_t(Next() >> 24); }
    uint16_t Word() { return uint16_t(Next() >> 16); }
    // A value in [low, high], both included.
    int Range(int low, int high) { return low + int(Next() % uint32_t(high - low + 1)); }
    // `count` random bytes at `bytes`.
    void Fill(void* bytes, std::size_t count) {
        auto* p = static_cast<unsigned char*>(bytes);
        for (std::size_t i = 0; i < count; ++i) p[i] = Byte();
    }

private:
    uint32_t m_state;
};

// 15-bit samples as Little CMS widens them to 16 bits: v <= 0 (read as a
// signed 16-bit number) gives 0, else (v << 1) | (v >> 14).
inline uint16_t Widen15(uint16_t raw) {
    const int16_t v = int16_t(raw);
    return v <= 0 ? 0 : uint16_t((v << 1) | (v >> 14));
}

}  // namespace vyr_test
