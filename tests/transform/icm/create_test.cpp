// The ICM-engine transform: factory, Create with its checks and traces, the
// intents that reach the platform, the lifecycle, and single colours.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "platform/IcmTransform.h"
#include "support/TestSupport.h"
#include "transform/icm/IcmTestSupport.h"
#include "transform/icm/PlatformCallRecorder.h"

using namespace vyr_internal;

using namespace vyr_test;

namespace {

// Drives the transform object through the factory and its public calls, and checks both the
// outcome and what reached the platform. Most tests follow one path: open profiles, Create, then
// convert or destroy, with a PlatformCallRecorder in scope to show the handles, flags and order of
// calls. ExpectTraces collects the messages of refused or failed creations, which are compared
// with this function name and an exact location. Where a recorder is built matters, since it sees
// only the calls made during its lifetime.
constexpr const char* kCreate = "VYRColorManagementTransformICM::Create";

// The raw ids 1 and 4 both lead to an object that reports API_ICM. It is not usable yet: IsOk
// stays false until a Create succeeds.
TEST(IcmFactory, IcmAndDefaultIdsGiveTheEngineOneTransform) {
    for (int id : {1, 4}) {
        auto t = NewTransform(VYRColorManagementAPI_ID(id));
        ASSERT_NE(t, nullptr) << id;
        EXPECT_EQ(t->GetAPI_ID(), API_ICM) << id;
        EXPECT_NE(dynamic_cast<VYRColorManagementTransformICM*>(t.get()), nullptr);
        EXPECT_FALSE(t->IsOk());
    }
}

// The inner scope ends before the count is read, so the transform and the profile are both
// destroyed by then. Create is called as well, so that whatever it allocates is part of the
// balance.
TEST(IcmFactory, ObjectsComeFromTheHostAllocatorAndGoBack) {
    CountingAllocator allocator;
    {
        auto profile = SRGBOn(API_ICM);
        auto t = NewTransform(API_ICM);
        ASSERT_NE(t, nullptr);
        VYRPixelType type(1, PixelSize_8U, PixelFormat_RGB);
        ASSERT_TRUE(t->Create(profile.get(), &type, profile.get(), &type, 0));
    }
    EXPECT_EQ(allocator.Outstanding(), 0);
    // With 0 allocations left to succeed, the very next one fails. The factory must answer with
    // null and leave nothing outstanding.
    allocator.FailAllocationAfter(0);
    EXPECT_EQ(VYRColorManagementTransform::GetNewInstance(API_ICM), nullptr);
    EXPECT_EQ(allocator.Outstanding(), 0);
}

// What reaches CreateMultiProfileTransform: both profiles' handles, the
// mapped intent twice, BEST_MODE and INDEX_DONT_CARE.
TEST(IcmCreate, HandsThePlatformBothProfilesAndTheMappedIntentTwice) {
    auto source = SRGBOn(API_ICM), destination = AdobeOn(API_ICM);
    ASSERT_TRUE(source && destination);
    // Values 0 to 3 map to the four platform intents; anything above falls back to perceptual. The
    // cases 4, 5 and 4294967295, which is uint32_t(-1), cover the near and far ends of that range.
    const struct {
        uint32_t given;
        DWORD reaching;
    } kIntents[] = {{0, INTENT_PERCEPTUAL},
                    {1, INTENT_RELATIVE_COLORIMETRIC},
                    {2, INTENT_SATURATION},
                    {3, INTENT_ABSOLUTE_COLORIMETRIC},
                    {4, INTENT_PERCEPTUAL},
                    {5, INTENT_PERCEPTUAL},
                    {uint32_t(-1), INTENT_PERCEPTUAL}};
    VYRPixelType type(1, PixelSize_8U, PixelFormat_RGB);
    for (const auto& c : kIntents) {
        // A new recorder for each case keeps creates at one entry. The transform is declared after
        // it and so is destroyed first, while the recorder is still in place.
        PlatformCallRecorder calls;
        auto t = NewTransform(API_ICM);
        ASSERT_TRUE(t->Create(source.get(), &type, destination.get(), &type, c.given)) << c.given;
        ASSERT_EQ(calls.creates.size(), 1u);
        const auto& call = calls.creates[0];
        // Order matters here: source first, destination second. Swapped handles would convert in
        // the wrong direction.
        EXPECT_EQ(call.profiles, (std::vector<HPROFILE>{source->GetCMSProfile(), destination->GetCMSProfile()}));
        EXPECT_EQ(call.intents, (std::vector<DWORD>{c.reaching, c.reaching})) << c.given;
        EXPECT_EQ(call.flags, BEST_MODE);
        EXPECT_EQ(call.preferredCmm, INDEX_DONT_CARE);
        EXPECT_TRUE(t->IsOk());
        EXPECT_EQ(static_cast<VYRColorManagementTransformICM*>(t.get())->GetEngineTransform(), call.result);
    }
}

TEST(IcmCreate, DefaultsAreThePixelTypesGiven) {
    auto profile = SRGBOn(API_ICM);
    // The two types differ in planes and sample size, and are compared by address below, so a swap
    // of source and destination would show.
    VYRPixelType a(1, PixelSize_8U, PixelFormat_RGB), b(3, PixelSize_16U, PixelFormat_RGB);
    VYRColorManagementTransformICM* t =
        static_cast<VYRColorManagementTransformICM*>(VYRColorManagementTransform::GetNewInstance(API_ICM));
    // Takes ownership of the object; the raw pointer stays only to reach the methods of the ICM
    // class.
    std::unique_ptr<VYRColorManagementTransform> owner(t);
    ASSERT_TRUE(t->Create(profile.get(), &a, profile.get(), &b, 0));
    // The transform holds the caller's own address, not a copy, so the pixel types must outlive
    // their use as defaults.
    EXPECT_EQ(t->GetSourceType(), &a);
    EXPECT_EQ(t->GetDestinationType(), &b);
    // Null pixel types are accepted; Transform then has no defaults.
    ASSERT_TRUE(t->Create(profile.get(), nullptr, profile.get(), nullptr, 0));
    // The second Create replaced the earlier default with null instead of keeping the old one.
    EXPECT_EQ(t->GetSourceType(), nullptr);
}

// Each refused profile is traced with its own message and location; a
// transform made earlier stays in place and still converts.
TEST(IcmCreate, RefusedProfilesAreTracedAndLeaveTheOldTransform) {
    auto icm = SRGBOn(API_ICM), lcms = SRGBOn(API_LCMS);
    // Neither object is ever filled, so both count as invalid whatever engine they were made for.
    VYRColorManagementProfile invalid(API_ICM), invalidLcms(API_LCMS);
    ASSERT_TRUE(icm && lcms);
    VYRMemoryImage image(2, 1, VYRPixelType(1, PixelSize_8U, PixelFormat_RGB));
    SetRGB(image, 0, 0, 255, 0, 0);

    // The cases also fix the order of the checks, since only one trace may appear. Two invalid
    // profiles report just the input, an invalid Little CMS destination is a bad output profile
    // before its engine is looked at, and two Little CMS profiles report the source's location,
    // 163, not 164.
    const struct {
        const VYRColorManagementProfile* source;
        const VYRColorManagementProfile* destination;
        Trace trace;
    } kCases[] = {
        {nullptr, icm.get(), {"bad input profile", kCreate, ".\\ColorManagementTransformICM(161)"}},
        {&invalid, icm.get(), {"bad input profile", kCreate, ".\\ColorManagementTransformICM(161)"}},
        {&invalid, &invalid, {"bad input profile", kCreate, ".\\ColorManagementTransformICM(161)"}},
        {icm.get(), nullptr, {"bad output profile", kCreate, ".\\ColorManagementTransformICM(162)"}},
        {icm.get(), &invalidLcms, {"bad output profile", kCreate, ".\\ColorManagementTransformICM(162)"}},
        {lcms.get(), icm.get(), {"not an ICM profile", kCreate, ".\\ColorManagementTransformICM(163)"}},
        {lcms.get(), lcms.get(), {"not an ICM profile", kCreate, ".\\ColorManagementTransformICM(163)"}},
        {icm.get(), lcms.get(), {"not an ICM profile", kCreate, ".\\ColorManagementTransformICM(164)"}},
    };
    auto t = NewTransform(API_ICM);
    // The image is given as both defaults, so the argument-free Transform in the loop converts it
    // in place.
    ASSERT_TRUE(t->Create(icm.get(), &image, icm.get(), &image, 0));
    const HTRANSFORM engine = static_cast<VYRColorManagementTransformICM*>(t.get())->GetEngineTransform();
    for (const auto& c : kCases) {
        ExpectTraces traces;
        PlatformCallRecorder calls;
        EXPECT_FALSE(t->Create(c.source, &image, c.destination, &image, 0));
        EXPECT_EQ(traces.Traces(), std::vector<Trace>{c.trace}) << c.trace.location;
        // Every check runs before the old transform is released; that is why a refused Create
        // costs the caller nothing.
        EXPECT_TRUE(calls.order.empty());  // nothing released, nothing built
        EXPECT_TRUE(t->IsOk());
        EXPECT_EQ(static_cast<VYRColorManagementTransformICM*>(t.get())->GetEngineTransform(), engine);
        // The old transform and its defaults still convert.
        EXPECT_TRUE(t->Transform(nullptr, nullptr, nullptr));
        // The recorder was empty just above, so this one entry comes from the Transform call of
        // this pass.
        EXPECT_EQ(calls.bitmaps.size(), 1u);
    }
    // After eight in-place passes from sRGB to sRGB full red is still 255, so no pass damaged the
    // pixels.
    EXPECT_EQ(GetColour(image, 0, 0, 0), 255u);
}

// A platform failure after the old transform has been released leaves the
// object Empty and is traced.
TEST(IcmCreate, PlatformFailureIsTracedAndLeavesTheObjectEmpty) {
    auto profile = SRGBOn(API_ICM);
    VYRPixelType type(1, PixelSize_8U, PixelFormat_RGB);
    auto t = NewTransform(API_ICM);
    ASSERT_TRUE(t->Create(profile.get(), &type, profile.get(), &type, 0));
    // Saved now, because the next Create releases this handle and the object then no longer has
    // it.
    const HTRANSFORM old = static_cast<VYRColorManagementTransformICM*>(t.get())->GetEngineTransform();

    ExpectTraces traces;
    PlatformCallRecorder calls;
    calls.failCreate = true;
    EXPECT_FALSE(t->Create(profile.get(), &type, profile.get(), &type, 2));
    // Release comes before creation. Once the platform refuses the new transform there is no old
    // one to go back to, unlike with a refused profile.
    EXPECT_EQ(calls.order, (std::vector<std::string>{"DeleteColorTransform", "CreateMultiProfileTransform"}));
    EXPECT_EQ(calls.deletes, std::vector<HTRANSFORM>{old});
    EXPECT_EQ(traces.Traces(), (std::vector<Trace>{{"CreateMultiProfileTransform() failed", kCreate,
                                                    ".\\ColorManagementTransformICM(189)"}}));
    EXPECT_FALSE(t->IsOk());
    // The defaults are dropped along with the handle, so no pointer to the caller's pixel type
    // remains.
    EXPECT_EQ(static_cast<VYRColorManagementTransformICM*>(t.get())->GetSourceType(), nullptr);
    EXPECT_EQ(IcmEngineTransformCount(old), -1);  // really released
}

TEST(IcmLifecycle, DoneReleasesOnceAndEveryChainEndsEmpty) {
    auto profile = SRGBOn(API_ICM);
    VYRPixelType type(1, PixelSize_8U, PixelFormat_RGB);
    // Declared outside the block, so that the release made by the transform's destructor is still
    // recorded.
    PlatformCallRecorder calls;
    {
        auto t = NewTransform(API_ICM);
        EXPECT_TRUE(t->Destroy());  // nothing held: no platform call
        EXPECT_TRUE(calls.deletes.empty());
        ASSERT_TRUE(t->Create(profile.get(), &type, profile.get(), &type, 0));
        const HTRANSFORM engine = calls.creates.at(0).result;
        EXPECT_TRUE(t->Destroy());
        EXPECT_TRUE(t->Destroy());
        // Two calls of Destroy but a single release: the first one clears the handle, and the
        // second finds nothing to do.
        EXPECT_EQ(calls.deletes, std::vector<HTRANSFORM>{engine});
        EXPECT_FALSE(t->IsOk());
        // Create on a Ready object releases the old transform first; the
        // destructor releases the last one.
        ASSERT_TRUE(t->Create(profile.get(), &type, profile.get(), &type, 0));
        ASSERT_TRUE(t->Create(profile.get(), &type, profile.get(), &type, 0));
        // One release came from Destroy and one from the Create over a Ready object. Releases
        // follow the order of creation, so deletes[n] is matched with creates[n].result.
        EXPECT_EQ(calls.deletes.size(), 2u);
        EXPECT_EQ(calls.deletes[1], calls.creates.at(1).result);
    }
    EXPECT_EQ(calls.deletes.size(), 3u);
    EXPECT_EQ(calls.deletes[2], calls.creates.at(2).result);
}

// Init forgets the defaults only: the transform stays Ready, but Transform
// without images has nothing to convert.
TEST(IcmLifecycle, InitOnAReadyTransformKeepsTheEngineTransform) {
    auto profile = SRGBOn(API_ICM);
    VYRMemoryImage image(4, 2, VYRPixelType(1, PixelSize_8U, PixelFormat_RGB));
    auto t = NewTransform(API_ICM);
    ASSERT_TRUE(t->Create(profile.get(), &image, profile.get(), &image, 0));
    auto* icm = static_cast<VYRColorManagementTransformICM*>(t.get());
    const HTRANSFORM engine = icm->GetEngineTransform();
    // Started after Create, so that the order stays empty unless Init or a later call goes to the
    // platform.
    PlatformCallRecorder calls;
    EXPECT_TRUE(t->Init());
    EXPECT_TRUE(t->IsOk());
    EXPECT_EQ(icm->GetEngineTransform(), engine);
    EXPECT_EQ(icm->GetSourceType(), nullptr);
    EXPECT_EQ(icm->GetDestinationType(), nullptr);
    EXPECT_FALSE(t->Transform(nullptr, nullptr, nullptr));
    // Covers Init as well as the refused Transform: neither one made a platform call.
    EXPECT_TRUE(calls.order.empty());
    // Given images still convert, and Done still releases the transform.
    EXPECT_TRUE(t->Transform(&image, &image, nullptr));
    EXPECT_TRUE(t->Done());
    // The handle survived Init, so it is still there to be released; losing it in Init would have
    // leaked the platform transform.
    EXPECT_EQ(calls.deletes, std::vector<HTRANSFORM>{engine});
}

TEST(IcmTransform, WithoutATransformOrImagesIsFalseAndSilent) {
    PlatformCallRecorder calls;
    VYRMemoryImage image(2, 2, VYRPixelType(1, PixelSize_8U, PixelFormat_RGB));
    // Still Empty here: the first Transform lacks everything, the second has images but no engine
    // transform.
    auto t = NewTransform(API_ICM);
    EXPECT_FALSE(t->Transform(nullptr, nullptr, nullptr));
    EXPECT_FALSE(t->Transform(&image, &image, nullptr));
    // Created with pixel types that are not images, or with none.
    auto profile = SRGBOn(API_ICM);
    VYRPixelType type(1, PixelSize_8U, PixelFormat_RGB);
    ASSERT_TRUE(t->Create(profile.get(), &type, profile.get(), &type, 0));
    // A plain pixel type describes a layout but has no buffer, so it cannot stand in for a missing
    // image.
    EXPECT_FALSE(t->Transform(nullptr, nullptr, nullptr));
    // One image is not enough. The missing side falls back to its default, which is no image here,
    // and the next case tries it with the source missing.
    EXPECT_FALSE(t->Transform(&image, nullptr, nullptr));
    ASSERT_TRUE(t->Create(profile.get(), nullptr, profile.get(), nullptr, 0));
    EXPECT_FALSE(t->Transform(nullptr, &image, nullptr));
    // The release in the middle belongs to the second Create. No TranslateBitmapBits appears, so
    // each Transform gave up before reaching the platform.
    EXPECT_EQ(calls.order, (std::vector<std::string>{"CreateMultiProfileTransform", "DeleteColorTransform",
                                                     "CreateMultiProfileTransform"}));
}

// Single colours: 8-bit samples widened as v * 257, 15-bit samples as
// (v << 1) | (v >> 14); results narrowed back.
TEST(IcmColor, SamplesReachThePlatformWidenedAndComeBackNarrowed) {
    auto profile = SRGBOn(API_ICM);
    VYRPixelType type(1, PixelSize_8U, PixelFormat_RGB);
    auto t = NewTransform(API_ICM);
    ASSERT_TRUE(t->Create(profile.get(), &type, profile.get(), &type, 0));
    PlatformCallRecorder calls;
    // Both ends of the range and one value between: 0x12 is 18, and 18 * 257 = 4626 = 0x1212, the
    // byte repeated in both halves.
    uint8_t r8 = 0, g8 = 255, b8 = 0x12;
    ASSERT_TRUE(t->TransformColor8(&r8, &g8, &b8));
    ASSERT_EQ(calls.colors.size(), 1u);
    EXPECT_EQ(calls.colors[0].count, 1u);
    EXPECT_EQ(calls.colors[0].inputType, COLOR_RGB);
    EXPECT_EQ(calls.colors[0].outputType, COLOR_RGB);
    EXPECT_EQ(calls.colors[0].input[0].rgb.red, 0);
    EXPECT_EQ(calls.colors[0].input[0].rgb.green, 65535);
    EXPECT_EQ(calls.colors[0].input[0].rgb.blue, 0x1212);
    // Through sRGB to sRGB, 0 and 255 come back unchanged.
    EXPECT_EQ(r8, 0);
    EXPECT_EQ(g8, 255);
    // One step of slack for the middle value, which goes through the profiles' curves both ways;
    // the ends must be exact.
    EXPECT_NEAR(b8, 0x12, 1);

    // Worked cases: 16383 gives 32766 | 0 = 32766, while 16384 gives 32768 | 1 = 32769, as bit 14
    // fills the lowest bit. Negative samples are shifted with their sign: -16385 >> 14 is -2,
    // which leaves the lowest bit clear and gives 0xFFFE, and -16384 >> 14 is -1, which gives
    // 0xFFFF.
    const struct {
        int16_t sample;
        WORD widened;
    } kWidening[] = {{0, 0}, {16383, 32766}, {16384, 32769}, {32767, 65535},
                     {int16_t(-32768), 0xFFFE}, {-16385, 0xFFFE}, {-16384, 0xFFFF}, {-1, 0xFFFF}};
    for (const auto& c : kWidening) {
        // Without this, colors[0] would still be the record of an earlier call.
        calls.Clear();
        int16_t r = c.sample, g = c.sample, b = c.sample;
        ASSERT_TRUE(t->TransformColor16(&r, &g, &b));
        ASSERT_EQ(calls.colors.size(), 1u);
        EXPECT_EQ(calls.colors[0].input[0].rgb.red, c.widened) << c.sample;
        EXPECT_EQ(calls.colors[0].input[0].rgb.blue, c.widened) << c.sample;
        EXPECT_GE(r, 0);  // the logical shift brings every result to 0..32767
    }
    // Full scale survives the round trip: 32767 widens to 65535, and 65535 >> 1 is 32767 again.
    int16_t r = 32767, g = 0, b = 0;
    ASSERT_TRUE(t->TransformColor16(&r, &g, &b));
    EXPECT_EQ(r, 32767);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
}

// Single colours agree with the platform's own 16-bit answer.
TEST(IcmColor, ConvertsThroughThePlatform) {
    auto source = SRGBOn(API_ICM), destination = AdobeOn(API_ICM);
    VYRPixelType type(1, PixelSize_8U, PixelFormat_RGB);
    auto t = NewTransform(API_ICM);
    ASSERT_TRUE(t->Create(source.get(), &type, destination.get(), &type, 0));
    // The reference colour is converted in place by a direct platform call on the same engine
    // transform, so only the widening and narrowing around it are under test.
    COLOR c{};
    c.rgb = {65535, 0, 0};
    ASSERT_TRUE(TranslateColors(static_cast<VYRColorManagementTransformICM*>(t.get())->GetEngineTransform(), &c, 1,
                                COLOR_RGB, &c, COLOR_RGB));
    uint8_t r8 = 255, g8 = 0, b8 = 0;
    ASSERT_TRUE(t->TransformColor8(&r8, &g8, &b8));
    // Narrowed with rounding.
    EXPECT_EQ(r8, (c.rgb.red * 255u + 32767u) / 65535u);
    // Adding 32767, half the divisor, rounds to the nearest value: 32768 * 255 / 65535 is about
    // 127.5 and becomes 128, where plain division would give 127.
    EXPECT_EQ(g8, (c.rgb.green * 255u + 32767u) / 65535u);
    EXPECT_EQ(b8, (c.rgb.blue * 255u + 32767u) / 65535u);
    // Loose bounds that do not depend on the reference call, so a mix-up of channels common to
    // both paths would still be caught.
    EXPECT_GT(r8, 200);  // red stays red
    EXPECT_LT(g8, 20);
    int16_t r = 32767, g = 0, b = 0;
    ASSERT_TRUE(t->TransformColor16(&r, &g, &b));
    // The 15-bit path drops the lowest bit without rounding, unlike the 8-bit path above.
    EXPECT_EQ(r, c.rgb.red >> 1);
    EXPECT_EQ(g, c.rgb.green >> 1);
    EXPECT_EQ(b, c.rgb.blue >> 1);
}

TEST(IcmColor, FailuresLeaveTheSamplesAlone) {
    auto t = NewTransform(API_ICM);
    uint8_t r8 = 1, g8 = 2, b8 = 3;
    int16_t r = 4, g = 5, b = 6;
    EXPECT_FALSE(t->TransformColor8(&r8, &g8, &b8));  // Empty
    EXPECT_FALSE(t->TransformColor16(&r, &g, &b));
    auto profile = SRGBOn(API_ICM);
    VYRPixelType type(1, PixelSize_8U, PixelFormat_RGB);
    ASSERT_TRUE(t->Create(profile.get(), &type, profile.get(), &type, 0));
    {
        // The block limits the forced failure: the null checks after it run with the usual
        // platform table back in place.
        PlatformCallRecorder calls;
        calls.failColors = true;
        EXPECT_FALSE(t->TransformColor8(&r8, &g8, &b8));
        EXPECT_FALSE(t->TransformColor16(&r, &g, &b));
        // Both calls got as far as the platform table, so the samples below were kept after a
        // failed conversion and not merely after an early return.
        EXPECT_EQ(calls.colors.size(), 2u);
    }
    // A single null pointer is enough to refuse the colour, and the samples behind the other two
    // pointers must not be written.
    EXPECT_FALSE(t->TransformColor8(nullptr, &g8, &b8));
    EXPECT_FALSE(t->TransformColor16(&r, &g, nullptr));
    EXPECT_EQ(r8, 1);
    EXPECT_EQ(g8, 2);
    EXPECT_EQ(b8, 3);
    EXPECT_EQ(r, 4);
    EXPECT_EQ(g, 5);
    EXPECT_EQ(b, 6);
}

}  // namespace
