// The built-in sRGB and Adobe RGB (1998) profiles: their layout, how Little CMS
// reads them, and how closely they match the profiles Little CMS builds itself
// from the same colorimetry.
#include "host/icc/BuiltinProfiles.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

// Examines two ICC profiles held as byte arrays, first as raw big-endian fields, then through
// Little CMS, then by the colours they produce. The parameterized fixture runs its tests once for
// each row of the table, while the plain tests handle what differs between the two profiles.
// MaxDeltaE sends one set of colours through two profiles into Lab and gives the worst distance;
// the agreement tests need it below 0.5, and a counter-test needs it above 10 to show that the
// measure can tell profiles apart. The last test runs the generator, where the build has one, and
// compares its output with the committed source text.
uint32_t BE32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The size is the length the header must declare, and the description must equal the profile's own
// text exactly. The name becomes the test-name suffix, so GoogleTest accepts only letters, digits
// and underscores in it.
struct Builtin {
    const char* name;
    const unsigned char* bytes;
    uint32_t size;
    const char* description;
};

const Builtin kBuiltins[] = {
    {"sRGB", sRGB_ICC, kSRGBProfileBytes, "sRGB built-in (IEC 61966-2.1)"},
    {"AdobeRGB", AdobeRGB_ICC, kAdobeRGBProfileBytes, "Adobe RGB (1998) built-in"},
};

class BuiltinProfile : public ::testing::TestWithParam<Builtin> {};

TEST(BuiltinProfiles, HaveTheirFixedSizes) {
    EXPECT_EQ(sizeof(sRGB_ICC), 3144u);
    EXPECT_EQ(sizeof(AdobeRGB_ICC), 560u);
}

TEST_P(BuiltinProfile, HeaderAndTagTableAreWellFormed) {
    const Builtin& b = GetParam();
    const unsigned char* p = b.bytes;
    // The first field is the length of the whole profile, most significant byte first: 560 bytes
    // are stored as 00 00 02 30.
    EXPECT_EQ(BE32(p + 0), b.size);
    EXPECT_EQ(BE32(p + 8), 0x02100000u);   // version 2.1.0
    EXPECT_EQ(BE32(p + 12), 0x6D6E7472u);  // 'mntr'
    EXPECT_EQ(BE32(p + 16), 0x52474220u);  // 'RGB '
    EXPECT_EQ(BE32(p + 20), 0x58595A20u);  // 'XYZ '
    EXPECT_EQ(BE32(p + 36), 0x61637370u);  // 'acsp'
    // An s15Fixed16 number is the stored integer divided by 65536: 0xF6D6 is 63190, giving X =
    // 0.9642, and 0xD32D is 54061, giving Z = 0.8249.
    EXPECT_EQ(BE32(p + 68), 0x0000F6D6u);  // D50 illuminant, s15Fixed16
    EXPECT_EQ(BE32(p + 72), 0x00010000u);
    EXPECT_EQ(BE32(p + 76), 0x0000D32Du);
    // A version 2 header reserves these bytes as zero; version 4 keeps the MD5 profile ID here.
    for (int i = 84; i < 100; ++i) EXPECT_EQ(p[i], 0) << "profile ID byte " << i;

    const uint32_t count = BE32(p + 128);
    // This has to be an ASSERT: the count drives the loop below, and a wrong one would send the
    // reads past the end of the array.
    ASSERT_EQ(count, 9u);
    std::vector<std::string> signatures;
    uint32_t trcOffset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The 4-byte count at 128 is followed by 12-byte entries of signature, offset and size.
        // Nine entries end at 132 + 108 = 240, so no tag data may start before that.
        const unsigned char* entry = p + 132 + 12 * i;
        const uint32_t offset = BE32(entry + 4), size = BE32(entry + 8);
        signatures.emplace_back(reinterpret_cast<const char*>(entry), 4);
        EXPECT_EQ(offset % 4, 0u) << signatures.back();
        EXPECT_GE(offset, 132 + 12 * count) << signatures.back();
        // The sum is taken in 64 bits, because a huge offset plus a size could wrap round in 32
        // bits and pass as a small number.
        EXPECT_LE(uint64_t(offset) + size, b.size) << signatures.back();
        // Only the three curve tags have a capital T as second letter; wtpt has a small one. An
        // offset of 0 can stand for "none seen yet", since tag data cannot start inside the
        // header.
        if (signatures.back()[1] == 'T') {  // rTRC, gTRC, bTRC share one curve
            if (trcOffset == 0) trcOffset = offset;
            EXPECT_EQ(offset, trcOffset) << signatures.back();
        }
    }
    // Comparing whole vectors fixes the order of the tags as well as their presence.
    EXPECT_EQ(signatures, (std::vector<std::string>{"desc", "cprt", "wtpt", "rXYZ", "gXYZ", "bXYZ", "rTRC",
                                                   "gTRC", "bTRC"}));
}

