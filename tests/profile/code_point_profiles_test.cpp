// The library's named profiles (Display P3, BT.2020, BT.709, ProPhoto, linear
// sRGB) and its profiles from ITU-T H.273 code points: their colorimetry
// against the published primaries and whites and against profiles Little CMS
// builds from the same colorimetry, their code points and identities, and the
// HDR encodings' reference white.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "profile/ImageIOBinding.h"
#include "host/metadata/VYRExif.h"
#include "profile/VYRColorManagementProfile.h"
#include "support/ScopedImageIOBinding.h"

using namespace vyr_internal;

namespace {

struct xy {
    double x, y;
};

// Chromaticities only, in the order red, green, blue, white; luminance is left out, and the code
// that turns them into XYZ supplies Y = 1.0.
struct Colorimetry {
    xy red, green, blue, white;
};

const Colorimetry kBT709 = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, {0.3127, 0.3290}};
const Colorimetry kBT2020 = {{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}, {0.3127, 0.3290}};
const Colorimetry kP3D65 = {{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, {0.3127, 0.3290}};
// Same primaries as kP3D65 with a different white, so a profile that ignored the white of
// primaries code 11 would match kP3D65 instead and fail.
const Colorimetry kDCIP3 = {{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, {0.314, 0.351}};
// Differs from kBT709 only in green x (0.29 against 0.30), which is well outside the 1e-4
// tolerance ExpectColorimetry uses.
const Colorimetry kBT601_625 = {{0.64, 0.33}, {0.29, 0.60}, {0.15, 0.06}, {0.3127, 0.3290}};
const Colorimetry kSMPTE170M = {{0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}, {0.3127, 0.3290}};
const Colorimetry kROMM = {{0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}, {0.3457, 0.3585}};

// The published curves, as Little CMS's own parametric curves.
enum Curve { kSRGBCurve, kBT709Curve, kLinear, kGamma18, kGamma22, kGamma28 };

cmsToneCurve* BuildCurve(Curve curve) {
    switch (curve) {
        case kSRGBCurve: {
            // Little CMS's type 4 takes {g, a, b, c, d}: Y = (aX + b)^g from X = d upwards and Y =
            // cX below it. At the break, 0.04045 / 12.92 is about 0.00313, where both branches
            // meet.
            const double p[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
            return cmsBuildParametricToneCurve(nullptr, 4, p);
        }
        case kBT709Curve: {
            // BT.2020's exact alpha and beta of the curve BT.709 rounds.
            const double alpha = 1.09929682680944, beta = 0.018053968510807;
            // This is the decoding direction, signal to light, so the break is given as a signal:
            // 4.5 * beta is about 0.0812. At X = 1 the terms 1/alpha and (alpha - 1)/alpha add up
            // to 1, so white stays at 1.
            const double p[5] = {1 / 0.45, 1 / alpha, (alpha - 1) / alpha, 1 / 4.5, 4.5 * beta};
            return cmsBuildParametricToneCurve(nullptr, 4, p);
        }
        case kLinear: return cmsBuildGamma(nullptr, 1.0);
        case kGamma18: return cmsBuildGamma(nullptr, 1.8);
        case kGamma22: return cmsBuildGamma(nullptr, 2.2);
        case kGamma28: return cmsBuildGamma(nullptr, 2.8);
    }
    // Reached only by a value outside the enumerators, as the switch returns for each of them.
    return nullptr;
}

// Builds the independent reference the library's profiles are measured against. The caller owns
// the returned handle and must close it.
cmsHPROFILE LittleCmsProfile(const Colorimetry& c, Curve curve) {
    const cmsCIExyY white = {c.white.x, c.white.y, 1.0};
    const cmsCIExyYTRIPLE primaries = {{c.red.x, c.red.y, 1.0}, {c.green.x, c.green.y, 1.0}, {c.blue.x, c.blue.y, 1.0}};
    cmsToneCurve* t = BuildCurve(curve);
    // One curve serves all three channels. The profile keeps its own copy, so the curve is freed
    // once below and not three times.
    cmsToneCurve* curves[3] = {t, t, t};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(t);
    return h;
}

// Opens the library's bytes with plain Little CMS, so the checks don't lean on the library's own
// parser. Little CMS copies the memory block, so the handle stays valid apart from p; the caller
// closes it. Null when there are no bytes.
cmsHPROFILE Open(const VYRColorManagementProfile& p) {
    const VYRICCProfile& record = p.GetVYRICCProfile();
    return record.data ? cmsOpenProfileFromMem(record.data, record.size) : nullptr;
}

// The largest CIE76 difference between the D50 Lab values (relative
// colorimetric, no optimisation) of two RGB profiles over a 9x9x9 grid and a
// ramp of dark greys, in 16-bit input.
double MaxDeltaE(cmsHPROFILE a, cmsHPROFILE b) {
    std::vector<uint16_t> rgb;
    // Nine steps of 8191.875 span the full range: 8 * 8191.875 = 65535. Fractions are cut off, so
    // step 4 gives 32767.
    for (unsigned r = 0; r < 9; ++r)
        for (unsigned g = 0; g < 9; ++g)
            for (unsigned bl = 0; bl < 9; ++bl)
                rgb.insert(rgb.end(), {uint16_t(r * 8191.875), uint16_t(g * 8191.875), uint16_t(bl * 8191.875)});
    // Adds the 16 greys 0, 257, ... 3855. The grid's first step above black is 8191, already past
    // the linear toe of both the sRGB curve (up to about 2651) and the BT.709 curve (up to about
    // 5324), so without this ramp an error in the toe would go unseen.
    for (unsigned v = 0; v < 4096; v += 257) rgb.insert(rgb.end(), {uint16_t(v), uint16_t(v), uint16_t(v)});
    const size_t n = rgb.size() / 3;
    cmsHPROFILE lab = cmsCreateLab4Profile(cmsD50_xyY());
    cmsHTRANSFORM ta =
        cmsCreateTransform(a, TYPE_RGB_16, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    cmsHTRANSFORM tb =
        cmsCreateTransform(b, TYPE_RGB_16, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    // A transform doesn't need its profiles once it is made, so the Lab profile can go now, before
    // the early return below. The handles a and b stay with the caller.
    cmsCloseProfile(lab);
    if (!ta || !tb) {
        // The failure has to be recorded here: the 1e9 returned below breaks an upper bound such
        // as 0.05, but would satisfy the guard that expects a difference above 5.0.
        ADD_FAILURE() << "no transform";
        if (ta) cmsDeleteTransform(ta);
        if (tb) cmsDeleteTransform(tb);
        return 1e9;
    }
    std::vector<cmsCIELab> la(n), lb(n);
    cmsDoTransform(ta, rgb.data(), la.data(), cmsUInt32Number(n));
    cmsDoTransform(tb, rgb.data(), lb.data(), cmsUInt32Number(n));
    cmsDeleteTransform(ta);
    cmsDeleteTransform(tb);
    double worst = 0;
    for (size_t i = 0; i < n; ++i) worst = std::max(worst, cmsDeltaE(&la[i], &lb[i]));
    return worst;
}

// The chromaticity of a colorant tag, adapted back from the D50 connection
// space to the profile's own white with Little CMS's Bradford adaptation.
xy ColorantChromaticity(cmsHPROFILE h, cmsTagSignature tag, const xy& white) {
    // The tag data belongs to the profile handle, so it isn't freed here and must not be used
    // after the handle is closed.
    const auto* colorant = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, tag));
    // A missing tag gives (0, 0), which lies outside the tolerance of every published primary
    // above, so the caller's comparison fails.
    if (!colorant) return {0, 0};
    const cmsCIExyY whitexyY = {white.x, white.y, 1.0};
    cmsCIEXYZ whiteXYZ, adapted;
    cmsxyY2XYZ(&whiteXYZ, &whitexyY);
    // The argument order is source white, then target white. Colorants are stored relative to D50,
    // so D50 is the source; swapping the two would shift the colour the wrong way instead of
    // undoing the adaptation.
    cmsAdaptToIlluminant(&adapted, cmsD50_XYZ(), &whiteXYZ, colorant);
    cmsCIExyY out;
    cmsXYZ2xyY(&out, &adapted);
    return {out.x, out.y};
}

// Checks the white and the three colorants against the published values. A failed ASSERT here
// leaves only this helper; the calling test goes on.
void ExpectColorimetry(cmsHPROFILE h, const Colorimetry& c) {
    const auto* wtpt = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, cmsSigMediaWhitePointTag));
    ASSERT_NE(wtpt, nullptr);
    cmsCIExyY white;
    // The media white is compared without adaptation, so the tag has to hold the profile's own
    // white and not D50.
    cmsXYZ2xyY(&white, wtpt);
    // ICC XYZ values are stored in steps of 1/65536, about 1.5e-5, so exact equality can't be
    // expected.
    EXPECT_NEAR(white.x, c.white.x, 2e-5);
    EXPECT_NEAR(white.y, c.white.y, 2e-5);
    const struct {
        cmsTagSignature tag;
        xy published;
    } colorants[] = {{cmsSigRedColorantTag, c.red}, {cmsSigGreenColorantTag, c.green}, {cmsSigBlueColorantTag, c.blue}};
    for (const auto& colorant : colorants) {
        const xy got = ColorantChromaticity(h, colorant.tag, c.white);
        EXPECT_NEAR(got.x, colorant.published.x, 1e-4);
        EXPECT_NEAR(got.y, colorant.published.y, 1e-4);
    }
}

// ---- the named profiles -------------------------------------------------------

struct Named {
    // Becomes the suffix of the test name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // A pointer to the creating method, so one test body can run every row: (p.*n.create)().
    bool (VYRColorManagementProfile::*create)();
    VYRColorManagementProfileID id;
    const char* description;
    Colorimetry colorimetry;
    Curve curve;
    bool hasCodePoints;
    // Left empty and not compared when hasCodePoints is false, as for ProPhoto.
    VYRCodePoints codePoints;
};

// Drives both NamedProfile tests and the check that the hashes differ, so a row added here is
// covered by all three. The strings must match GetDescription() exactly.
const Named kNamed[] = {
    {"DisplayP3", &VYRColorManagementProfile::Create_DisplayP3, ProfileID_DisplayP3,
     "Display P3 built-in (P3-D65, sRGB curve)", kP3D65, kSRGBCurve, true, {12, 13, 0, 1}},
    {"Rec2020", &VYRColorManagementProfile::Create_Rec2020, ProfileID_Rec2020, "Rec. ITU-R BT.2020 built-in",
     kBT2020, kBT709Curve, true, {9, 1, 0, 1}},
    {"Rec709", &VYRColorManagementProfile::Create_Rec709, ProfileID_Rec709, "Rec. ITU-R BT.709 built-in", kBT709,
     kBT709Curve, true, {1, 1, 0, 1}},
    {"ProPhoto", &VYRColorManagementProfile::Create_ProPhoto, ProfileID_ProPhoto,
     "ProPhoto RGB built-in (ROMM, gamma 1.8)", kROMM, kGamma18, false, {}},
    {"LinearSRGB", &VYRColorManagementProfile::Create_LinearSRGB, ProfileID_LinearSRGB, "Linear sRGB built-in",
     kBT709, kLinear, true, {1, 8, 0, 1}},
};

class NamedProfile : public ::testing::TestWithParam<Named> {};

TEST_P(NamedProfile, IsTheMatrixTrcProfileOfThePublishedColorimetry) {
    const Named& n = GetParam();
    VYRColorManagementProfile p(API_LCMS);
    ASSERT_TRUE((p.*n.create)());
    EXPECT_EQ(p.GetID(), n.id);
    EXPECT_EQ(p.GetDescription(), n.description);
    EXPECT_TRUE(p.IsRGBColorSpaceProfile());
    EXPECT_TRUE(p.IsDisplayClassProfile());
    // Must hold also for the Rec709 and LinearSRGB rows, which share sRGB's primaries and white
    // and differ only in the curve.
    EXPECT_FALSE(p.Is_sRGB());
    EXPECT_FALSE(p.IsHDR());

    cmsHPROFILE ours = Open(p);
    ASSERT_NE(ours, nullptr);
    // The header's encoded form of version 2.1.
    EXPECT_EQ(cmsGetEncodedICCversion(ours), 0x02100000u);
    EXPECT_TRUE(cmsIsMatrixShaper(ours));
    ExpectColorimetry(ours, n.colorimetry);
    cmsHPROFILE reference = LittleCmsProfile(n.colorimetry, n.curve);
    EXPECT_LT(MaxDeltaE(ours, reference), 0.05);
    // Guards the comparison: the same curve on sRGB's primaries is far off
    // (linear sRGB against sRGB's curve instead).
    cmsHPROFILE other = n.colorimetry.red.x == 0.64 && n.colorimetry.green.x == 0.30
                            ? LittleCmsProfile(kBT709, n.curve == kLinear ? kSRGBCurve : kLinear)
                            : LittleCmsProfile(kBT709, n.curve);
    EXPECT_GT(MaxDeltaE(ours, other), 5.0);
    cmsCloseProfile(other);
    cmsCloseProfile(reference);

    // The code points stand in a 'cicp' tag. (Little CMS reads that tag only
    // from version 4 profiles; these are version 2, which every reader takes.)
    VYRCodePoints cp{};
    // Compares the return value itself, so ProPhoto passes only if the call reports that it has no
    // code points.
    ASSERT_EQ(p.GetCodePoints(&cp), n.hasCodePoints);
    if (n.hasCodePoints) {
        EXPECT_EQ(cp.colourPrimaries, n.codePoints.colourPrimaries);
        EXPECT_EQ(cp.transferCharacteristics, n.codePoints.transferCharacteristics);
        EXPECT_EQ(cp.matrixCoefficients, 0);
        EXPECT_EQ(cp.videoFullRangeFlag, 1);
    }
    cmsCloseProfile(ours);
}

TEST_P(NamedProfile, SameIdentityOnBothEnginesByIdAndByBytes) {
    const Named& n = GetParam();
    // lcms and icm differ in engine only, again repeats lcms in a second object, fromId takes the
    // route through the id, and raw gets the bytes alone.
    VYRColorManagementProfile lcms(API_LCMS), icm(API_ICM), again(API_LCMS), fromId(API_LCMS), raw(API_LCMS);
    ASSERT_TRUE((lcms.*n.create)());
    ASSERT_TRUE((icm.*n.create)());
    ASSERT_TRUE((again.*n.create)());
    ASSERT_TRUE(fromId.CreateFromID(n.id));
    EXPECT_EQ(icm.GetID(), n.id);
    EXPECT_EQ(lcms.GetHash(), icm.GetHash());
    // The equality above would also hold if both engines answered -2, so that value is excluded
    // here.
    EXPECT_NE(lcms.GetHash(), -2);
    EXPECT_TRUE(lcms.IsSameAs(again));
    EXPECT_TRUE(lcms.IsSameAs(fromId));
    EXPECT_FALSE(lcms.IsSameAs(icm));  // engines differ

    // The same bytes as raw profile bytes: the same profile by hash and digest.
    ASSERT_TRUE(raw.CreateFromVYRICCProfile(&lcms.GetVYRICCProfile()));
    // The id records how the profile was made, so it differs from n.id here although IsSameAs
    // holds: sameness does not rest on the id.
    EXPECT_EQ(raw.GetID(), ProfileID_ICC);
    EXPECT_TRUE(raw.IsSameAs(lcms));
    // Both start zeroed, so the comparison of the transfer codes reads defined values also for
    // ProPhoto, where the calls report no code points.
    VYRCodePoints a{}, b{};
    EXPECT_EQ(raw.GetCodePoints(&a), lcms.GetCodePoints(&b));
    EXPECT_EQ(a.transferCharacteristics, b.transferCharacteristics);

    // A copy holds its own bytes and answers alike.
    VYRColorManagementProfile copy(lcms);
    EXPECT_EQ(copy.GetID(), n.id);
    EXPECT_EQ(copy.GetHash(), lcms.GetHash());
    // Different addresses show that the copy doesn't share the source's buffer.
    EXPECT_NE(copy.GetVYRICCProfile().data, lcms.GetVYRICCProfile().data);
    EXPECT_TRUE(copy.IsSameAs(lcms));
}

INSTANTIATE_TEST_SUITE_P(Library, NamedProfile, ::testing::ValuesIn(kNamed),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NamedProfiles, AreFiveDifferentProfiles) {
    std::vector<int32_t> hashes;
    for (const Named& n : kNamed) {
        VYRColorManagementProfile p(API_LCMS);
        ASSERT_TRUE((p.*n.create)());
        hashes.push_back(p.GetHash());
    }
    VYRColorManagementProfile srgb(API_LCMS), adobe(API_LCMS);
    ASSERT_TRUE(srgb.Create_sRGB());
    ASSERT_TRUE(adobe.Create_AdobeRGB());
    hashes.push_back(srgb.GetHash());
    hashes.push_back(adobe.GetHash());
    // Sorting puts equal hashes side by side, so adjacent_find reaches the end only if all seven,
    // the five named ones plus sRGB and Adobe RGB, are distinct.
    std::sort(hashes.begin(), hashes.end());
    EXPECT_EQ(std::adjacent_find(hashes.begin(), hashes.end()), hashes.end());
}

TEST(NamedProfiles, CreateFromIdKnowsThemAndNothingNew) {
    VYRColorManagementProfile p(API_LCMS);
    // Leaves p holding a valid profile, so the IsOk() check below shows that a failed create also
    // drops what was there before.
    ASSERT_TRUE(p.CreateFromID(ProfileID_Rec2020));
    EXPECT_EQ(p.GetID(), ProfileID_Rec2020);
    // A code-point profile needs its code points; the id alone makes nothing.
    EXPECT_FALSE(p.CreateFromID(ProfileID_CodePoints));
    EXPECT_FALSE(p.IsOk());
    EXPECT_FALSE(p.CreateFromID(static_cast<VYRColorManagementProfileID>(11)));
}

TEST(NamedProfiles, WrittenIntoMetadataAsTheirBytes) {
    // Declared first, so it is destroyed last, after the metadata and both profiles.
    vyr_test::ScopedImageIOBinding binding{vyr_test::kImageIOPath};
    VYRColorManagementProfile p3(API_LCMS);
    ASSERT_TRUE(p3.Create_DisplayP3());
    VYRExif exif;
    ASSERT_TRUE(p3.SetToVYRExif(&exif));
    const VYRICCProfile held = vyr_internal::imageio::GetICCProfileNoCopy(&exif);
    // Only the size is compared here; the content is covered by reading the metadata back and
    // asking IsSameAs.
    ASSERT_EQ(held.size, p3.GetVYRICCProfile().size);
    VYRColorManagementProfile back(API_LCMS);
    ASSERT_TRUE(back.CreateFromVYRExif(&exif));
    EXPECT_EQ(back.GetID(), ProfileID_ICC);
    EXPECT_TRUE(back.IsSameAs(p3));
}

// ---- profiles from code points ------------------------------------------------

struct CodePointCase {
    const char* name;
    VYRCodePoints codePoints;
    VYRColorManagementProfileID id;  // what the code points give
    Colorimetry colorimetry;
    Curve curve;
};

// Different code points may lead to one profile: transfer codes 1, 6, 14 and 15 all expect the
// BT.709 curve, so {9, 14, 9, 0} and {9, 15, 9, 1} both give ProfileID_Rec2020. Pairs without a
// named profile, such as {9, 8, 0, 1}, expect ProfileID_CodePoints.
const CodePointCase kSdrCodePoints[] = {
    {"sRGB", {1, 13, 0, 1}, ProfileID_sRGB, kBT709, kSRGBCurve},
    {"DisplayP3", {12, 13, 0, 1}, ProfileID_DisplayP3, kP3D65, kSRGBCurve},
    {"Rec709", {1, 1, 0, 1}, ProfileID_Rec709, kBT709, kBT709Curve},
    {"Rec709As601Curve", {1, 6, 1, 0}, ProfileID_Rec709, kBT709, kBT709Curve},
    {"Rec2020TenBit", {9, 14, 9, 0}, ProfileID_Rec2020, kBT2020, kBT709Curve},
    {"Rec2020TwelveBit", {9, 15, 9, 1}, ProfileID_Rec2020, kBT2020, kBT709Curve},
    {"LinearSRGB", {1, 8, 0, 1}, ProfileID_LinearSRGB, kBT709, kLinear},
    {"LinearRec2020", {9, 8, 0, 1}, ProfileID_CodePoints, kBT2020, kLinear},
    {"LinearDisplayP3", {12, 8, 0, 1}, ProfileID_CodePoints, kP3D65, kLinear},
    {"DciP3WithSRGBCurve", {11, 13, 0, 1}, ProfileID_CodePoints, kDCIP3, kSRGBCurve},
    {"DisplayP3WithBT709Curve", {12, 1, 0, 1}, ProfileID_CodePoints, kP3D65, kBT709Curve},
    {"BT601Gamma28", {5, 5, 5, 0}, ProfileID_CodePoints, kBT601_625, kGamma28},
    {"SMPTE170MGamma22", {6, 4, 6, 0}, ProfileID_CodePoints, kSMPTE170M, kGamma22},
};

class SdrCodePoints : public ::testing::TestWithParam<CodePointCase> {};

TEST_P(SdrCodePoints, GiveTheProfileOfTheirColorimetry) {
    const CodePointCase& c = GetParam();
    VYRColorManagementProfile p(API_LCMS);
    ASSERT_TRUE(p.CreateFromCodePoints(c.codePoints));
    EXPECT_EQ(p.GetID(), c.id);
    EXPECT_FALSE(p.IsHDR());
    VYRCodePoints cp{};
    ASSERT_TRUE(p.GetCodePoints(&cp));
    // The transfer code isn't compared, as it need not come back as given: {9, 14, 9, 0} becomes
    // the Rec2020 profile, whose own transfer code is 1 in kNamed.
    EXPECT_EQ(cp.colourPrimaries, c.codePoints.colourPrimaries);
    // Whatever matrix and range went in, the profile describes full-range RGB: {6, 4, 6, 0} is
    // expected back with matrix 0 and range flag 1.
    EXPECT_EQ(cp.matrixCoefficients, 0);
    EXPECT_EQ(cp.videoFullRangeFlag, 1);

    if (c.id == ProfileID_sRGB) {
        EXPECT_TRUE(p.Is_sRGB());  // the built-in, checked with the built-ins
        return;
    }
    cmsHPROFILE ours = Open(p);
    ASSERT_NE(ours, nullptr);
    ExpectColorimetry(ours, c.colorimetry);
    cmsHPROFILE reference = LittleCmsProfile(c.colorimetry, c.curve);
    EXPECT_LT(MaxDeltaE(ours, reference), 0.05);
    cmsCloseProfile(reference);
    cmsCloseProfile(ours);
}

INSTANTIATE_TEST_SUITE_P(Library, SdrCodePoints, ::testing::ValuesIn(kSdrCodePoints),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CodePoints, RefusedWhenTheLibraryCanNotMakeTheirProfile) {
    // Each row spoils one field of an otherwise accepted set. Range flag 0 is refused only
    // together with matrix 0, that is, for RGB; kSdrCodePoints has {1, 6, 1, 0}, which must be
    // accepted.
    const VYRCodePoints refused[] = {
        {2, 13, 0, 1},   // primaries unspecified
        {1, 2, 0, 1},    // transfer unspecified
        {0, 13, 0, 1},   // reserved
        {22, 13, 0, 1},  // EBU Tech 3213: not known here
        {1, 17, 0, 1},   // SMPTE ST 428: not known here
        {1, 13, 0, 0},   // narrow-range RGB
        {1, 13, 0, 2},   // no such range flag
    };
    for (const VYRCodePoints& cp : refused) {
        VYRColorManagementProfile p(API_LCMS);
        // Gives p something to lose, so that IsOk() being false afterwards proves the release and
        // not just an object that was never filled.
        ASSERT_TRUE(p.Create_sRGB());
        EXPECT_FALSE(p.CreateFromCodePoints(cp)) << int(cp.colourPrimaries) << "/" << int(cp.transferCharacteristics);
        EXPECT_FALSE(p.IsOk());  // what it held was released
        EXPECT_FALSE(p.GetCodePoints(nullptr));
    }
}

TEST(CodePoints, TheMatrixAndTheRangeOfYCbCrDoNotChangeTheProfile) {
    VYRColorManagementProfile rgb(API_LCMS), ycbcr(API_LCMS), other(API_LCMS);
    ASSERT_TRUE(rgb.CreateFromCodePoints({9, 16, 0, 1}));
    // Matrix 9 and range 0 instead of 0 and 1. Equal hashes mean neither field reaches the
    // profile's bytes; the third profile, with primaries 12, shows that the primaries do.
    ASSERT_TRUE(ycbcr.CreateFromCodePoints({9, 16, 9, 0}));
    ASSERT_TRUE(other.CreateFromCodePoints({12, 16, 0, 1}));
    EXPECT_EQ(rgb.GetID(), ProfileID_CodePoints);
    EXPECT_EQ(rgb.GetHash(), ycbcr.GetHash());
    EXPECT_TRUE(rgb.IsSameAs(ycbcr));
    EXPECT_FALSE(rgb.IsSameAs(other));
    VYRColorManagementProfile icm(API_ICM);
    ASSERT_TRUE(icm.CreateFromCodePoints({9, 16, 0, 1}));
    EXPECT_EQ(icm.GetHash(), rgb.GetHash());
}

TEST(CodePoints, KnownForBuiltinsOnlyWhereTheyHaveThem) {
    // The object named empty is never given a profile, so the queries on it must answer false in
    // that state too.
    VYRColorManagementProfile srgb(API_LCMS), adobe(API_LCMS), empty(API_LCMS);
    ASSERT_TRUE(srgb.Create_sRGB());
    ASSERT_TRUE(adobe.Create_AdobeRGB());
    VYRCodePoints cp{};
    ASSERT_TRUE(srgb.GetCodePoints(&cp));
    EXPECT_EQ(cp.colourPrimaries, 1);
    EXPECT_EQ(cp.transferCharacteristics, 13);
    EXPECT_FALSE(adobe.GetCodePoints(&cp));
    EXPECT_FALSE(empty.GetCodePoints(&cp));
    EXPECT_FALSE(empty.IsHDR());
}

// ---- HDR: PQ and HLG ------------------------------------------------------------

// The PQ signal of a luminance in cd/m^2 (SMPTE ST 2084 inverse EOTF).
double PQSignal(double nits) {
    const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
                 c3 = 2392.0 / 4096 * 32;
    // The signal covers 0 to 10000 cd/m^2. At 10000, y is 1 and c1 + c2 equals 1 + c3 (both
    // 19.6875), so the result is 1; 203 cd/m^2 gives about 0.58. Zero light gives a tiny positive
    // value, not exactly 0.
    const double y = std::pow(nits / 10000.0, m1);
    return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}

double SRGBEncode(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

// Greys through a profile into Little CMS's own sRGB, exactly (floats, no
// optimisation): the sRGB values.
std::vector<float> GreysToSRGB(const VYRColorManagementProfile& p, const std::vector<float>& signals) {
    cmsHPROFILE source = Open(p);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t =
        cmsCreateTransform(source, TYPE_RGB_FLT, srgb, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    // The output starts as zeros, so it can be read below even when no transform was made.
    std::vector<float> in, out(signals.size() * 3);
    for (float s : signals) in.insert(in.end(), {s, s, s});
    if (t) cmsDoTransform(t, in.data(), out.data(), cmsUInt32Number(signals.size()));
    // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns one; the cleanup below also has to run.
    EXPECT_NE(t, nullptr);
    if (t) cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    if (source) cmsCloseProfile(source);
    std::vector<float> greys;
    // The inputs are neutral, so one channel is enough; index 3 * i + 1 is the green of pixel i.
    for (size_t i = 0; i < signals.size(); ++i) greys.push_back(out[3 * i + 1]);
    return greys;
}

struct HdrCase {
    const char* name;
    VYRCodePoints codePoints;
    const char* description;
    // Runs parallel to srgb: signals[i] must come out as srgb[i], so both need the same length,
    // which the test asserts before comparing.
    std::vector<float> signals;
    std::vector<double> srgb;  // expected sRGB grey
};

// For HLG signal 0.5, (1/12)^1.2 is about 0.0507, so the display shows about 50.7 cd/m^2, a
// quarter of the 203 white, and the sRGB grey is about 0.54. The HLG row goes in with matrix 9,
// yet its description must say 9/18/0, as the matrix isn't kept.
const HdrCase kHdr[] = {
    // PQ: 203 cd/m^2 is the SDR white; 100 cd/m^2 is 100/203 of it; 1000
    // cd/m^2 is clipped to white; black stays black.
    {"BT2020PQ",
     {9, 16, 0, 1},
     "BT.2020, PQ, 203 cd/m2 white built-in (code points 9/16/0)",
     {float(PQSignal(203)), float(PQSignal(100)), float(PQSignal(1000)), 0.0f},
     {1.0, SRGBEncode(100.0 / 203), 1.0, 0.0}},
    {"DisplayP3PQ",
     {12, 16, 0, 1},
     "Display P3, PQ, 203 cd/m2 white built-in (code points 12/16/0)",
     {float(PQSignal(203)), float(PQSignal(20.3))},
     {1.0, SRGBEncode(0.1)}},
    // HLG: signal 0.75 is the reference white (BT.2408); 0.5 is scene light
    // 1/12, 1000 * (1/12)^1.2 cd/m^2 on the nominal display.
    {"BT2020HLG",
     {9, 18, 9, 0},
     "BT.2020, HLG, 203 cd/m2 white built-in (code points 9/18/0)",
     {0.75f, 0.5f, 1.0f},
     {1.0, SRGBEncode(1000 * std::pow(1.0 / 12, 1.2) / 203), 1.0}},
};

class HdrCodePoints : public ::testing::TestWithParam<HdrCase> {};

TEST_P(HdrCodePoints, ReferenceWhiteIsTheSdrWhiteAndAboveItIsClipped) {
    const HdrCase& c = GetParam();
    VYRColorManagementProfile p(API_LCMS);
    ASSERT_TRUE(p.CreateFromCodePoints(c.codePoints));
    EXPECT_EQ(p.GetID(), ProfileID_CodePoints);
    EXPECT_TRUE(p.IsHDR());
    EXPECT_EQ(p.GetDescription(), c.description);
    VYRCodePoints cp{};
    ASSERT_TRUE(p.GetCodePoints(&cp));
    EXPECT_EQ(cp.transferCharacteristics, c.codePoints.transferCharacteristics);
    const std::vector<float> greys = GreysToSRGB(p, c.signals);
    ASSERT_EQ(greys.size(), c.srgb.size());
    // The tolerance 1/510 is half a step of an 8-bit sRGB value.
    for (size_t i = 0; i < greys.size(); ++i)
        EXPECT_NEAR(greys[i], c.srgb[i], 1.0 / 510) << "signal " << c.signals[i];

    // The bytes keep the code points: raw bytes and copies are HDR too.
    VYRColorManagementProfile raw(API_LCMS);
    ASSERT_TRUE(raw.CreateFromVYRICCProfile(&p.GetVYRICCProfile()));
    EXPECT_TRUE(raw.IsHDR());
    VYRColorManagementProfile copy(API_ICM);
    // The assigned temporary is gone at the end of this statement, so the create that follows
    // works on an object that must stand on its own.
    copy = VYRColorManagementProfile(API_ICM);
    ASSERT_TRUE(copy.CreateFromCodePoints(c.codePoints));
    VYRColorManagementProfile second(copy);
    EXPECT_TRUE(second.IsHDR());
    EXPECT_EQ(second.GetID(), ProfileID_CodePoints);
    // second was made on the ICM engine and then copied, p on Little CMS; equal hashes show that
    // neither the engine nor the copy changes the identity.
    EXPECT_EQ(second.GetHash(), p.GetHash());
}

INSTANTIATE_TEST_SUITE_P(Library, HdrCodePoints, ::testing::ValuesIn(kHdr),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
