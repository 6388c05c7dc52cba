// compare's percentiles: the values kept give exactly what sorting them
// gives; counted in the histogram (more values than are kept) they are
// within its stated precision of that, for values of every spread (ties,
// zeros, one bin, many bins, past the histogram's top, not numbers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cli/pipeline/DifferencePercentiles.h"

using namespace vyr_cli;

namespace {

struct Spread {
    const char* name;
    float (*make)(std::mt19937& random);
};
void PrintTo(const Spread& s, std::ostream* os) { *os << s.name; }

const Spread kSpreads[] = {
    {"Wide", [](std::mt19937& r) { return std::uniform_real_distribution<float>(0, 120)(r); }},
    {"Small", [](std::mt19937& r) { return std::uniform_real_distribution<float>(0, 3)(r); }},
    {"Narrow", [](std::mt19937& r) { return 1.0f + std::uniform_real_distribution<float>(0, 1e-5f)(r); }},
    {"MostlyZero", [](std::mt19937& r) { return r() % 10 ? 0.0f : std::uniform_real_distribution<float>(0, 3)(r); }},
    {"FewValues", [](std::mt19937& r) { return float(r() % 4) * 0.25f; }},
    {"Tiny", [](std::mt19937& r) { return std::uniform_real_distribution<float>(0, 1e-30f)(r); }},
    {"AboveTheTop", [](std::mt19937& r) { return 1000.0f + std::uniform_real_distribution<float>(0, 100)(r); }},
    {"NotNumbers", [](std::mt19937& r) {
         return r() % 2 ? std::numeric_limits<float>::quiet_NaN() : std::uniform_real_distribution<float>(0, 2)(r);
     }},
};

const double kLevels[] = {0.0, 0.5, 0.95, 0.99, 0.5, 1.0};

// What the histogram promises: 2^-15 below 8, 2^-17 of the value above,
// the value itself from 1024 on (the largest of its bin).
double Precision(double exact) {
    if (exact >= 1024) return 1024 * std::ldexp(1.0, -17) + 100;
    return exact < 8 ? std::ldexp(1.0, -15) : exact * std::ldexp(1.0, -17);
}

class Percentiles : public ::testing::TestWithParam<Spread> {};

TEST_P(Percentiles, KeptAreExactCountedAreWithinTheirPrecision) {
    std::mt19937 random(7);
    std::vector<float> values(200011);
    for (float& v : values) v = GetParam().make(random);
    std::vector<float> sorted = values;
    for (float& v : sorted)
        if (!(v > 0)) v = 0;
    std::sort(sorted.begin(), sorted.end());
    DifferencePercentiles kept(values.size(), values.size()), counted(values.size(), 1000);
    ASSERT_TRUE(kept.Exact());
    ASSERT_FALSE(counted.Exact());
    // In rows, as compare adds them.
    for (std::size_t at = 0; at < values.size(); at += 1000) {
        const std::size_t n = std::min<std::size_t>(1000, values.size() - at);
        kept.Add(values.data() + at, n);
        counted.Add(values.data() + at, n);
    }
    // Kept values are sorted as they are: NaN has no place among them.
    const bool numbers = std::string(GetParam().name) != "NotNumbers";
    for (double p : kLevels) {
        const double exact = sorted[NearestRank(values.size(), p)];
        if (numbers) {
            EXPECT_EQ(kept.Percentile(p), exact) << p;
        }
        const double figure = counted.Percentile(p);
        EXPECT_NEAR(figure, exact, Precision(exact)) << p;
        EXPECT_LE(figure, sorted.back()) << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Spreads, Percentiles, ::testing::ValuesIn(kSpreads),
                         [](const ::testing::TestParamInfo<Spread>& info) { return std::string(info.param.name); });

TEST(Percentiles, OfNoValuesAreZero) {
    DifferencePercentiles none(0, 0);
    EXPECT_EQ(none.Percentile(0.5), 0);
}

TEST(NearestRanks, AreTheSmallestWithAtLeastPAtOrBelow) {
    EXPECT_EQ(NearestRank(100, 0.5), 49u);
    EXPECT_EQ(NearestRank(100, 0.95), 94u);
    EXPECT_EQ(NearestRank(101, 0.5), 50u);
    EXPECT_EQ(NearestRank(1, 0.99), 0u);
    EXPECT_EQ(NearestRank(10, 0.0), 0u);
}

}  // namespace
