// CMYK pixels on both engines: interleaved and planar, 8 and 16 bits, the
// same colours whatever the layout; what the ICM engine cannot have (16-bit
// CMYK bitmaps) refused with its traces; LUT filling stays RGB; the options
// that cannot be honoured refused.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "host/imagetools/ImageTools.h"
#include "host/image/VYRImage.h"
#include "profile/VYRColorManagementProfile.h"
#include "support/TestHarness.h"
#include "support/TestSupport.h"
#include "support/TiffSamples.h"
#include "transform/TransformChain.h"
#include "transform/VYRColorManagementTransform.h"
#include "transform/lcms/VYRColorManagementTransformLCMS.h"

using namespace vyr_internal;

using namespace vyr_test;

namespace {

// Fills CMYK and RGB images with seeded random samples, converts them through transforms made by
// New, and compares the result with Little CMS called directly, with the other engine's bytes or
// with a single-threaded run. SampleAt and SetSample hide the layout, so one loop over x, y and
// sample serves interleaved and planar images of each depth. A transform is first created for a
// pair of images or pixel types and then run. Tests that open the Ghostscript CMYK profile ask
// this function first and skip when the file cannot be opened.
bool HaveGhostscript() { return bool(std::ifstream(kGhostscriptSwop)); }

std::unique_ptr<VYRColorManagementTransform> New(VYRColorManagementAPI_ID api) {
    return std::unique_ptr<VYRColorManagementTransform>(VYRColorManagementTransform::GetNewInstance(api));
}

// Sample s of pixel x, row y, whatever the layout (planes hold one sample a pixel).
uint16_t SampleAt(const VYRImage& image, int x, int y, int s) {
    // The layout is read off the plane count alone: more than one plane means that s selects a
    // plane, one plane means that s is an offset inside the pixel.
    const int bytes = VYRSampleByteSize(image.GetPixelSize());
    const bool planar = image.GetNbChannels() > 1;
    const unsigned char* row = static_cast<const unsigned char*>(image.GetChannelBufferAddress(planar ? s : 0)) +
                               std::ptrdiff_t(y) * image.GetRowByteSize();
    // For an interleaved image the channel sample size covers the whole pixel, so dividing by the
    // depth gives the samples per pixel: 8 / 2 = 4 for 16-bit CMYK.
    const int samples = planar ? 1 : image.GetChannelSampleByteSize() / bytes;
    // For x = 2, s = 3 at 16 bits, the interleaved offset is (2 * 4 + 3) * 2 = 22 bytes into the
    // row; in a planar image it is (2 * 1 + 0) * 2 = 4 bytes into the row of plane 3.
    const unsigned char* p = row + (std::size_t(x) * samples + (planar ? 0 : s)) * bytes;
    if (bytes == 1) return *p;
    // Copied bytewise, so the read depends on neither the alignment of the row nor the type the
    // buffer was allocated as.
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
// The addressing must stay the same as in SampleAt, since the tests write with one and check with
// the other. At 8 bits only the low byte of v is kept, so callers pass values already within the
// depth's range.
void SetSample(VYRImage& image, int x, int y, int s, uint16_t v) {
    const int bytes = VYRSampleByteSize(image.GetPixelSize());
    const bool planar = image.GetNbChannels() > 1;
    unsigned char* row = static_cast<unsigned char*>(image.GetChannelBufferAddress(planar ? s : 0)) +
                         std::ptrdiff_t(y) * image.GetRowByteSize();
    const int samples = planar ? 1 : image.GetChannelSampleByteSize() / bytes;
    unsigned char* p = row + (std::size_t(x) * samples + (planar ? 0 : s)) * bytes;
    if (bytes == 1)
        *p = uint8_t(v);
    else
        std::memcpy(p, &v, 2);
}

// The width is no multiple of 4: a row of an 8-bit plane has 37 sample bytes, which do not end on
// a four-byte boundary, so code that ignores the row stride can show up as shifted rows.
constexpr int kW = 37, kH = 5;

// One CMYK memory layout: 1 plane is interleaved, 4 planes hold one ink each. The name becomes the
// suffix of the generated test, so it has to be unique and made of letters and digits. The rows
// named 15 use the signed 16-bit size, whose samples run from 0 to 32767.
struct Layout {
    const char* name;
    int planes;
    VYRPixelSize size;
};
const Layout kLayouts[] = {{"interleaved8", 1, PixelSize_8U},   {"planar8", 4, PixelSize_8U},
                           {"interleaved16", 1, PixelSize_16U}, {"planar16", 4, PixelSize_16U},
                           {"interleaved15", 1, PixelSize_16S}, {"planar15", 4, PixelSize_16S}};

// The top of a size's samples.
int TopOf(VYRPixelSize size) { return size == PixelSize_8U ? 255 : size == PixelSize_16U ? 65535 : 32767; }

// Little CMS called directly on CMYK 16-bit samples, exactly, as the reference.
std::vector<uint16_t> DirectCmykToRgb(const std::vector<uint16_t>& cmyk) {
    cmsHPROFILE a = cmsOpenProfileFromFile(kGhostscriptSwop, "r");
    cmsHPROFILE b = cmsOpenProfileFromFile(kColordSRGB, "r");
    // Without NOOPTIMIZE, Little CMS may replace the profile pipeline with a precomputed table and
    // interpolate in it, and the reference would carry that error. The perceptual intent equals
    // the 0 that the test passes to CreateWithOptions.
    cmsHTRANSFORM t = cmsCreateTransform(a, TYPE_CMYK_16, b, TYPE_RGB_16, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    std::vector<uint16_t> rgb(cmyk.size() / 4 * 3);
    // The count is in pixels, not samples: 4 values are read and 3 written for each, which is how
    // rgb is sized above.
    cmsDoTransform(t, cmyk.data(), rgb.data(), cmsUInt32Number(cmyk.size() / 4));
    cmsDeleteTransform(t);
    cmsCloseProfile(a);
    cmsCloseProfile(b);
    return rgb;
}

TEST(CmykLayouts, FormatNumbersOfCmykPixelTypes) {
    using T = VYRColorManagementTransformLCMS;
    const VYRPixelType i8(1, PixelSize_8U, PixelFormat_CMYK), p8(4, PixelSize_8U, PixelFormat_CMYK);
    // The planar type is signed, yet the plain 16-bit planar number is expected for it. That
    // number says nothing of a top of 32767, so the range has to be handled apart from the format.
    const VYRPixelType i16(1, PixelSize_16U, PixelFormat_CMYK), p16(4, PixelSize_16S, PixelFormat_CMYK);
    EXPECT_EQ(T::GetCMSFormat(&i8), uint32_t(TYPE_CMYK_8));
    EXPECT_EQ(T::GetCMSFormat(&p8), uint32_t(TYPE_CMYK_8_PLANAR));
    EXPECT_EQ(T::GetCMSFormat(&i16), uint32_t(TYPE_CMYK_16));
    EXPECT_EQ(T::GetCMSFormat(&p16), uint32_t(TYPE_CMYK_16_PLANAR));
    // Four planes of any other format stay RGB and extra; a CMYK pixel is four samples.
    const VYRPixelType rgba(4, PixelSize_8U, PixelFormat_RGB);
    EXPECT_EQ(T::GetCMSFormat(&rgba), uint32_t(TYPE_RGBA_8_PLANAR));
    EXPECT_EQ(i16.GetChannelSampleByteSize(), 8);
    EXPECT_EQ(VYRComponentCount(PixelFormat_CMYK), 4);
}

class CmykLayoutCase : public ::testing::TestWithParam<Layout> {};

// CMYK -> sRGB (planar 16-bit RGB) from every CMYK layout on Little CMS: the
// exact evaluation of the same 16-bit samples, within one code of the
// destination's depth; then back to CMYK in the same layout.
TEST_P(CmykLayoutCase, LittleCmsConvertsEveryLayoutAsTheEngineDoes) {
    if (!HaveGhostscript()) GTEST_SKIP() << "libgs-common is not installed";
    const Layout& l = GetParam();
    VYRColorManagementProfile swop(API_LCMS), srgb(API_LCMS);
    ASSERT_TRUE(swop.CreateFromFile(kGhostscriptSwop) && srgb.CreateFromFile(kColordSRGB));
    VYRMemoryImage cmyk(kW, kH, VYRPixelType(l.planes, l.size, PixelFormat_CMYK));
    VYRMemoryImage rgb(kW, kH, VYRPixelType(3, PixelSize_16U, PixelFormat_RGB));
    std::mt19937 random(3);
    // The same inks as full-range 16-bit samples, appended in y, x, ink order. Pixel (2, 1) is
    // thus number 1 * 37 + 2 = 39 of the reference, and its RGB starts at index 117.
    std::vector<uint16_t> wide;
    const int top = TopOf(l.size);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int s = 0; s < 4; ++s) {
                // The modulus keeps each sample within its depth; top + 1 is at most 65536, which
                // fits an int.
                const uint16_t v = uint16_t(random() % (top + 1));
                SetSample(cmyk, x, y, s, v);
                // Both widenings map the ends exactly. At 8 bits, v * 257 repeats the byte: 128
                // gives 32896 and 255 gives 65535. At 15 bits the top bit is repeated at the
                // bottom: 16384 gives 32768 | 1 = 32769 and 32767 gives 65535. A bare shift would
                // stop at 65534 and make full ink slightly less than full.
                wide.push_back(l.size == PixelSize_8U ? uint16_t(v * 257)
                               : l.size == PixelSize_16U ? v
                                                         : uint16_t((v << 1) | (v >> 14)));
            }
    auto t = New(API_LCMS);
    ASSERT_TRUE(t->CreateWithOptions(&swop, &cmyk, &srgb, &rgb, 0, VYRTransformOptions{}));
    // Null images stand for the pair given to CreateWithOptions, so the result is read from rgb
    // below.
    ASSERT_TRUE(t->Transform(nullptr, nullptr, nullptr));
    const std::vector<uint16_t> expected = DirectCmykToRgb(wide);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int s = 0; s < 3; ++s)
                ASSERT_NEAR(SampleAt(rgb, x, y, s), expected[(std::size_t(y) * kW + x) * 3 + s], 1)
                    << x << "," << y << " sample " << s;

    // And back: every ink sample of the destination layout is written.
    VYRMemoryImage back(kW, kH, VYRPixelType(l.planes, l.size, PixelFormat_CMYK));
    // Each sample is set to the top value beforehand, so that a conversion that writes nothing can
    // be recognised: the count below then reaches all 37 * 5 * 4 = 740 samples.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int s = 0; s < 4; ++s) SetSample(back, x, y, s, uint16_t(top));
    auto r = New(API_LCMS);
    // The source is the RGB image just produced, and the intent is now 1, so this leg is no exact
    // inverse of the first; only range and writing are checked, not the original inks.
    ASSERT_TRUE(r->CreateWithOptions(&srgb, &rgb, &swop, &back, 1, VYRTransformOptions{}));
    ASSERT_TRUE(r->Transform(nullptr, nullptr, nullptr));
    int white = 0;  // the white corner of no input: no ink on paper
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int s = 0; s < 4; ++s) {
                // This can fail only for the signed layouts: 8-bit and unsigned 16-bit samples
                // cannot exceed their top, whereas a result left at full 16-bit range would pass
                // 32767.
                ASSERT_LE(SampleAt(back, x, y, s), top);
                white += SampleAt(back, x, y, s) == top;
            }
    EXPECT_LT(white, kW * kH * 4) << "nothing was written";
}

