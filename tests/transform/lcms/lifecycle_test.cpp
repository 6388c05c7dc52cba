// The Little CMS transform's states: Create's checks, Ready and Empty, the
// defaults, and what a failure leaves behind.
#include <gtest/gtest.h>

#include <memory>

#include "support/TestSupport.h"
#include "support/LcmsReference.h"
#include "transform/lcms/VYRColorManagementTransformLCMS.h"

using namespace vyr_internal;

using namespace vyr_test;

namespace {

class LcmsLifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(srgb.Create_sRGB());
        ASSERT_TRUE(adobe.Create_AdobeRGB());
        t.reset(static_cast<VYRColorManagementTransformLCMS*>(
            VYRColorManagementTransform::GetNewInstance(API_LCMS)));
        ASSERT_NE(t, nullptr);
    }

    VYRColorManagementProfile srgb{API_LCMS}, adobe{API_LCMS};
    std::unique_ptr<VYRColorManagementTransformLCMS> t;
    VYRPixelType rgb8{3, PixelSize_8U, PixelFormat_RGB};
    VYRPixelType rgb16{3, PixelSize_16S, PixelFormat_RGB};
};

TEST_F(LcmsLifecycle, CreateWithThreePlaneImagesIsReady) {
    ASSERT_TRUE(t->Create(&srgb, &rgb8, &adobe, &rgb16, 0));
    EXPECT_TRUE(t->IsOk());
    EXPECT_EQ(t->GetSourceFormat(), 0x41019u);
    EXPECT_EQ(t->GetDestinationFormat(), 0x4101Au);
    EXPECT_EQ(t->GetSourceType(), &rgb8);
    EXPECT_EQ(t->GetDestinationType(), &rgb16);
    EXPECT_NE(t->GetEngineTransform(), nullptr);
    EXPECT_EQ(t->GetAPI_ID(), API_LCMS);
}

TEST_F(LcmsLifecycle, RefusedPixelTypesLeaveItEmpty) {
    VYRPixelType interleavedRgb(1, PixelSize_8U, PixelFormat_RGB);  // gray for the engine
    VYRPixelType thirtyTwo(3, static_cast<VYRPixelSize>(0x14), PixelFormat_RGB);
    struct Case { const VYRPixelType* source; const VYRPixelType* destination; };
    for (Case c : {Case{&interleavedRgb, &rgb8}, Case{&rgb8, &interleavedRgb}, Case{nullptr, &rgb8},
                   Case{&rgb8, nullptr}, Case{&thirtyTwo, &rgb8}}) {
        ASSERT_TRUE(t->Create(&srgb, &rgb8, &adobe, &rgb8, 0));
        EXPECT_FALSE(t->Create(&srgb, c.source, &adobe, c.destination, 0));
        // Past the profile checks the old transform is gone.
        EXPECT_FALSE(t->IsOk());
        EXPECT_EQ(t->GetEngineTransform(), nullptr);
        EXPECT_EQ(t->GetSourceType(), nullptr);
        EXPECT_EQ(t->GetSourceFormat(), 0u);
    }
}

TEST_F(LcmsLifecycle, ProfileFailuresKeepTheOldTransform) {
    VYRMemoryImage source(5, 2, rgb8), destination(5, 2, rgb8);
    FillRandom(source, 1);
    ASSERT_TRUE(t->Create(&srgb, &source, &adobe, &destination, 0));
    cmsHTRANSFORM engine = t->GetEngineTransform();

    VYRColorManagementProfile empty(API_LCMS), icm(API_ICM), otherEngine(static_cast<VYRColorManagementAPI_ID>(2));
    ASSERT_TRUE(icm.Create_sRGB());
    struct Case { const VYRColorManagementProfile* from; const VYRColorManagementProfile* to; };
    for (Case c : {Case{&empty, &adobe}, Case{&srgb, &empty}, Case{&icm, &adobe}, Case{&srgb, &icm},
                   Case{nullptr, &adobe}, Case{&srgb, nullptr}, Case{&otherEngine, &adobe}}) {
        EXPECT_FALSE(t->Create(c.from, &rgb8, c.to, &rgb8, 0));
        EXPECT_TRUE(t->IsOk());
        EXPECT_EQ(t->GetEngineTransform(), engine);
        EXPECT_EQ(t->GetSourceType(), &source);
    }
    // and still converts
    EXPECT_TRUE(t->Transform(nullptr, nullptr, nullptr));
    EXPECT_NE(PixelBytes(destination), std::vector<unsigned char>(30, 0));
}

TEST_F(LcmsLifecycle, CreateOnReadyReplacesTheTransform) {
    ASSERT_TRUE(t->Create(&srgb, &rgb8, &adobe, &rgb8, 0));
    ASSERT_TRUE(t->Create(&adobe, &rgb16, &srgb, &rgb8, 1));
    EXPECT_TRUE(t->IsOk());
    EXPECT_EQ(t->GetSourceFormat(), 0x4101Au);
}

