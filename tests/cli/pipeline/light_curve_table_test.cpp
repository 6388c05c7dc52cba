// LightCurveTable against the functions HdrConverter tabulates (PQ's
// inverse EOTF, HLG's OETF, the powers of HLG's OOTF and its inverse),
// evaluated in double at a million even steps of 0..1 and, near black,
// at steps of a 100th of an octave down to 2^-60 (between the table's own
// points, and below its lowest).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "cli/pipeline/HdrSignals.h"
#include "cli/pipeline/LightCurveTable.h"
#include "cli/source/HdrMapping.h"

using vyr_cli::LightCurveTable;

namespace {

// The worst difference of the table from `f` (with `relative`, as a part of f).
double Worst(const std::function<double(double)>& f, bool relative, int octaves = 60) {
    const LightCurveTable table(f);
    double worst = 0;
    auto at = [&](double x) {
        const double want = f(double(float(x))), got = table(float(x));
        const double d = std::fabs(got - want) / (relative && want != 0 ? std::fabs(want) : 1.0);
        worst = std::max(worst, d);
    };
    for (int i = relative ? 1 : 0; i <= 1000000; ++i) at(i / 1e6);
    for (int i = 0; i <= octaves * 100; ++i) at(std::exp2(-i / 100.0));
    return worst;
}

}  // namespace

TEST(LightCurveTable, FollowsTheHdrCurvesWithinAFifthOfASixteenBitCode) {
    EXPECT_LT(Worst([](double y) { return vyr_cli::NitsToPQ(y * 10000.0); }, false), 3e-6);
    EXPECT_LT(Worst(vyr_cli::HlgOetf, false), 3e-6);
}

TEST(LightCurveTable, FollowsThePowersOfTheHlgOotfWithinTwoMillionthsOfThemselves) {
    const auto power = [](double e) { return [e](double y) { return y > 0 ? std::pow(y, e) : 0.0; }; };
    // From the table's lowest point (2^-50) up.
    EXPECT_LT(Worst(power(vyr_cli::kHlgSystemGamma - 1), true, 50), 2e-6);
    // The inverse's power grows without bound towards 0; below 2^-50 the
    // table's line departs from it, where the light it multiplies is
    // below 2^-50 as well.
    const LightCurveTable inverse(power(-1 / 6.0));
    double worst = 0;
    for (int i = 0; i <= 50 * 100; ++i) {
        const double y = std::exp2(-i / 100.0);
        worst = std::max(worst, std::fabs(inverse(float(y)) / std::pow(double(float(y)), -1 / 6.0) - 1));
    }
    EXPECT_LT(worst, 2e-6);
}

TEST(LightCurveTable, ClampsWhatLiesOutsideZeroToOne) {
    const LightCurveTable pq([](double y) { return vyr_cli::NitsToPQ(y * 10000.0); });
    EXPECT_FLOAT_EQ(pq(2.0f), pq(1.0f));
    EXPECT_FLOAT_EQ(pq(-1.0f), pq(0.0f));
    EXPECT_FLOAT_EQ(pq(std::nanf("")), pq(0.0f));
    EXPECT_NEAR(pq(1.0f), 1.0, 1e-7);
}