INSTANTIATE_TEST_SUITE_P(Layouts, CmykLayoutCase, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// The ICM engine: 8-bit CMYK interleaved and planar, into interleaved and
// planar RGB, gives Little CMS's engine's bytes; 16-bit CMYK has no bitmap
// of the platform and is refused with the engine's traces.
TEST(CmykLayouts, IcmEngineAgreesAt8BitsAndRefuses16BitCmyk) {
    if (!HaveGhostscript()) GTEST_SKIP() << "libgs-common is not installed";
    for (int cmykPlanes : {1, 4})
        for (int rgbPlanes : {1, 3}) {
            // Indexed by the engine's enum value, which relies on API_LCMS and API_ICM being 0 and
            // 1.
            std::vector<uint8_t> results[2];
            for (VYRColorManagementAPI_ID api : {API_LCMS, API_ICM}) {
                VYRColorManagementProfile swop(api), srgb(api);
                ASSERT_TRUE(swop.CreateFromFile(kGhostscriptSwop) && srgb.CreateFromFile(kColordSRGB));
                VYRMemoryImage cmyk(kW, kH, VYRPixelType(cmykPlanes, PixelSize_8U, PixelFormat_CMYK));
                // A single RGB plane is taken as XRGB, with a fourth unused byte in each pixel;
                // three planes hold one colour each and need no filler.
                VYRMemoryImage rgb(kW, kH, VYRPixelType(rgbPlanes, PixelSize_8U, rgbPlanes == 1 ? PixelFormat_XRGB
                                                                                                 : PixelFormat_RGB));
                // Seeded anew inside the engine loop, so both engines convert identical inks. A
                // generator shared between them would make the comparison meaningless.
                std::mt19937 random(9);
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x)
                        for (int s = 0; s < 4; ++s) SetSample(cmyk, x, y, s, uint16_t(random() & 255));
                auto t = New(api);
                ASSERT_TRUE(t->CreateWithOptions(&swop, &cmyk, &srgb, &rgb, 0, VYRTransformOptions{}));
                ASSERT_TRUE(t->Transform(nullptr, nullptr, nullptr)) << "engine " << api;
                // Then RGB -> CMYK in the same layouts.
                VYRMemoryImage inks(kW, kH, VYRPixelType(cmykPlanes, PixelSize_8U, PixelFormat_CMYK));
                auto r = New(api);
                // The separation starts from this engine's own RGB output, so a difference in the
                // first conversion can carry over into the inks as well.
                ASSERT_TRUE(r->CreateWithOptions(&srgb, &rgb, &swop, &inks, 1, VYRTransformOptions{}));
                ASSERT_TRUE(r->Transform(nullptr, nullptr, nullptr)) << "engine " << api;
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) {
                        // Seven bytes are stored per pixel, three of RGB and then four of ink. A
                        // mismatch at index i therefore belongs to pixel i / 7, and a remainder of
                        // 3 or more means the inks. The unused byte of XRGB is left out of the
                        // comparison.
                        for (int s = 0; s < 3; ++s) results[api].push_back(uint8_t(SampleAt(rgb, x, y, s)));
                        for (int s = 0; s < 4; ++s) results[api].push_back(uint8_t(SampleAt(inks, x, y, s)));
                    }
            }
            EXPECT_EQ(results[0], results[1]) << cmykPlanes << " CMYK planes, " << rgbPlanes << " RGB planes";
        }

    VYRColorManagementProfile swop(API_ICM), srgb(API_ICM);
    ASSERT_TRUE(swop.CreateFromFile(kGhostscriptSwop) && srgb.CreateFromFile(kColordSRGB));
    VYRMemoryImage cmyk(4, 2, VYRPixelType(1, PixelSize_16U, PixelFormat_CMYK));
    VYRMemoryImage rgb(4, 2, VYRPixelType(1, PixelSize_16U, PixelFormat_RGB));
    auto t = New(API_ICM);
    // Creation succeeds even for 16-bit CMYK; the refusal comes only when Transform needs a
    // bitmap, so the expected traces are declared after this line.
    ASSERT_TRUE(t->CreateWithOptions(&swop, &cmyk, &srgb, &rgb, 0, VYRTransformOptions{}));
    ExpectTraces expect({"unsupported pixel size", "unsupported bitmap format"});
    EXPECT_FALSE(t->Transform(nullptr, nullptr, nullptr));
}

