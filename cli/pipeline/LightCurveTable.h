// A function of light on 0..1 (a PQ or HLG encoding, a power of a
// luminance) tabulated densely for the converting loops: 128 points an
// octave from 2^-50 up to 1, found from the float's exponent and top
// mantissa bits and interpolated linearly between them, and a straight line
// from f(0) to f(2^-50) below. The octaves keep the relative spacing of the
// points the same at every light level, which is what curves as steep near
// black as PQ need: the PQ and HLG curves stay within 3e-6 of full scale
// (a fifth of a 16-bit code), the powers of HLG's OOTF within 2e-6 of
// themselves (light_curve_table_test.cpp holds it to that). Arguments
// outside 0..1 (and NaN) are clamped first.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace vyr_cli {

class LightCurveTable {
public:
    LightCurveTable() = default;
    // Tabulates `f` (evaluated in double, at 0 and at every point).
    template <class F>
    explicit LightCurveTable(F f) {
        m_atZero = f(0.0);
        m_points.resize(kPoints + 2);
        for (uint32_t i = 0; i < kPoints + 2; ++i) {
            const uint32_t bits = kLowBits + (i << kShift);
            float x;
            std::memcpy(&x, &bits, sizeof x);
            m_points[i] = float(f(x > 1.0f ? 1.0 : double(x)));
        }
        m_lowSlope = (m_points[0] - m_atZero) / kLow;
    }

    float operator()(float x) const {
        if (!(x > kLow)) return x > 0.0f ? m_atZero + x * m_lowSlope : m_atZero;
        if (x > 1.0f) x = 1.0f;
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        bits -= kLowBits;
        const uint32_t i = bits >> kShift;
        const float t = float(bits & kFraction) * (1.0f / float(kFraction + 1));
        return m_points[i] + t * (m_points[i + 1] - m_points[i]);
    }

private:
    static constexpr int kOctaves = 50, kStepBits = 7;
    static constexpr uint32_t kShift = 23 - kStepBits, kFraction = (1u << kShift) - 1;
    static constexpr uint32_t kPoints = uint32_t(kOctaves) << kStepBits;  // the last one is 1.0
    static constexpr uint32_t kLowBits = uint32_t(127 - kOctaves) << 23;  // 2^-50 as a float's bits
    static constexpr float kLow = 1.0f / float(1ull << kOctaves);
    std::vector<float> m_points;
    float m_atZero = 0.0f, m_lowSlope = 0.0f;
};

}  // namespace vyr_cli
