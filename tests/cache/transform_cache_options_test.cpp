// The transform cache with options: the key covers the intent and every
// option (the proofing profile by its identity), so a request gets a
// transform built with what it asked for, never one built with other options.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "cache/ICCTransformCache.h"
#include "host/image/VYRImage.h"
#include "profile/VYRColorManagementProfile.h"
#include "support/TestSupport.h"
#include "support/TiffSamples.h"
#include "transform/VYRColorManagementTransform.h"

using namespace vyr_test;

namespace {

// The converted pixels of a transform, on a fixed image of random colours.
std::vector<uint8_t> Pixels(VYRColorManagementTransform* t) {
    VYRMemoryImage in(16, 4, VYRPixelType(1, PixelSize_8U, PixelFormat_XRGB)), out(16, 4, in);
    std::mt19937 random(4);
    auto* p = static_cast<uint8_t*>(in.GetChannelBufferAddress(0));
    for (int i = 0; i < in.GetRowByteSize() * 4; ++i) p[i] = uint8_t(random());
    EXPECT_TRUE(t->Transform(&in, &out, nullptr));
    const auto* q = static_cast<const uint8_t*>(out.GetChannelBufferAddress(0));
    std::vector<uint8_t> bytes;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16 * 4; ++x)
            if (x % 4 != 3) bytes.push_back(q[y * out.GetRowByteSize() + x]);
    return bytes;
}

class CacheOptions : public ::testing::TestWithParam<VYRColorManagementAPI_ID> {};

TEST_P(CacheOptions, OtherOptionsAreOtherEntriesAndEachIsBuiltAsAsked) {
    if (!std::ifstream(kGhostscriptSwop)) GTEST_SKIP() << "libgs-common is not installed";
    const VYRColorManagementAPI_ID api = GetParam();
    VYRColorManagementProfile adobe(api), srgb(api), swop(api), swopAgain(api), psCmyk(api);
    ASSERT_TRUE(adobe.CreateFromFile(kColordAdobeRGB) && srgb.CreateFromFile(kColordSRGB));
    ASSERT_TRUE(swop.CreateFromFile(kGhostscriptSwop) && swopAgain.CreateFromFile(kGhostscriptSwop));
    ASSERT_TRUE(psCmyk.CreateFromFile(kGhostscriptPsCmyk));
    VYRImage in(16, 4, VYRPixelType(1, PixelSize_8U, PixelFormat_XRGB)), out(16, 4, in);

    ICCTransformCache cache;
    VYRTransformOptions plain, bpc, proof, proofAgain, otherProof, gamut, redAlarm, absolute;
    bpc.blackPointCompensation = true;
    proof.proofingProfile = &swop;
    proofAgain.proofingProfile = &swopAgain;  // the same bytes: the same identity
    otherProof.proofingProfile = &psCmyk;
    gamut = proof;
    gamut.gamutCheck = true;
    redAlarm = gamut;
    redAlarm.alarmColor[0] = 0xFFFF;
    redAlarm.alarmColor[1] = redAlarm.alarmColor[2] = 0;
    absolute.adaptationState = 0.5;

    VYRColorManagementTransform* byCreate = cache.GetTransform(&adobe, &in, &srgb, &out);
    const std::vector<VYRTransformOptions*> all = {&plain, &bpc, &proof, &otherProof, &gamut, &redAlarm, &absolute};
    std::vector<VYRColorManagementTransform*> got;
    for (VYRTransformOptions* o : all) {
        VYRColorManagementTransform* t = cache.GetTransform(&adobe, &in, &srgb, &out, 1, *o);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(cache.GetTransform(&adobe, &in, &srgb, &out, 1, *o), t) << "a second request is a hit";
        for (VYRColorManagementTransform* earlier : got) EXPECT_NE(t, earlier);
        EXPECT_NE(t, byCreate) << "the plain entry is not one with options";
        got.push_back(t);
    }
    EXPECT_EQ(cache.GetTransform(&adobe, &in, &srgb, &out, 1, proofAgain), got[2]);
    EXPECT_NE(cache.GetTransform(&adobe, &in, &srgb, &out, 0, proof), got[2]) << "the intent is in the key";
    EXPECT_EQ(cache.GetTransform(&adobe, &in, &srgb, &out), byCreate);

    // Each entry converts as a transform built with its options does (those
    // with a gamut check, slow to build, are told apart by their pixels below).
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i]->gamutCheck) continue;
        std::unique_ptr<VYRColorManagementTransform> fresh(VYRColorManagementTransform::GetNewInstance(api));
        ASSERT_TRUE(fresh->CreateWithOptions(&adobe, &in, &srgb, &out, 1, *all[i]));
        EXPECT_EQ(Pixels(got[i]), Pixels(fresh.get())) << "options " << i;
    }
    EXPECT_NE(Pixels(got[2]), Pixels(got[4])) << "the gamut check paints";
    EXPECT_NE(Pixels(got[4]), Pixels(got[5])) << "in its own colour";
}

INSTANTIATE_TEST_SUITE_P(Engines, CacheOptions, ::testing::Values(API_LCMS, API_ICM),
                         [](const ::testing::TestParamInfo<VYRColorManagementAPI_ID>& info) {
                             return std::string(info.param == API_LCMS ? "LittleCms" : "Icm");
                         });

}  // namespace