// Fill3DLut is an RGB cube; the image tools' colour arithmetic is RGB: both
// refuse CMYK, while the sample moves take it.
TEST(CmykLayouts, LutFillingAndColourToolsRefuseCmykInterlacingTakesIt) {
    VYRColorManagementProfile srgb(API_LCMS);
    ASSERT_TRUE(srgb.Create_sRGB());
    auto t = New(API_LCMS);
    VYRMemoryImage a(2, 2, VYRPixelType(1, PixelSize_8U, PixelFormat_XRGB)), b(2, 2, a);
    ASSERT_TRUE(t->Create(&srgb, &a, &srgb, &b, 0));
    std::vector<unsigned char> lut(5 * 5 * 5 * 4);
    {
        ExpectTraces expect({"unsupported pixel format"});
        // The buffer is large enough for the request: 20 bytes a row, 100 a slice and 5 slices
        // make its 500 bytes. The pixel format is what gets refused, not the geometry.
        EXPECT_FALSE(t->Fill3DLut(5, PixelFormat_CMYK, PixelSize_8U, 5 * 4, 25 * 4, lut.data()));
    }
    VYRMemoryImage planes(3, 2, VYRPixelType(4, PixelSize_16U, PixelFormat_CMYK));
    VYRMemoryImage pixels(3, 2, VYRPixelType(1, PixelSize_16U, PixelFormat_CMYK));
    // Each sample gets a value of its own, 1000 per ink, 10 per column and 1 per row: ink 3 at (2,
    // 1) is 3021. Swapped inks, columns or rows therefore show up in the number itself.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int s = 0; s < 4; ++s) SetSample(planes, x, y, s, uint16_t(1000 * s + 10 * x + y));
    ASSERT_TRUE(InterlacingImageToImage(&planes, &pixels));
    VYRMemoryImage again(3, 2, planes);
    ASSERT_TRUE(InterlacingImageToImage(&pixels, &again));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int s = 0; s < 4; ++s) {
                EXPECT_EQ(SampleAt(pixels, x, y, s), 1000 * s + 10 * x + y);
                EXPECT_EQ(SampleAt(again, x, y, s), 1000 * s + 10 * x + y);
            }
    // CMYK is no RGB with an extra sample.
    VYRMemoryImage rgba(3, 2, VYRPixelType(4, PixelSize_16U, PixelFormat_RGB));
    // Both images have four 16-bit samples per pixel and the same size; only the pixel format
    // tells them apart, so a check of sizes alone would let this through.
    EXPECT_FALSE(InterlacingImageToImage(&pixels, &rgba));
    const uint16_t lutTable[2] = {0, 65535};
    EXPECT_FALSE(ApplyLUTImage(nullptr, &pixels, &pixels, lutTable, 0, 1));
}

