// Output profiles whose curves are hard to invert, through the library's
// Little CMS context: decreasing, non-monotonic, flat and steep tables, 2 to
// 4096 entries, parametric types at their edges (lifted black, pure power,
// pure line, offsets). sRGB into each (the profile's curves inverted), against
// Little CMS's exact evaluation, 1 code at 8 bits and 16 at 16 bits, whether
// the inverse is unique or not (a curve that is flat somewhere, or goes back,
// gets the preimage the exact evaluation picks); where it is not, also the
// colour the 16-bit codes stand for, ΔE00 <= 0.5 (at 8 bits a code's own step
// is about that much where the curve is steep); and never worse than stock
// Little CMS at 8 bits.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "lcms/LittleCmsContext.h"
#include "lcms/MatrixShaperPlugin.h"
#include "support/ExactReference.h"
#include "support/LcmsCodes.h"
#include "support/Random.h"

using namespace vyr_test;

namespace {

struct CurveCase {
    const char* name;
    std::function<cmsToneCurve*()> make;
    bool unique;  // whether every output value has one preimage
};

void PrintTo(const CurveCase& c, std::ostream* os) { *os << c.name; }

cmsToneCurve* Table(int entries, const std::function<double(double)>& f) {
    std::vector<cmsUInt16Number> t(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        const double v = std::min(1.0, std::max(0.0, f(double(i) / (entries - 1))));
        t[std::size_t(i)] = cmsUInt16Number(std::lround(v * 65535.0));
    }
    return cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(entries), t.data());
}

cmsToneCurve* Parametric(int type, std::vector<double> p) {
    p.resize(10);
    return cmsBuildParametricToneCurve(nullptr, type, p.data());
}

std::vector<CurveCase> Cases() {
    const double g = 2.2;
    return {
        {"DecreasingTable", [] { return Table(256, [](double x) { return 1.0 - std::pow(x, 2.2); }); }, true},
        {"NonMonotonicTable",
         [] { return Table(1024, [](double x) { return x < 0.6 ? std::pow(x / 0.6, 2.2) : 1.0 - 0.5 * (x - 0.6); }); },
         false},
        {"FlatTopTable", [] { return Table(1024, [](double x) { return std::min(1.0, std::pow(x / 0.8, 2.0)); }); },
         false},
        {"FlatBlackTable", [] { return Table(1024, [](double x) { return x < 0.1 ? 0.0 : std::pow((x - 0.1) / 0.9, 2.2); }); },
         false},
        {"SteepStartTable", [] { return Table(256, [](double x) { return std::pow(x, 0.3); }); }, true},
        {"TwoEntries", [] { return Table(2, [](double x) { return x; }); }, true},
        {"TwoEntriesLifted", [] { return Table(2, [](double x) { return 0.05 + 0.9 * x; }); }, true},
        {"Gamma4096Entries", [] { return Table(4096, [](double x) { return std::pow(x, 2.2); }); }, true},
        {"Type0Gamma1", [] { return Parametric(1, {1.0}); }, true},
        {"Type0Gamma3", [] { return Parametric(1, {3.0}); }, true},
        {"Type0GammaBelowOne", [] { return Parametric(1, {0.45}); }, true},
        {"Type1Toe", [] { return Parametric(2, {2.4, 1.1, -0.1}); }, false},
        {"Type2LiftedBlack",
         [g] { return Parametric(3, {g, std::pow(0.99, 1 / g), 0.0, 0.01}); }, true},
        {"Type3PurePower", [] { return Parametric(4, {2.4, 1.0, 0.0, 1.0 / 12.92, 0.0}); }, true},
        {"Type3PureLine", [] { return Parametric(4, {2.4, 1 / 1.055, 0.055 / 1.055, 1.0, 1.0}); }, true},
        {"Type3Srgb", [] { return Parametric(4, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}); }, true},
        // Continuous at d: c d = (a d + b)^g + e.
        {"Type4Offsets", [] { return Parametric(5, {2.2, 0.95, 0.0, (std::pow(0.0475, 2.2) + 0.02) / 0.05, 0.05, 0.02, 0.0}); },
         true},
        {"Type4Jump", [] { return Parametric(5, {2.2, 0.95, 0.0, 0.5, 0.05, 0.02, 0.0}); }, false},
        {"Type4LiftedPower", [] { return Parametric(5, {2.2, 0.98, 0.0, 0.0, 0.0, 0.02, 0.02}); }, true},
    };
}