TEST_F(LcmsLifecycle, DestroyChain) {
    ASSERT_TRUE(t->Create(&srgb, &rgb8, &adobe, &rgb8, 0));
    EXPECT_TRUE(t->Destroy());
    EXPECT_FALSE(t->IsOk());
    EXPECT_EQ(t->GetEngineTransform(), nullptr);
    EXPECT_EQ(t->GetSourceType(), nullptr);
    EXPECT_EQ(t->GetDestinationType(), nullptr);
    EXPECT_EQ(t->GetDestinationFormat(), 0u);
    EXPECT_TRUE(t->Destroy());
    EXPECT_FALSE(t->Transform(nullptr, nullptr, nullptr));
}

// A default without a format makes IsOk false; the engine transform is
// still released when the object ends (the leak checker of the sanitizer
// build would see it otherwise).
TEST_F(LcmsLifecycle, FormatlessDefaultsStillReleaseTheEngineTransform) {
    ASSERT_TRUE(t->Create(&srgb, &rgb8, &adobe, &rgb8, 0));
    VYRPixelType none;
    EXPECT_TRUE(t->SetPixelTypes(&none, &rgb8));
    EXPECT_FALSE(t->IsOk());
    EXPECT_TRUE(t->Done());
    EXPECT_EQ(t->GetEngineTransform(), nullptr);
}

// Init forgets the engine transform and the defaults: IsOk false, nothing
// converted. It releases the engine transform rather than dropping it, which
// would leak it (the leak checker of the sanitizer build sees that).
TEST_F(LcmsLifecycle, InitOnAReadyTransformReleasesTheEngineTransform) {
    ASSERT_TRUE(t->Create(&srgb, &rgb8, &adobe, &rgb8, 0));
    EXPECT_TRUE(t->Init());
    EXPECT_FALSE(t->IsOk());
    EXPECT_EQ(t->GetEngineTransform(), nullptr);
    EXPECT_EQ(t->GetSourceType(), nullptr);
    EXPECT_EQ(t->GetSourceFormat(), 0u);
    EXPECT_FALSE(t->Transform(nullptr, nullptr, nullptr));
    EXPECT_TRUE(t->Destroy());
}

// The defaults may change after Create; images of the new defaults' format
// do not match what the engine transform was built for and are refused
// (the scratch rows would not hold what the engine reads).
TEST_F(LcmsLifecycle, DefaultsOfAnotherFormatAreNotConverted) {
    ASSERT_TRUE(t->Create(&srgb, &rgb8, &adobe, &rgb8, 0));
    VYRMemoryImage source(64, 2, rgb16), destination(64, 2, rgb16);
    FillRandom(source, 2);
    const std::vector<unsigned char> before = PixelBytes(destination);
    EXPECT_TRUE(t->SetPixelTypes(&source, &destination));
    EXPECT_TRUE(t->IsOk());
    EXPECT_FALSE(t->Transform(nullptr, nullptr, nullptr));
    EXPECT_EQ(PixelBytes(destination), before);
}

TEST_F(LcmsLifecycle, DefaultsThatAreNotImagesAreNotConverted) {
    ASSERT_TRUE(t->Create(&srgb, &rgb8, &adobe, &rgb8, 0));
    EXPECT_FALSE(t->Transform(nullptr, nullptr, nullptr));
}

TEST_F(LcmsLifecycle, SingleColoursOnAnEmptyTransform) {
    uint8_t a = 10, b = 20, c = 30;
    EXPECT_FALSE(t->TransformColor8(&a, &b, &c));
    EXPECT_EQ(a, 10);
    EXPECT_EQ(c, 30);
    int16_t x = -5, y = 100, z = 32767;
    EXPECT_FALSE(t->TransformColor16(&x, &y, &z));
    EXPECT_EQ(x, -5);
    EXPECT_EQ(z, 32767);
}

TEST_F(LcmsLifecycle, ObjectsAndScratchRowsGoBackToTheHostAllocator) {
    CountingAllocator allocator;
    {
        std::unique_ptr<VYRColorManagementTransform> u(VYRColorManagementTransform::GetNewInstance(API_LCMS));
        VYRMemoryImage source(33, 3, rgb8), destination(33, 3, rgb16);
        const long images = allocator.Outstanding();
        ASSERT_TRUE(u->Create(&srgb, &source, &adobe, &destination, 0));
        ASSERT_TRUE(u->Transform(&source, &destination, nullptr));
        EXPECT_EQ(allocator.Outstanding(), images);
    }
    EXPECT_EQ(allocator.Outstanding(), 0);
}

}  // namespace