TEST_P(BuiltinProfile, LittleCmsReadsItAsVersion2DisplayRGB) {
    const Builtin& b = GetParam();
    cmsHPROFILE h = cmsOpenProfileFromMem(b.bytes, b.size);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cmsGetDeviceClass(h), cmsSigDisplayClass);
    EXPECT_EQ(cmsGetColorSpace(h), cmsSigRgbData);
    EXPECT_EQ(cmsGetPCS(h), cmsSigXYZData);
    EXPECT_EQ(cmsGetEncodedICCversion(h), 0x02100000u);
    EXPECT_TRUE(cmsIsMatrixShaper(h));
    char text[256] = {};
    ASSERT_GT(cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", text, sizeof text), 0u);
    EXPECT_STREQ(text, b.description);

    // The media white is the D65 display white; the colorants add up to the D50
    // connection-space white.
    const auto* wtpt = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, cmsSigMediaWhitePointTag));
    ASSERT_NE(wtpt, nullptr);
    // Chromaticity x, y becomes XYZ at Y = 1 as X = x / y and Z = (1 - x - y) / y, here about
    // 0.9505 and 1.0891.
    EXPECT_NEAR(wtpt->X, 0.3127 / 0.3290, 1e-4);
    EXPECT_NEAR(wtpt->Y, 1.0, 1e-4);
    EXPECT_NEAR(wtpt->Z, (1 - 0.3127 - 0.3290) / 0.3290, 1e-4);
    double sum[3] = {0, 0, 0};
    for (cmsTagSignature sig : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag}) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, sig));
        ASSERT_NE(xyz, nullptr);
        sum[0] += xyz->X;
        sum[1] += xyz->Y;
        sum[2] += xyz->Z;
    }
    // The tolerance is one s15Fixed16 step. Three colorants rounded independently could miss the
    // white by one and a half steps, so the stored values must balance more closely than that.
    EXPECT_NEAR(sum[0], cmsD50_XYZ()->X, 1.0 / 65536);
    EXPECT_NEAR(sum[1], cmsD50_XYZ()->Y, 1.0 / 65536);
    EXPECT_NEAR(sum[2], cmsD50_XYZ()->Z, 1.0 / 65536);
    cmsCloseProfile(h);
}

