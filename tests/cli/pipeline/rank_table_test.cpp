// The exact percentiles of compare's large images: two passes of counts give
// the value that sorting all of them gives, at every rank asked, for values
// of every spread (ties, zeros, one group, many groups).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "cli/pipeline/RankTable.h"

using namespace vyr_cli;

namespace {

// Names a way of drawing floats; a plain function pointer is enough because the lambdas of the
// table below capture nothing.
struct Spread {
    const char* name;
    float (*make)(std::mt19937& random);
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// Spread would be shown as raw bytes.
void PrintTo(const Spread& s, std::ostream* os) { *os << s.name; }

const Spread kSpreads[] = {
    {"Wide", [](std::mt19937& r) { return std::uniform_real_distribution<float>(0, 120)(r); }},
    {"Narrow", [](std::mt19937& r) { return 1.0f + std::uniform_real_distribution<float>(0, 1e-5f)(r); }},
    {"MostlyZero", [](std::mt19937& r) { return r() % 10 ? 0.0f : std::uniform_real_distribution<float>(0, 3)(r); }},
    {"FewValues", [](std::mt19937& r) { return float(r() % 4) * 0.25f; }},
    {"Tiny", [](std::mt19937& r) { return std::uniform_real_distribution<float>(0, 1e-30f)(r); }},
};

class RankTables : public ::testing::TestWithParam<Spread> {};

// The order of calls matters: the values go through CountHigh, then the ranks are asked for with
// Want, then the same values go through CountLow. Value(i) answers the i-th Want, so the repeated
// 0.5 needs an answer of its own at index 4.
TEST_P(RankTables, GiveTheSortedValueAtEveryRank) {
    std::mt19937 random(7);
    std::vector<float> values(20011);
    for (float& v : values) v = GetParam().make(random);
    RankTable table;
    for (float v : values) table.CountHigh(v);
    const double levels[] = {0.0, 0.5, 0.95, 0.99, 0.5, 1.0};
    for (double p : levels) table.Want(NearestRank(values.size(), p));
    for (float v : values) table.CountLow(v);
    std::vector<float> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < sizeof levels / sizeof levels[0]; ++i)
        EXPECT_EQ(table.Value(i), sorted[NearestRank(values.size(), levels[i])]) << levels[i];
}

INSTANTIATE_TEST_SUITE_P(Spreads, RankTables, ::testing::ValuesIn(kSpreads),
                         [](const ::testing::TestParamInfo<Spread>& info) { return std::string(info.param.name); });

// Ranks count from zero: 0.5 of 101 values is 50.5, so 51 values are needed and the rank is 50. A
// level of 0 still gives the first value.
TEST(NearestRanks, AreTheSmallestWithAtLeastPAtOrBelow) {
    EXPECT_EQ(NearestRank(100, 0.5), 49u);
    EXPECT_EQ(NearestRank(100, 0.95), 94u);
    EXPECT_EQ(NearestRank(101, 0.5), 50u);
    EXPECT_EQ(NearestRank(1, 0.99), 0u);
    EXPECT_EQ(NearestRank(10, 0.0), 0u);
}

}  // namespace