// An RGB display profile with the sRGB primaries and `curve` on each channel.
cmsHPROFILE ProfileWith(cmsToneCurve* curve) {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    return cmsCreateRGBProfileTHR(VYRLittleCmsContext(), &white, &primaries, curves);
}

// The Lab colour (D50) of each RGB pixel in [0, 1] through `profile`, exactly.
std::vector<cmsCIELab> LabOf(cmsHPROFILE profile, const std::vector<double>& rgb) {
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t = cmsCreateTransform(profile, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    std::vector<cmsCIELab> out(rgb.size() / 3);
    cmsDoTransform(t, rgb.data(), out.data(), cmsUInt32Number(out.size()));
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    return out;
}

class CurveInversion : public ::testing::TestWithParam<CurveCase> {};

TEST_P(CurveInversion, FollowsTheExactEvaluation) {
    const CurveCase& c = GetParam();
    cmsToneCurve* curve = c.make();
    ASSERT_TRUE(curve);
    cmsHPROFILE to = ProfileWith(curve);
    cmsFreeToneCurve(curve);
    cmsHPROFILE from = cmsOpenProfileFromFileTHR(VYRLittleCmsContext(), "/usr/share/color/icc/colord/sRGB.icc", "r");
    ASSERT_TRUE(from && to);
    ExactReference exact(from, 3, to, 3, INTENT_RELATIVE_COLORIMETRIC);
    for (int bytes : {1, 2}) {
        SCOPED_TRACE(bytes == 1 ? std::string("8-bit") : std::string("16-bit"));
        const double max = bytes == 1 ? 255.0 : 65535.0;
        const std::vector<uint32_t> codes = TestCodes(3, bytes, 20000);
        const std::size_t pixels = codes.size() / 3;
        const std::vector<unsigned char> in = PackCodes(codes, 3, bytes, false);
        const cmsUInt32Number format = CodeFormat(3, bytes, false);
        std::vector<unsigned char> ours(in.size()), stock(in.size());
        cmsHTRANSFORM t = cmsCreateTransformTHR(VYRLittleCmsContext(), from, format, to, format,
                                                INTENT_RELATIVE_COLORIMETRIC, 0);
        cmsHTRANSFORM s = cmsCreateTransformTHR(nullptr, from, format, to, format, INTENT_RELATIVE_COLORIMETRIC, 0);
        ASSERT_TRUE(t && s);
        EXPECT_TRUE(IsMatrixShaperTransform(t));
        cmsDoTransform(t, in.data(), ours.data(), cmsUInt32Number(pixels));
        cmsDoTransform(s, in.data(), stock.data(), cmsUInt32Number(pixels));
        cmsDeleteTransform(t);
        cmsDeleteTransform(s);
        const std::vector<uint32_t> got = UnpackCodes(ours, pixels, 3, bytes, false);
        const std::vector<double> want = exact.Evaluate(codes.data(), pixels, max);
        const CodeErrors e = CompareCodes(got, want, max);
        const CodeErrors stockErrors = CompareCodes(UnpackCodes(stock, pixels, 3, bytes, false), want, max);
        if (bytes == 1) {
            EXPECT_LE(e.max, std::max(1.0, stockErrors.max)) << "stock " << stockErrors.max;
        }
        // Unique or not: the output tables are read at the code the exact
        // evaluation reads, so the preimage it picks is ours too.
        EXPECT_LE(e.max, bytes == 1 ? 1.0 : double(kExactTolerance16));
        if (c.unique || bytes == 1) continue;
        // Not unique: the colours of our codes and of the exact values.
        std::vector<double> ourValues(got.size());
        for (std::size_t i = 0; i < got.size(); ++i) ourValues[i] = got[i] / max;
        const std::vector<cmsCIELab> a = LabOf(to, ourValues), b = LabOf(to, want);
        double worst = 0;
        for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, cmsCIE2000DeltaE(&a[i], &b[i], 1, 1, 1));
        EXPECT_LE(worst, 0.5);
    }
    cmsCloseProfile(from);
    cmsCloseProfile(to);
}