INSTANTIATE_TEST_SUITE_P(Both, BuiltinProfile, ::testing::ValuesIn(kBuiltins),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BuiltinProfiles, ToneCurvesAreTheSRGBTableAndTheAdobeGamma) {
    cmsHPROFILE srgb = cmsOpenProfileFromMem(sRGB_ICC, kSRGBProfileBytes);
    cmsHPROFILE adobe = cmsOpenProfileFromMem(AdobeRGB_ICC, kAdobeRGBProfileBytes);
    ASSERT_NE(srgb, nullptr);
    ASSERT_NE(adobe, nullptr);
    const auto* srgbCurve = static_cast<const cmsToneCurve*>(cmsReadTag(srgb, cmsSigRedTRCTag));
    const auto* adobeCurve = static_cast<const cmsToneCurve*>(cmsReadTag(adobe, cmsSigGreenTRCTag));
    ASSERT_NE(srgbCurve, nullptr);
    ASSERT_NE(adobeCurve, nullptr);
    // The sRGB curve is stored as samples, so the evaluations below also exercise interpolation:
    // 0.5 lies at position 511.5, halfway between two of the 1024 entries.
    EXPECT_EQ(cmsGetToneCurveEstimatedTableEntries(srgbCurve), 1024u);
    // The linear toe and the power segment of IEC 61966-2.1.
    EXPECT_NEAR(cmsEvalToneCurveFloat(srgbCurve, 0.02f), 0.02 / 12.92, 2e-5);
    // Above the toe the value is ((0.5 + 0.055) / 1.055) ^ 2.4 = 0.21404.
    EXPECT_NEAR(cmsEvalToneCurveFloat(srgbCurve, 0.5f), 0.21404, 2e-5);
    EXPECT_FLOAT_EQ(cmsEvalToneCurveFloat(srgbCurve, 1.0f), 1.0f);
    EXPECT_TRUE(cmsIsToneCurveLinear(adobeCurve) == FALSE);
    // 563 / 256 = 2.19921875 is the nearest a curve tag's 8.8 fixed-point gamma comes to 2.2; the
    // expected value is about 0.2178.
    EXPECT_NEAR(cmsEvalToneCurveFloat(adobeCurve, 0.5f), std::pow(0.5, 563.0 / 256.0), 1e-5);
    cmsCloseProfile(srgb);
    cmsCloseProfile(adobe);
}

