// A profile whose bytes were searched to hash like the built-in sRGB (the
// colord swapped-primaries profile with 12 bytes appended after its declared
// size, made by tests/profile/tools/find_hash_collision.cpp) is told apart by
// its digest on both engines: it is not sRGB, not the same as sRGB, gets its
// own cache entry, leaves genuine sRGB conversions alone and is written back
// as itself.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "cache/ICCTransformCache.h"
#include "host/icc/BuiltinProfiles.h"
#include "host/image/VYRImage.h"
#include "host/metadata/VYRExif.h"
#include "profile/ImageIOBinding.h"
#include "profile/VYRColorManagementProfile.h"
#include "support/ScopedImageIOBinding.h"
#include "support/TestSupport.h"
#include "transform/VYRColorManagementTransform.h"

using namespace vyr_internal;

using namespace vyr_test;

namespace {

const std::string kForgedPath = std::string(VYR_TEST_DATA_DIR) + "/forged/swapped-primaries-with-srgb-hash.icc";
constexpr const char* kSwappedPath = "/usr/share/color/icc/colord/SwappedRedAndGreen.icc";

using Rgb = std::array<uint16_t, 3>;

// One pixel through a transform, as a planar 16-bit image.
Rgb Convert(VYRColorManagementTransform* transform, VYRImage& in, VYRImage& out, Rgb rgb) {
    for (int p = 0; p < 3; ++p) *static_cast<uint16_t*>(in.GetChannelBufferAddress(p)) = rgb[p];
    EXPECT_TRUE(transform->Transform(&in, &out, nullptr));
    Rgb result;
    for (int p = 0; p < 3; ++p) result[p] = *static_cast<const uint16_t*>(out.GetChannelBufferAddress(p));
    return result;
}

class ForgedIdentity : public ::testing::TestWithParam<VYRColorManagementAPI_ID> {
protected:
    void SetUp() override {
        forgedBytes = ReadFile(kForgedPath);
        ASSERT_EQ(forgedBytes.size(), ReadFile(kSwappedPath).size() + 12);
        ASSERT_TRUE(forged.CreateFromFile(kForgedPath.c_str()));
        ASSERT_TRUE(srgb.Create_sRGB());
        ASSERT_TRUE(adobe.Create_AdobeRGB());
        // The forgery is real: the visible hash is the built-in sRGB's.
        ASSERT_EQ(forged.GetHash(), srgb.GetHash());
    }
    std::vector<unsigned char> forgedBytes;
    VYRColorManagementProfile forged{GetParam()}, srgb{GetParam()}, adobe{GetParam()};
    VYRMemoryImage in{1, 1, VYRPixelType(3, PixelSize_16U, PixelFormat_RGB)};
    VYRMemoryImage out{1, 1, VYRPixelType(3, PixelSize_16U, PixelFormat_RGB)};
};

TEST_P(ForgedIdentity, IsNeitherSRGBNorTheSameAsIt) {
    EXPECT_EQ(forged.GetID(), ProfileID_File);
    EXPECT_FALSE(forged.Is_sRGB());
    EXPECT_FALSE(forged.Is_AdobeRGB());
    EXPECT_FALSE(forged.IsSameAs(srgb));
    EXPECT_FALSE(srgb.IsSameAs(forged));

    // The same bytes as raw bytes, and a copy, are the forged profile.
    VYRColorManagementProfile raw(GetParam());
    VYRICCProfile record{uint32_t(forgedBytes.size()), forgedBytes.data()};
    ASSERT_TRUE(raw.CreateFromVYRICCProfile(&record));
    EXPECT_FALSE(raw.Is_sRGB());
    EXPECT_TRUE(raw.IsSameAs(forged));
    VYRColorManagementProfile copy(forged);
    EXPECT_TRUE(copy.IsSameAs(forged));
    EXPECT_FALSE(copy.IsSameAs(srgb));
    EXPECT_EQ(copy.GetHash(), srgb.GetHash());

    // Genuine built-in bytes from a file still are sRGB.
    const std::string genuine = WriteTempFile("genuine-srgb.icc", sRGB_ICC, kSRGBProfileBytes);
    VYRColorManagementProfile fromFile(GetParam());
    ASSERT_TRUE(fromFile.CreateFromFile(genuine.c_str()));
    EXPECT_TRUE(fromFile.Is_sRGB());
    EXPECT_TRUE(fromFile.IsSameAs(srgb));
    EXPECT_FALSE(fromFile.IsSameAs(forged));
}

// Whichever comes first, the forged and the genuine profile get two entries,
// and the genuine conversion is the one a transform of its own gives.
TEST_P(ForgedIdentity, GetsItsOwnCacheEntry) {
    std::unique_ptr<VYRColorManagementTransform> direct(VYRColorManagementTransform::GetNewInstance(GetParam()));
    ASSERT_TRUE(direct->Create(&srgb, &in, &adobe, &out, 0));
    const Rgb red{65535, 0, 0};
    const Rgb genuineRed = Convert(direct.get(), in, out, red);

    for (bool forgedFirst : {true, false}) {
        SCOPED_TRACE(forgedFirst ? "forged first" : "genuine first");
        ICCTransformCache cache;
        VYRColorManagementTransform* forgedT = nullptr;
        VYRColorManagementTransform* genuineT = nullptr;
        if (forgedFirst) forgedT = cache.GetTransform(&forged, &in, &adobe, &out);
        genuineT = cache.GetTransform(&srgb, &in, &adobe, &out);
        if (!forgedFirst) forgedT = cache.GetTransform(&forged, &in, &adobe, &out);
        ASSERT_NE(forgedT, nullptr);
        ASSERT_NE(genuineT, nullptr);
        EXPECT_NE(forgedT, genuineT);
        EXPECT_EQ(Convert(genuineT, in, out, red), genuineRed);
        EXPECT_NE(Convert(forgedT, in, out, red), genuineRed);

        // Later requests hit their own entries, also from other objects
        // holding the same bytes.
        VYRColorManagementProfile forgedAgain(GetParam()), srgbAgain(GetParam());
        ASSERT_TRUE(forgedAgain.CreateFromFile(kForgedPath.c_str()));
        ASSERT_TRUE(srgbAgain.Create_sRGB());
        EXPECT_EQ(cache.GetTransform(&forgedAgain, &in, &adobe, &out), forgedT);
        EXPECT_EQ(cache.GetTransform(&srgbAgain, &in, &adobe, &out), genuineT);
        // The output side is keyed the same way.
        VYRColorManagementTransform* toForged = cache.GetTransform(&adobe, &in, &forged, &out);
        VYRColorManagementTransform* toSRGB = cache.GetTransform(&adobe, &in, &srgb, &out);
        ASSERT_NE(toForged, nullptr);
        EXPECT_NE(toForged, toSRGB);
    }
}

// Metadata written for the forged profile holds its own bytes, not the
// built-in sRGB's marking.
TEST_P(ForgedIdentity, IsWrittenIntoMetadataAsItself) {
    ScopedImageIOBinding binding(kImageIOPath);
    VYRExif exif;
    ASSERT_TRUE(forged.SetToVYRExif(&exif));
    const VYRICCProfile held = vyr_internal::imageio::GetICCProfileNoCopy(&exif);
    ASSERT_NE(held.data, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(held.data, held.data + held.size), forgedBytes);

    // Read back from that metadata it is still not sRGB.
    VYRColorManagementProfile back(GetParam());
    ASSERT_TRUE(back.CreateFromVYRExif(&exif));
    EXPECT_FALSE(back.Is_sRGB());
    EXPECT_TRUE(back.IsSameAs(forged));
}

INSTANTIATE_TEST_SUITE_P(Engines, ForgedIdentity, ::testing::Values(API_LCMS, API_ICM),
                         [](const ::testing::TestParamInfo<VYRColorManagementAPI_ID>& info) {
                             return std::string(info.param == API_LCMS ? "Lcms" : "Icm");
                         });

}  // namespace