INSTANTIATE_TEST_SUITE_P(Curves, CurveInversion, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CurveCase>& info) { return std::string(info.param.name); });

// Little CMS inverts a decreasing table (a negative) into a 4096-entry table
// that is steepest at its end, next to white: there one 16-bit code of its
// input moves the output by up to a hundred codes, so the matrices' result
// must land on the very code the exact evaluation's does, even at a code's
// edge. 16-bit colours near white, into RGB and gray outputs with such a
// table, are held to the exact value itself.
struct NegativeCase {
    const char* name;
    int entries;
    double gamma;
    int outChannels;
};

void PrintTo(const NegativeCase& c, std::ostream* os) { *os << c.name; }

class DecreasingTableNearWhite : public ::testing::TestWithParam<NegativeCase> {};

TEST_P(DecreasingTableNearWhite, ReadsTheExactEvaluationsCode) {
    const NegativeCase& c = GetParam();
    const double gamma = c.gamma;
    cmsToneCurve* curve = Table(c.entries, [gamma](double x) { return 1.0 - std::pow(x, gamma); });
    ASSERT_TRUE(curve);
    cmsHPROFILE to = nullptr;
    if (c.outChannels == 3) {
        to = ProfileWith(curve);
    } else {
        to = cmsCreateGrayProfileTHR(VYRLittleCmsContext(), cmsD50_xyY(), curve);
    }
    cmsFreeToneCurve(curve);
    cmsHPROFILE from = cmsOpenProfileFromFileTHR(VYRLittleCmsContext(), "/usr/share/color/icc/colord/sRGB.icc", "r");
    ASSERT_TRUE(from && to);
    ExactReference exact(from, 3, to, c.outChannels, INTENT_RELATIVE_COLORIMETRIC);
    const std::size_t pixels = std::size_t(1) << 19;
    TestRandom random(29);
    std::vector<uint32_t> codes(pixels * 3);
    for (uint32_t& v : codes) v = uint32_t(random.Range(60000, 65535));
    const std::vector<unsigned char> in = PackCodes(codes, 3, 2, false);
    std::vector<unsigned char> out(pixels * std::size_t(c.outChannels) * 2);
    cmsHTRANSFORM t = cmsCreateTransformTHR(VYRLittleCmsContext(), from, CodeFormat(3, 2, false), to,
                                            CodeFormat(c.outChannels, 2, false), INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_TRUE(t);
    EXPECT_TRUE(IsMatrixShaperTransform(t));
    cmsDoTransform(t, in.data(), out.data(), cmsUInt32Number(pixels));
    cmsDeleteTransform(t);
    const std::vector<uint32_t> got = UnpackCodes(out, pixels, c.outChannels, 2, false);
    const CodeErrors e = CompareCodes(got, exact.Evaluate(codes.data(), pixels, 65535.0), 65535.0);
    EXPECT_LE(e.max, 1.0);
    EXPECT_EQ(e.beyondOne, 0u);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
}

INSTANTIATE_TEST_SUITE_P(Negatives, DecreasingTableNearWhite,
                         ::testing::Values(NegativeCase{"Rgb256Entries", 256, 2.2, 3},
                                           NegativeCase{"Rgb1024EntriesGamma3", 1024, 3.0, 3},
                                           NegativeCase{"Gray256Entries", 256, 2.2, 1}),
                         [](const ::testing::TestParamInfo<NegativeCase>& info) { return std::string(info.param.name); });

}  // namespace