// Options that the pair cannot honour: Create fails, on both engines, the
// ICM engine tracing why.
TEST(CmykLayouts, OptionsThatCannotBeHonouredAreRefused) {
    if (!HaveGhostscript()) GTEST_SKIP() << "libgs-common is not installed";
    struct Refusal {
        const char* name;
        VYRTransformOptions options;
    };
    // Each entry changes the defaults only as far as its one refusal needs, so a failing row
    // points to one check. The pair is RGB to RGB for all of them, which is why an ink limit of
    // 300 is refused here.
    std::vector<Refusal> refusals(6);
    refusals[0] = {"gamut check without a proof", {}};
    refusals[0].options.gamutCheck = true;
    refusals[1] = {"ink limit on RGB output", {}};
    refusals[1].options.inkLimit = 300;
    refusals[2] = {"ink limit above 400", {}};
    refusals[2].options.inkLimit = 401;
    refusals[3] = {"adaptation above 1", {}};
    refusals[3].options.adaptationState = 1.5;
    refusals[4] = {"unknown precalculation", {}};
    // A cast to a number outside the named values, as a caller passing a raw integer could
    // produce.
    refusals[4].options.precalculation = VYRPrecalculation(9);
    refusals[5] = {"proofing intent 4", {}};
    refusals[5].options.proofingIntent = 4;
    for (VYRColorManagementAPI_ID api : {API_LCMS, API_ICM}) {
        VYRColorManagementProfile srgb(api), swop(api);
        ASSERT_TRUE(srgb.CreateFromFile(kColordSRGB) && swop.CreateFromFile(kGhostscriptSwop));
        VYRMemoryImage a(2, 1, VYRPixelType(1, PixelSize_8U, PixelFormat_XRGB)), b(2, 1, a);
        for (Refusal& r : refusals) {
            // The proofing profile has to belong to the engine under test, so it is set inside the
            // engine loop. The table outlives swop, and this line replaces the pointer from the
            // first engine before it is used again.
            if (std::string(r.name) == "proofing intent 4") r.options.proofingProfile = &swop;
            auto t = New(api);
            // No texts are listed because the same line serves both engines, and only one of them
            // traces its reason.
            ExpectTraces expect;
            EXPECT_FALSE(t->CreateWithOptions(&srgb, &a, &srgb, &b, 0, r.options)) << r.name << ", engine " << api;
            EXPECT_FALSE(t->IsOk());
        }
        // A proofing profile of the other engine fails before anything is released.
        VYRColorManagementProfile other(api == API_LCMS ? API_ICM : API_LCMS);
        ASSERT_TRUE(other.CreateFromFile(kGhostscriptSwop));
        auto t = New(api);
        // A working transform is made first, so that the failing call has something to lose.
        // Profile checks must come before the old transform is released, or IsOk would be false
        // below.
        ASSERT_TRUE(t->CreateWithOptions(&srgb, &a, &srgb, &b, 0, VYRTransformOptions{}));
        VYRTransformOptions proof;
        proof.proofingProfile = &other;
        ExpectTraces expect;
        EXPECT_FALSE(t->CreateWithOptions(&srgb, &a, &srgb, &b, 0, proof));
        EXPECT_TRUE(t->IsOk()) << "a failed profile check left the old transform";
    }
}

