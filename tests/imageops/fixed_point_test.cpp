// TransformFloatArrayToFixedArray: the largest shift that keeps every value
// within +-2^bits, then truncation.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "imageops/VYRImageOps.h"

namespace {

// One row of the table: the input, the bound as a power of two, and the shift and fixed values
// expected from it.
struct FixedCase {
    const char* name;
    std::vector<float> values;
    int bits;
    int shift;
    std::vector<int> fixed;
};

// The results follow by hand. For 0.3 at bits 15, 0.3 * 2^16 = 19660.8 fits in 32768 and 2^17
// gives 39321, so the shift is 16 and the value is cut to 19660. The bound itself is allowed, on
// both sides: 1 and -1 get shift 15.
TEST(FixedPointMatrix, EdgeCases) {
    const FixedCase cases[] = {
        {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}, 15, 15, {32768, 0, 0, 0, 32768, 0, 0, 0, 32768}},
        {"zeros", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 15, 30, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"0.3", {0.3f}, 15, 16, {19660}},
        {"-0.3", {-0.3f}, 15, 16, {-19660}},
        {"colour matrix", {1.2f, -0.1f, -0.1f, -0.05f, 1.1f, -0.05f, 0, -0.2f, 1.2f}, 15, 14,
         {19660, -1638, -1638, -819, 18022, -819, 0, -3276, 19660}},
        {"bits 10", {0.5f, -0.25f, 2.0f}, 10, 9, {256, -128, 1024}},
        {"beyond the bound", {40000.0f}, 15, 0, {40000}},
        {"beyond, truncated", {40000.75f, -40000.75f}, 15, 0, {40000, -40000}},
        {"exactly -2^bits", {-1.0f, 0.5f}, 15, 15, {-32768, 16384}},
        {"min decides", {-3.0f, 0.1f}, 8, 6, {-192, 6}},
        {"max after min", {0.25f, -0.125f, 0.5f}, 4, 5, {8, -4, 16}},
        {"tiny values stop at 30", {1e-12f}, 15, 30, {0}},
        // Values beyond the int range saturate to INT_MAX or INT_MIN.
        {"beyond int", {3e9f, -3e9f, 1e30f, -1e30f, 2147483648.0f, -2147483648.0f}, 15, 0,
         {INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MIN}},
        {"infinities", {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}, 15, 0,
         {INT_MAX, INT_MIN}},
    };
    for (const FixedCase& c : cases) {
        // Both outputs start with values that no row expects, so a result that was not written
        // fails the comparison.
        std::vector<int> fixed(c.values.size(), 12345);
        int shift = -1;
        TransformFloatArrayToFixedArray(int(c.values.size()), c.values.data(), fixed.data(), &shift, c.bits);
        EXPECT_EQ(shift, c.shift) << c.name;
        EXPECT_EQ(fixed, c.fixed) << c.name;
    }
}

// A NaN never replaces max or min: it takes no part in the choice of the shift.
TEST(FixedPointMatrix, NaNTakesNoPartInTheScan) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[3] = {0.5f, nan, 1.0f};
    int fixed[3];
    int shift;
    // 1.0 comes after the NaN and still decides: 1.0 * 2^15 is exactly the bound. The NaN itself
    // is written as 0.
    TransformFloatArrayToFixedArray(3, values, fixed, &shift, 15);
    EXPECT_EQ(shift, 15);
    EXPECT_EQ(fixed[0], 16384);
    EXPECT_EQ(fixed[1], 0);
    EXPECT_EQ(fixed[2], 32768);
}

// The shift is the largest one: one more would break the bound.
TEST(FixedPointMatrix, ShiftIsTheLargest) {
    const float values[4] = {0.7f, -1.3f, 0.01f, 2.9f};
    for (int bits = 1; bits <= 20; ++bits) {
        int fixed[4];
        int shift;
        TransformFloatArrayToFixedArray(4, values, fixed, &shift, bits);
        const double bound = std::ldexp(1.0, bits);
        // Scaling a float by a power of two is exact in double, so the comparison has no rounding
        // of its own.
        auto fits = [&](int s) {
            for (float v : values)
                if (std::fabs(double(v) * std::ldexp(1.0, s)) > bound) return false;
            return true;
        };
        // Shift 0 is accepted without fitting, since no smaller one exists: at bits 1 the bound is
        // 2 and 2.9 already exceeds it.
        ASSERT_TRUE(shift == 0 || fits(shift)) << bits;
        ASSERT_TRUE(shift == 30 || !fits(shift + 1)) << bits;
        for (int i = 0; i < 4; ++i) ASSERT_EQ(fixed[i], int(std::trunc(double(values[i]) * std::ldexp(1.0, shift))));
    }
}

// An empty input gives shift 0, unlike an input of zeros, which gives 30.
TEST(FixedPointMatrix, CountBelowOneWritesOnlyTheShift) {
    int fixed[1] = {77};
    int shift = 9;
    const float value = 1.0f;
    TransformFloatArrayToFixedArray(0, &value, fixed, &shift, 15);
    EXPECT_EQ(shift, 0);
    EXPECT_EQ(fixed[0], 77);
}

}  // namespace