// The largest CIE76 difference between the D50 Lab values (relative
// colorimetric) that two RGB profiles give for a 6x6x6 grid, the primaries,
// secondaries and a ramp of greys, in 8-bit or 16-bit input.
double MaxDeltaE(cmsHPROFILE a, cmsHPROFILE b, bool sixteenBit) {
    std::vector<uint16_t> rgb;  // 0..65535
    auto add = [&](unsigned r, unsigned g, unsigned bl) { rgb.insert(rgb.end(), {uint16_t(r), uint16_t(g), uint16_t(bl)}); };
    // 13107 is 65535 / 5 and also 51 * 257, so six steps reach both ends of the range and each one
    // is an exact 8-bit level.
    for (unsigned r = 0; r < 6; ++r)
        for (unsigned g = 0; g < 6; ++g)
            for (unsigned bl = 0; bl < 6; ++bl) add(r * 13107, g * 13107, bl * 13107);
    for (unsigned v = 0; v <= 255; v += 5) add(v * 257, v * 257, v * 257);
    // Levels 1, 2, 3 and 8 of 255 lie in the linear toe of the sRGB curve, where the grid has no
    // point except zero.
    for (unsigned v : {1u, 2u, 3u, 8u, 128u, 254u}) {
        add(v * 257, 0, 0);
        add(0, v * 257, 0);
        add(0, 0, v * 257);
    }
    const size_t n = rgb.size() / 3;

    cmsHPROFILE lab = cmsCreateLab4Profile(cmsD50_xyY());
    // Lab comes out as doubles in both cases, so only the input depth changes and no output
    // rounding adds to the difference.
    const cmsUInt32Number in = sixteenBit ? TYPE_RGB_16 : TYPE_RGB_8;
    cmsHTRANSFORM ta = cmsCreateTransform(a, in, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM tb = cmsCreateTransform(b, in, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCloseProfile(lab);
    // ASSERT macros need a function returning void, so a failure is recorded here and the 1e9
    // below then exceeds the agreement limit as well.
    EXPECT_NE(ta, nullptr);
    EXPECT_NE(tb, nullptr);
    if (!ta || !tb) return 1e9;

    std::vector<cmsCIELab> la(n), lb(n);
    if (sixteenBit) {
        cmsDoTransform(ta, rgb.data(), la.data(), static_cast<cmsUInt32Number>(n));
        cmsDoTransform(tb, rgb.data(), lb.data(), static_cast<cmsUInt32Number>(n));
    } else {
        std::vector<uint8_t> rgb8(rgb.size());
        // The division is exact, because every value added above is a multiple of 257.
        for (size_t i = 0; i < rgb.size(); ++i) rgb8[i] = static_cast<uint8_t>(rgb[i] / 257);
        cmsDoTransform(ta, rgb8.data(), la.data(), static_cast<cmsUInt32Number>(n));
        cmsDoTransform(tb, rgb8.data(), lb.data(), static_cast<cmsUInt32Number>(n));
    }
    cmsDeleteTransform(ta);
    cmsDeleteTransform(tb);
    double worst = 0;
    for (size_t i = 0; i < n; ++i) worst = std::max(worst, cmsDeltaE(&la[i], &lb[i]));
    return worst;
}

// Little CMS adapts the D65 primaries to the D50 connection space itself. The profile keeps its
// own copy of the curve, so the single gamma can be freed here; the caller closes the returned
// handle.
cmsHPROFILE LittleCmsAdobeRGB() {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return h;
}

TEST(BuiltinProfiles, SRGBAgreesWithLittleCmsOwnSRGB) {
    cmsHPROFILE ours = cmsOpenProfileFromMem(sRGB_ICC, kSRGBProfileBytes);
    cmsHPROFILE reference = cmsCreate_sRGBProfile();
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(reference, nullptr);
    // The limit leaves room for a sampled curve being compared with the parametric one that Little
    // CMS uses.
    EXPECT_LT(MaxDeltaE(ours, reference, false), 0.5);
    EXPECT_LT(MaxDeltaE(ours, reference, true), 0.5);
    cmsCloseProfile(ours);
    cmsCloseProfile(reference);
}

TEST(BuiltinProfiles, AdobeRGBAgreesWithLittleCmsBuiltFromTheSameColorimetry) {
    cmsHPROFILE ours = cmsOpenProfileFromMem(AdobeRGB_ICC, kAdobeRGBProfileBytes);
    cmsHPROFILE reference = LittleCmsAdobeRGB();
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(reference, nullptr);
    EXPECT_LT(MaxDeltaE(ours, reference, false), 0.5);
    EXPECT_LT(MaxDeltaE(ours, reference, true), 0.5);
    cmsCloseProfile(ours);
    cmsCloseProfile(reference);
}

TEST(BuiltinProfiles, TheTwoProfilesAreNotInterchangeable) {
    // Guards the comparison above: a swapped or mislabelled profile fails it.
    cmsHPROFILE srgb = cmsOpenProfileFromMem(sRGB_ICC, kSRGBProfileBytes);
    cmsHPROFILE adobe = LittleCmsAdobeRGB();
    EXPECT_GT(MaxDeltaE(srgb, adobe, false), 10.0);
    cmsCloseProfile(srgb);
    cmsCloseProfile(adobe);
}

TEST(BuiltinProfiles, CommittedSourceMatchesGenerator) {
#ifndef VYR_PROFILE_GENERATOR
    GTEST_SKIP() << "the generator is not part of this build";
#else
    // The generator writes into the build tree, so the committed file is not touched. Both paths
    // are quoted in the command because they may contain spaces.
    const std::string out = std::string(VYR_BINARY_DIR) + "/builtin_profiles_check.cpp";
    const std::string command = std::string("\"") + VYR_PROFILE_GENERATOR + "\" \"" + out + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string generated = vyr_test::ReadText(out);
    // The file is removed before the comparison, so a mismatch leaves nothing behind.
    std::remove(out.c_str());
    const std::string committed = vyr_test::ReadText(std::string(VYR_SOURCE_DIR) + "/host/icc/BuiltinProfiles.cpp");
    ASSERT_FALSE(generated.empty());
    // EXPECT_TRUE on the comparison keeps a mismatch from printing two whole source files, as
    // EXPECT_EQ would.
    EXPECT_TRUE(generated == committed)
        << "host/icc/BuiltinProfiles.cpp is stale: cmake --build build --target regenerate_builtin_profiles";
#endif
}

}  // namespace