// A soft proof with a gamut check (its alarm colour in a context of its own)
// and an RGB -> CMYK separation convert on several threads at once through
// one transform, as the tool's bands do, giving what one thread gives.
TEST(CmykLayouts, TransformsWithOptionsConvertOnSeveralThreadsAtOnce) {
    if (!HaveGhostscript()) GTEST_SKIP() << "libgs-common is not installed";
    for (VYRColorManagementAPI_ID api : {API_LCMS, API_ICM}) {
        VYRColorManagementProfile srgb(api), swop(api);
        ASSERT_TRUE(srgb.CreateFromFile(kColordSRGB) && swop.CreateFromFile(kGhostscriptSwop));
        constexpr int kThreads = 4, kRows = 8, kWidth = 64;
        std::vector<std::unique_ptr<VYRMemoryImage>> in, out, alone;
        const VYRPixelType rgb(3, PixelSize_8U, PixelFormat_RGB);
        std::mt19937 random(12);
        for (int i = 0; i < kThreads; ++i) {
            in.emplace_back(new VYRMemoryImage(kWidth, kRows, rgb));
            out.emplace_back(new VYRMemoryImage(kWidth, kRows, rgb));
            alone.emplace_back(new VYRMemoryImage(kWidth, kRows, rgb));
            for (int y = 0; y < kRows; ++y)
                for (int x = 0; x < kWidth; ++x)
                    for (int s = 0; s < 3; ++s) SetSample(*in.back(), x, y, s, uint16_t(random() & 255));
        }
        VYRTransformOptions proof;
        proof.proofingProfile = &swop;
        proof.gamutCheck = true;
        auto t = New(api);
        ASSERT_TRUE(t->CreateWithOptions(&srgb, in[0].get(), &srgb, out[0].get(), 0, proof));
        // The single-threaded results come first and serve as the reference. The images passed
        // here replace those of creation, which only have to match in pixel type.
        for (int i = 0; i < kThreads; ++i) ASSERT_TRUE(t->Transform(in[i].get(), alone[i].get(), nullptr));
        std::vector<std::thread> threads;
        // Ints rather than bools: vector<bool> packs its elements into shared words, so threads
        // writing neighbouring flags would race.
        std::vector<int> ok(kThreads, 0);
        // The index is captured by value because the loop changes it while the threads run.
        // Everything else is captured by reference and must live until the joins.
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] { ok[i] = t->Transform(in[i].get(), out[i].get(), nullptr); });
        // The joins come before any assertion: a failed ASSERT returns from the test, and
        // destroying a thread that is still joinable ends the process.
        for (std::thread& th : threads) th.join();
        for (int i = 0; i < kThreads; ++i) {
            ASSERT_TRUE(ok[i]);
            for (int y = 0; y < kRows; ++y)
                for (int x = 0; x < kWidth; ++x)
                    for (int s = 0; s < 3; ++s)
                        ASSERT_EQ(SampleAt(*out[i], x, y, s), SampleAt(*alone[i], x, y, s)) << "engine " << api;
        }
    }
}

}  // namespace
