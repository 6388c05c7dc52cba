// The transform calls of our Windows-colour-system layer: conversions in every
// bitmap format against Little CMS called directly, strides, in place,
// refusals, the handle registry, the per-format cache, threads and memory.
#include "platform/IcmTransform.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "host/icc/BuiltinProfiles.h"
#include "platform/IcmProfile.h"
#include "support/ExactReference.h"
#include "support/Random.h"
#include "support/TestSupport.h"

using namespace vyr_internal;

using namespace vyr_test;

namespace {

std::vector<unsigned char> SRGBBytes() { return {sRGB_ICC, sRGB_ICC + kSRGBProfileBytes}; }
std::vector<unsigned char> AdobeBytes() {
    return {AdobeRGB_ICC, AdobeRGB_ICC + kAdobeRGBProfileBytes};
}

HPROFILE OpenBytes(const std::vector<unsigned char>& bytes) {
    PROFILE profile{PROFILE_MEMBUFFER, const_cast<unsigned char*>(bytes.data()),
                    DWORD(bytes.size())};
    return OpenColorProfileA(&profile, PROFILE_READ, 0, 0);
}

HTRANSFORM MakeTransform(const std::vector<unsigned char>& from,
                         const std::vector<unsigned char>& to, DWORD intent = INTENT_PERCEPTUAL) {
    HPROFILE profiles[2] = {OpenBytes(from), OpenBytes(to)};
    DWORD intents[2] = {intent, intent};
    HTRANSFORM t = CreateMultiProfileTransform(profiles, 2, intents, 2, BEST_MODE, INDEX_DONT_CARE);
    // The transform keeps its own profiles: the handles may go at once.
    CloseColorProfile(profiles[0]);
    CloseColorProfile(profiles[1]);
    return t;
}

// Little CMS called directly on the same bytes, as the reference: the exact
// evaluation (no optimisation), since the layer's matrix-shaper transforms
// are measured against it (support/ExactReference.h gives the tolerance).
struct Reference {
    Reference(const std::vector<unsigned char>& from, const std::vector<unsigned char>& to,
              cmsUInt32Number format, cmsUInt32Number intent = INTENT_PERCEPTUAL) {
        cmsHPROFILE a = cmsOpenProfileFromMem(from.data(), cmsUInt32Number(from.size()));
        cmsHPROFILE b = cmsOpenProfileFromMem(to.data(), cmsUInt32Number(to.size()));
        transform = cmsCreateTransform(a, format, b, format, intent, cmsFLAGS_NOOPTIMIZE);
        cmsCloseProfile(a);
        cmsCloseProfile(b);
    }
    ~Reference() {
        if (transform) cmsDeleteTransform(transform);
    }
    cmsHTRANSFORM transform;
};

// The memory layout of each bitmap format, as the host's pixel formats lay
// their pixels out: sample positions of red, green, blue (-1 for gray) and
// the extra sample (-1 when none).
struct FormatCase {
    const char* name;
    BMFORMAT format;
    int samples, sampleBytes, red, green, blue, extra;
};

const FormatCase kRgbFormats[] = {
    {"RGBTRIPLETS", BM_RGBTRIPLETS, 3, 1, 2, 1, 0, -1},  // B,G,R
    {"BGRTRIPLETS", BM_BGRTRIPLETS, 3, 1, 0, 1, 2, -1},  // R,G,B
    {"xRGBQUADS", BM_xRGBQUADS, 4, 1, 2, 1, 0, 3},       // B,G,R,X
    {"xBGRQUADS", BM_xBGRQUADS, 4, 1, 1, 2, 3, 0},       // X,R,G,B
    {"16b_RGB", BM_16b_RGB, 3, 2, 2, 1, 0, -1},          // B,G,R words
};

unsigned GetS(const unsigned char* pixel, int position, int bytes) {
    if (bytes == 1) return pixel[position];
    uint16_t w;
    std::memcpy(&w, pixel + 2 * position, 2);
    return w;
}

void PutS(unsigned char* pixel, int position, int bytes, unsigned v) {
    if (bytes == 1) {
        pixel[position] = static_cast<unsigned char>(v);
        return;
    }
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(pixel + 2 * position, &w, 2);
}

// A few colours of full scale `max`: the primaries first, then mixtures.
std::vector<std::array<unsigned, 3>> Colours(unsigned max) {
    std::vector<std::array<unsigned, 3>> colours = {
        {max, 0, 0}, {0, max, 0}, {0, 0, max}, {max, max, max}, {0, 0, 0}};
    TestRandom random(12345);
    for (int i = 0; i < 27; ++i) {
        std::array<unsigned, 3> c;
        for (unsigned& v : c) v = unsigned(random.Range(0, int(max)));
        colours.push_back(c);
    }
    return colours;
}

void PrintTo(const FormatCase& f, std::ostream* os) { *os << f.name; }

class IcmBitmapFormat : public ::testing::TestWithParam<FormatCase> {};

// Pixels laid out as the format says, with padded rows, convert to what Little
// CMS gives for the same colours; the primaries stay primaries; the extra
// sample and the row padding are left alone.
TEST_P(IcmBitmapFormat, ConvertsLikeLittleCmsInTheHostLayout) {
    const FormatCase& f = GetParam();
    const unsigned max = f.sampleBytes == 1 ? 255 : 65535;
    const auto colours = Colours(max);
    const DWORD width = 8, height = DWORD(colours.size() / 8);
    const DWORD pixelBytes = DWORD(f.samples * f.sampleBytes);
    const DWORD stride = width * pixelBytes + 5;  // padding that must stay as it was
    std::vector<unsigned char> source(stride * height, 0xA5), destination(stride * height, 0x3C);
    for (size_t i = 0; i < colours.size(); ++i) {
        unsigned char* p = &source[(i / width) * stride + (i % width) * pixelBytes];
        PutS(p, f.red, f.sampleBytes, colours[i][0]);
        PutS(p, f.green, f.sampleBytes, colours[i][1]);
        PutS(p, f.blue, f.sampleBytes, colours[i][2]);
    }

    HTRANSFORM t = MakeTransform(SRGBBytes(), AdobeBytes());
    ASSERT_NE(t, nullptr);
    ASSERT_NE(TranslateBitmapBits(t, source.data(), f.format, width, height, stride,
                                  destination.data(), f.format, stride, nullptr, 0),
              0);

    Reference ref(SRGBBytes(), AdobeBytes(), f.sampleBytes == 1 ? TYPE_RGB_8 : TYPE_RGB_16);
    ASSERT_NE(ref.transform, nullptr);
    for (size_t i = 0; i < colours.size(); ++i) {
        const unsigned char* p = &destination[(i / width) * stride + (i % width) * pixelBytes];
        unsigned expected[3];
        if (f.sampleBytes == 1) {
            uint8_t in[3] = {uint8_t(colours[i][0]), uint8_t(colours[i][1]), uint8_t(colours[i][2])}, out[3];
            cmsDoTransform(ref.transform, in, out, 1);
            for (int c = 0; c < 3; ++c) expected[c] = out[c];
        } else {
            uint16_t in[3] = {uint16_t(colours[i][0]), uint16_t(colours[i][1]), uint16_t(colours[i][2])}, out[3];
            cmsDoTransform(ref.transform, in, out, 1);
            for (int c = 0; c < 3; ++c) expected[c] = out[c];
        }
        const unsigned got[3] = {GetS(p, f.red, f.sampleBytes), GetS(p, f.green, f.sampleBytes),
                                 GetS(p, f.blue, f.sampleBytes)};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], expected[c], ExactTolerance(f.sampleBytes))
                << f.name << " colour " << i << " channel " << c;
        if (i < 3) {
            // A primary stays that primary: its own channel on top by far
            // (sRGB green is (144, 255, 60) in Adobe RGB).
            for (int c = 0; c < 3; ++c) {
                if (c != int(i)) {
                    EXPECT_LT(got[c] * 3, got[i] * 2) << f.name << " primary " << i;
                }
            }
        }
        if (f.extra >= 0) {
            // The extra sample is the source's, not what the destination held.
            EXPECT_EQ(GetS(p, f.extra, f.sampleBytes), f.sampleBytes == 1 ? 0xA5u : 0xA5A5u);
        }
    }
    for (DWORD y = 0; y < height; ++y)
        for (DWORD b = width * pixelBytes; b < stride; ++b) ASSERT_EQ(destination[y * stride + b], 0x3C);

    // Converting in place gives the same pixels.
    std::vector<unsigned char> inPlace = source;
    ASSERT_NE(TranslateBitmapBits(t, inPlace.data(), f.format, width, height, stride, inPlace.data(),
                                  f.format, stride, nullptr, 0),
              0);
    for (DWORD y = 0; y < height; ++y)
        for (DWORD b = 0; b < width * pixelBytes; ++b) {
            const bool extraByte = f.extra >= 0 && (b % pixelBytes) / f.sampleBytes == DWORD(f.extra);
            ASSERT_EQ(inPlace[y * stride + b], extraByte ? source[y * stride + b] : destination[y * stride + b]);
        }
    EXPECT_NE(DeleteColorTransform(t), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, IcmBitmapFormat, ::testing::ValuesIn(kRgbFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// Between formats: the 8-bit RGB formats to one another give the colours
// that each layout says, the same as through one format.
TEST(IcmTransform, ConvertsBetweenLayouts) {
    HTRANSFORM t = MakeTransform(SRGBBytes(), AdobeBytes());
    ASSERT_NE(t, nullptr);
    const unsigned char rgbTriplets[] = {10, 200, 60, 255, 0, 0};  // B,G,R: (60,200,10), blue
    unsigned char same[6], quads[8] = {0, 0, 0, 7, 0, 0, 0, 7}, xbgr[8] = {}, bgrTriplets[6];
    ASSERT_NE(TranslateBitmapBits(t, rgbTriplets, BM_RGBTRIPLETS, 2, 1, 0, same, BM_RGBTRIPLETS, 0, nullptr, 0), 0);
    ASSERT_NE(TranslateBitmapBits(t, rgbTriplets, BM_RGBTRIPLETS, 2, 1, 0, quads, BM_xRGBQUADS, 0, nullptr, 0), 0);
    ASSERT_NE(TranslateBitmapBits(t, rgbTriplets, BM_RGBTRIPLETS, 2, 1, 0, xbgr, BM_xBGRQUADS, 0, nullptr, 0), 0);
    ASSERT_NE(TranslateBitmapBits(t, rgbTriplets, BM_RGBTRIPLETS, 2, 1, 0, bgrTriplets, BM_BGRTRIPLETS, 0, nullptr, 0), 0);
    for (int px = 0; px < 2; ++px) {
        const unsigned char b = same[3 * px], g = same[3 * px + 1], r = same[3 * px + 2];
        EXPECT_EQ(quads[4 * px], b);
        EXPECT_EQ(quads[4 * px + 1], g);
        EXPECT_EQ(quads[4 * px + 2], r);
        EXPECT_EQ(quads[4 * px + 3], 7);  // the extra sample is not written
        EXPECT_EQ(xbgr[4 * px + 1], r);
        EXPECT_EQ(xbgr[4 * px + 2], g);
        EXPECT_EQ(xbgr[4 * px + 3], b);
        EXPECT_EQ(bgrTriplets[3 * px], r);
        EXPECT_EQ(bgrTriplets[3 * px + 2], b);
    }
    EXPECT_GT(same[3], 200);  // blue stays blue
    EXPECT_LT(same[4], 40);
    EXPECT_LT(same[5], 40);

    // 3-byte pixels widened into 4-byte pixels in the same memory: the
    // destination runs ahead of the source, so the layer works from a copy.
    unsigned char shared[8] = {10, 200, 60, 255, 0, 0, 0, 0};
    ASSERT_NE(TranslateBitmapBits(t, shared, BM_RGBTRIPLETS, 2, 1, 0, shared, BM_xRGBQUADS, 0, nullptr, 0), 0);
    for (int px = 0; px < 2; ++px)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(shared[4 * px + c], quads[4 * px + c]);
    DeleteColorTransform(t);
}

// Rows of stride 0 are packed pixels padded to 4 bytes; a stride smaller than
// a row's pixels is refused.
TEST(IcmTransform, StrideZeroPadsRowsToFourBytes) {
    HTRANSFORM t = MakeTransform(SRGBBytes(), SRGBBytes());
    ASSERT_NE(t, nullptr);
    // Three pixels of 3 bytes: rows of 9 bytes padded to 12.
    std::vector<unsigned char> source(24), padded(24, 0x77);
    for (int i = 0; i < 24; ++i) source[i] = static_cast<unsigned char>(i * 10);
    ASSERT_NE(TranslateBitmapBits(t, source.data(), BM_BGRTRIPLETS, 3, 2, 0, padded.data(), BM_BGRTRIPLETS, 12, nullptr, 0), 0);
    for (int y = 0; y < 2; ++y) {
        for (int b = 0; b < 9; ++b) EXPECT_NEAR(padded[12 * y + b], source[12 * y + b], 1);
        for (int b = 9; b < 12; ++b) EXPECT_EQ(padded[12 * y + b], 0x77);
    }
    EXPECT_EQ(TranslateBitmapBits(t, source.data(), BM_BGRTRIPLETS, 3, 2, 8, padded.data(), BM_BGRTRIPLETS, 12, nullptr, 0), 0);
    EXPECT_EQ(TranslateBitmapBits(t, source.data(), BM_BGRTRIPLETS, 3, 2, 12, padded.data(), BM_BGRTRIPLETS, 8, nullptr, 0), 0);
    DeleteColorTransform(t);
}

// Gray bitmaps convert between gray profiles; with RGB profiles they cannot,
// and the call says so.
TEST(IcmTransform, GrayFormats) {
    const std::vector<unsigned char> gray = ReadFile(kFreeGray);
    ASSERT_FALSE(gray.empty());
    HTRANSFORM grayToGray = MakeTransform(gray, gray);
    ASSERT_NE(grayToGray, nullptr);
    unsigned char g8[4] = {0, 64, 128, 255}, g8out[4] = {1, 1, 1, 1};
    ASSERT_NE(TranslateBitmapBits(grayToGray, g8, BM_GRAY, 4, 1, 4, g8out, BM_GRAY, 4, nullptr, 0), 0);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(g8out[i], g8[i], 1);
    uint16_t g16[3] = {0, 30000, 65535}, g16out[3] = {};
    ASSERT_NE(TranslateBitmapBits(grayToGray, g16, BM_16b_GRAY, 3, 1, 6, g16out, BM_16b_GRAY, 6, nullptr, 0), 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(g16out[i], g16[i], 2);
    // Gray pixels into an RGB format through gray profiles: no RGB side.
    unsigned char rgb[12] = {};
    EXPECT_EQ(TranslateBitmapBits(grayToGray, g8, BM_GRAY, 4, 1, 4, rgb, BM_BGRTRIPLETS, 12, nullptr, 0), 0);
    COLOR c{};
    EXPECT_EQ(TranslateColors(grayToGray, &c, 1, COLOR_RGB, &c, COLOR_RGB), 0);
    DeleteColorTransform(grayToGray);

    HTRANSFORM rgbToRgb = MakeTransform(SRGBBytes(), AdobeBytes());
    ASSERT_NE(rgbToRgb, nullptr);
    std::memcpy(g8out, "\1\1\1\1", 4);
    EXPECT_EQ(TranslateBitmapBits(rgbToRgb, g8, BM_GRAY, 4, 1, 4, g8out, BM_GRAY, 4, nullptr, 0), 0);
    EXPECT_EQ(0, std::memcmp(g8out, "\1\1\1\1", 4));
    // The refusal is remembered with the pair, so asking again builds nothing.
    const long built = IcmEngineTransformCount(rgbToRgb);
    EXPECT_EQ(TranslateBitmapBits(rgbToRgb, g8, BM_GRAY, 4, 1, 4, g8out, BM_GRAY, 4, nullptr, 0), 0);
    EXPECT_EQ(IcmEngineTransformCount(rgbToRgb), built);
    DeleteColorTransform(rgbToRgb);
}

// The Little CMS transform of a pair of formats is built once per handle.
TEST(IcmTransform, BuildsEachPairOfFormatsOnce) {
    HTRANSFORM t = MakeTransform(SRGBBytes(), AdobeBytes());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(IcmEngineTransformCount(t), 0);
    unsigned char a[3] = {1, 2, 3}, b[4];
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(TranslateBitmapBits(t, a, BM_RGBTRIPLETS, 1, 1, 3, a, BM_RGBTRIPLETS, 3, nullptr, 0), 0);
    EXPECT_EQ(IcmEngineTransformCount(t), 1);
    ASSERT_NE(TranslateBitmapBits(t, a, BM_RGBTRIPLETS, 1, 1, 3, b, BM_xRGBQUADS, 4, nullptr, 0), 0);
    ASSERT_NE(TranslateBitmapBits(t, a, BM_RGBTRIPLETS, 1, 1, 3, b, BM_xRGBQUADS, 4, nullptr, 0), 0);
    EXPECT_EQ(IcmEngineTransformCount(t), 2);
    COLOR c{};
    ASSERT_NE(TranslateColors(t, &c, 1, COLOR_RGB, &c, COLOR_RGB), 0);
    ASSERT_NE(TranslateColors(t, &c, 1, COLOR_RGB, &c, COLOR_RGB), 0);
    EXPECT_EQ(IcmEngineTransformCount(t), 3);
    DeleteColorTransform(t);
}

// Unknown formats, null pixels, made-up and deleted handles give zero and
// touch nothing; an empty bitmap converts nothing and succeeds.
TEST(IcmTransform, RefusesWhatItDoesNotKnow) {
    HTRANSFORM t = MakeTransform(SRGBBytes(), AdobeBytes());
    ASSERT_NE(t, nullptr);
    unsigned char pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, out[12] = {};
    for (DWORD bad : {0x0u, 0x1u, 0x3u, 0x9u, 0x0401u, 0x020Au, 0xFFFFFFFFu}) {
        EXPECT_EQ(TranslateBitmapBits(t, pixels, BMFORMAT(bad), 1, 1, 4, out, BM_RGBTRIPLETS, 4, nullptr, 0), 0) << bad;
        EXPECT_EQ(TranslateBitmapBits(t, pixels, BM_RGBTRIPLETS, 1, 1, 4, out, BMFORMAT(bad), 4, nullptr, 0), 0) << bad;
    }
    EXPECT_EQ(TranslateBitmapBits(t, nullptr, BM_RGBTRIPLETS, 1, 1, 4, out, BM_RGBTRIPLETS, 4, nullptr, 0), 0);
    EXPECT_EQ(TranslateBitmapBits(t, pixels, BM_RGBTRIPLETS, 1, 1, 4, nullptr, BM_RGBTRIPLETS, 4, nullptr, 0), 0);
    EXPECT_NE(TranslateBitmapBits(t, pixels, BM_RGBTRIPLETS, 0, 5, 4, out, BM_RGBTRIPLETS, 4, nullptr, 0), 0);
    EXPECT_NE(TranslateBitmapBits(t, pixels, BM_RGBTRIPLETS, 4, 0, 12, out, BM_RGBTRIPLETS, 12, nullptr, 0), 0);
    COLOR c{};
    EXPECT_EQ(TranslateColors(t, &c, 1, COLORTYPE(1), &c, COLOR_RGB), 0);
    EXPECT_EQ(TranslateColors(t, &c, 1, COLOR_RGB, &c, COLORTYPE(3)), 0);
    EXPECT_EQ(TranslateColors(t, nullptr, 1, COLOR_RGB, &c, COLOR_RGB), 0);
    EXPECT_EQ(0, std::memcmp(out, "\0\0\0\0\0\0\0\0\0\0\0\0", 12));

    HPROFILE profile = OpenBytes(SRGBBytes());
    int local = 0;
    for (HTRANSFORM bad : {HTRANSFORM(nullptr), HTRANSFORM(&local), HTRANSFORM(profile),
                           HTRANSFORM(uintptr_t(1)), HTRANSFORM(uintptr_t(t) + 1)}) {
        EXPECT_EQ(TranslateBitmapBits(bad, pixels, BM_RGBTRIPLETS, 1, 1, 4, out, BM_RGBTRIPLETS, 4, nullptr, 0), 0);
        EXPECT_EQ(TranslateColors(bad, &c, 1, COLOR_RGB, &c, COLOR_RGB), 0);
        EXPECT_EQ(DeleteColorTransform(bad), 0);
        EXPECT_EQ(IcmEngineTransformCount(bad), -1);
    }
    CloseColorProfile(profile);
    EXPECT_NE(DeleteColorTransform(t), 0);
    EXPECT_EQ(DeleteColorTransform(t), 0);
    EXPECT_EQ(TranslateBitmapBits(t, pixels, BM_RGBTRIPLETS, 1, 1, 4, out, BM_RGBTRIPLETS, 4, nullptr, 0), 0);
    EXPECT_EQ(TranslateColors(t, &c, 1, COLOR_RGB, &c, COLOR_RGB), 0);
    // A new transform never takes the old handle's value.
    HTRANSFORM again = MakeTransform(SRGBBytes(), AdobeBytes());
    EXPECT_NE(again, t);
    DeleteColorTransform(again);
}

TEST(IcmTransform, CreationRefusals) {
    HPROFILE a = OpenBytes(SRGBBytes()), b = OpenBytes(AdobeBytes());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    HPROFILE pair[2] = {a, b};
    DWORD two[2] = {INTENT_PERCEPTUAL, INTENT_PERCEPTUAL}, bad[2] = {INTENT_PERCEPTUAL, 4};
    EXPECT_EQ(CreateMultiProfileTransform(nullptr, 2, two, 2, BEST_MODE, INDEX_DONT_CARE), nullptr);
    EXPECT_EQ(CreateMultiProfileTransform(pair, 0, two, 2, BEST_MODE, INDEX_DONT_CARE), nullptr);
    EXPECT_EQ(CreateMultiProfileTransform(pair, 2, nullptr, 2, BEST_MODE, INDEX_DONT_CARE), nullptr);
    EXPECT_EQ(CreateMultiProfileTransform(pair, 2, two, 3, BEST_MODE, INDEX_DONT_CARE), nullptr);
    EXPECT_EQ(CreateMultiProfileTransform(pair, 2, bad, 2, BEST_MODE, INDEX_DONT_CARE), nullptr);
    int notAProfile = 0;
    HPROFILE withBad[2] = {a, &notAProfile};
    EXPECT_EQ(CreateMultiProfileTransform(withBad, 2, two, 2, BEST_MODE, INDEX_DONT_CARE), nullptr);
    // One intent serves both profiles.
    HTRANSFORM one = CreateMultiProfileTransform(pair, 2, two, 1, BEST_MODE, INDEX_DONT_CARE);
    EXPECT_NE(one, nullptr);
    DeleteColorTransform(one);
    // An RGB profile cannot be followed by a gray output profile's... it can
    // (Little CMS links RGB to gray); a closed handle cannot.
    CloseColorProfile(b);
    EXPECT_EQ(CreateMultiProfileTransform(pair, 2, two, 2, BEST_MODE, INDEX_DONT_CARE), nullptr);
    CloseColorProfile(a);
}

// Each intent reaches Little CMS as it is: every intent gives what Little CMS
// gives for it, and absolute colorimetric differs from relative between
// profiles of different white points.
TEST(IcmTransform, IntentsReachTheEngine) {
    // A version-2 input profile whose media white is D65 (Little CMS takes
    // a version-2 display profile's white as D50) to ProPhoto, D50.
    std::vector<unsigned char> d65;
    {
        cmsHPROFILE p = cmsCreate_sRGBProfile();
        cmsSetDeviceClass(p, cmsSigInputClass);
        cmsSetProfileVersion(p, 2.1);
        cmsCIEXYZ white;
        cmsCIExyY d65xyY;
        cmsWhitePointFromTemp(&d65xyY, 6504);
        cmsxyY2XYZ(&white, &d65xyY);
        ASSERT_TRUE(cmsWriteTag(p, cmsSigMediaWhitePointTag, &white));
        cmsUInt32Number size = 0;
        ASSERT_TRUE(cmsSaveProfileToMem(p, nullptr, &size));
        d65.resize(size);
        ASSERT_TRUE(cmsSaveProfileToMem(p, d65.data(), &size));
        cmsCloseProfile(p);
    }
    const std::vector<unsigned char> proPhoto = ReadFile(kArgyllProPhoto);
    ASSERT_FALSE(proPhoto.empty());
    uint16_t results[4][3];
    for (DWORD intent = 0; intent < 4; ++intent) {
        HTRANSFORM t = MakeTransform(d65, proPhoto, intent);
        ASSERT_NE(t, nullptr);
        COLOR c{};
        c.rgb = {60000, 50000, 40000};
        ASSERT_NE(TranslateColors(t, &c, 1, COLOR_RGB, &c, COLOR_RGB), 0);
        Reference ref(d65, proPhoto, TYPE_RGB_16, intent);
        uint16_t in[3] = {60000, 50000, 40000}, out[3];
        cmsDoTransform(ref.transform, in, out, 1);
        EXPECT_NEAR(c.rgb.red, out[0], kExactTolerance16) << intent;
        EXPECT_NEAR(c.rgb.green, out[1], kExactTolerance16) << intent;
        EXPECT_NEAR(c.rgb.blue, out[2], kExactTolerance16) << intent;
        results[intent][0] = c.rgb.red;
        results[intent][1] = c.rgb.green;
        results[intent][2] = c.rgb.blue;
        DeleteColorTransform(t);
    }
    EXPECT_TRUE(std::memcmp(results[INTENT_ABSOLUTE_COLORIMETRIC], results[INTENT_RELATIVE_COLORIMETRIC],
                            sizeof results[0]) != 0);
}

// Single colours: several at once, in place and into another array.
TEST(IcmTransform, TranslateColorsConvertsEachColour) {
    HTRANSFORM t = MakeTransform(SRGBBytes(), AdobeBytes());
    ASSERT_NE(t, nullptr);
    Reference ref(SRGBBytes(), AdobeBytes(), TYPE_RGB_16);
    COLOR in[4], out[4];
    const uint16_t values[4][3] = {{65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}, {1234, 40000, 65535}};
    for (int i = 0; i < 4; ++i) in[i].rgb = {values[i][0], values[i][1], values[i][2]};
    ASSERT_NE(TranslateColors(t, in, 4, COLOR_RGB, out, COLOR_RGB), 0);
    for (int i = 0; i < 4; ++i) {
        uint16_t expected[3];
        cmsDoTransform(ref.transform, values[i], expected, 1);
        EXPECT_NEAR(out[i].rgb.red, expected[0], kExactTolerance16);
        EXPECT_NEAR(out[i].rgb.green, expected[1], kExactTolerance16);
        EXPECT_NEAR(out[i].rgb.blue, expected[2], kExactTolerance16);
        EXPECT_EQ(in[i].rgb.red, values[i][0]);  // the input is left alone
    }
    ASSERT_NE(TranslateColors(t, in, 4, COLOR_RGB, in, COLOR_RGB), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(0, std::memcmp(&in[i].rgb, &out[i].rgb, sizeof(RGBCOLOR)));
    EXPECT_NE(TranslateColors(t, in, 0, COLOR_RGB, out, COLOR_RGB), 0);
    DeleteColorTransform(t);
}

// The callback hears of each band of rows and can stop the conversion.
TEST(IcmTransform, CallbackReportsProgressAndStops) {
    HTRANSFORM t = MakeTransform(SRGBBytes(), AdobeBytes());
    ASSERT_NE(t, nullptr);
    const DWORD width = 4, height = 150;  // rows of 12 bytes: stride 0 packs them
    std::vector<unsigned char> pixels(width * 3 * height, 100), out(pixels.size(), 0);
    struct Progress {
        std::vector<std::pair<DWORD, DWORD>> calls;
        size_t stopAt;
    } progress{{}, 100};
    auto callback = [](DWORD total, DWORD done, LPARAM data) -> BOOL {
        auto* p = reinterpret_cast<Progress*>(data);
        p->calls.emplace_back(total, done);
        return p->calls.size() < p->stopAt;
    };
    ASSERT_NE(TranslateBitmapBits(t, pixels.data(), BM_RGBTRIPLETS, width, height, 0, out.data(),
                                  BM_RGBTRIPLETS, 0, callback, LPARAM(&progress)),
              0);
    ASSERT_FALSE(progress.calls.empty());
    EXPECT_EQ(progress.calls.back(), std::make_pair(height, height));
    for (size_t i = 1; i < progress.calls.size(); ++i)
        EXPECT_GT(progress.calls[i].second, progress.calls[i - 1].second);
    EXPECT_NE(out[0], 0);

    progress = {{}, 1};
    std::fill(out.begin(), out.end(), 0);
    EXPECT_EQ(TranslateBitmapBits(t, pixels.data(), BM_RGBTRIPLETS, width, height, 0, out.data(),
                                  BM_RGBTRIPLETS, 0, callback, LPARAM(&progress)),
              0);
    EXPECT_EQ(progress.calls.size(), 1u);
    EXPECT_EQ(out.back(), 0);  // the rows after the stop are not converted
    DeleteColorTransform(t);
}

// Threads convert through one handle at once, in several pairs of formats
// whose Little CMS transforms are built while others convert, while other
// threads make and delete handles.
TEST(IcmTransform, ConcurrentConversionsThroughOneHandle) {
    HTRANSFORM t = MakeTransform(SRGBBytes(), AdobeBytes());
    ASSERT_NE(t, nullptr);
    const BMFORMAT outputs[4] = {BM_RGBTRIPLETS, BM_BGRTRIPLETS, BM_xRGBQUADS, BM_xBGRQUADS};
    const DWORD width = 64, height = 32;
    std::vector<unsigned char> source(width * 3 * height);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<unsigned char>(i * 7);
    // The expected output of each pair, from a handle of its own.
    std::vector<std::vector<unsigned char>> expected(4);
    {
        HTRANSFORM other = MakeTransform(SRGBBytes(), AdobeBytes());
        for (int k = 0; k < 4; ++k) {
            expected[k].assign(width * 4 * height, 0);
            ASSERT_NE(TranslateBitmapBits(other, source.data(), BM_RGBTRIPLETS, width, height, 0,
                                          expected[k].data(), outputs[k], width * 4, nullptr, 0), 0);
        }
        DeleteColorTransform(other);
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < 8; ++n)
        threads.emplace_back([&, n] {
            std::vector<unsigned char> out(width * 4 * height);
            for (int round = 0; round < 20; ++round) {
                const int k = (n + round) % 4;
                std::fill(out.begin(), out.end(), 0);
                if (!TranslateBitmapBits(t, source.data(), BM_RGBTRIPLETS, width, height, 0,
                                         out.data(), outputs[k], width * 4, nullptr, 0) ||
                    out != expected[k])
                    mismatches.fetch_add(1);
            }
        });
    for (int n = 0; n < 2; ++n)
        threads.emplace_back([&] {
            for (int round = 0; round < 5; ++round) {
                HTRANSFORM own = MakeTransform(SRGBBytes(), AdobeBytes());
                if (!own || !DeleteColorTransform(own)) mismatches.fetch_add(1);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(IcmEngineTransformCount(t), 4);
    DeleteColorTransform(t);
}

// A conversion on one thread while another deletes the handle: the one that
// got in finishes on the live record, later calls are refused, nothing leaks.
TEST(IcmTransform, ConcurrentDeleteWhileConvertingIsSafe) {
    CountingAllocator allocator;
    const long before = allocator.Outstanding();
    for (int round = 0; round < 10; ++round) {
        HTRANSFORM t = MakeTransform(SRGBBytes(), AdobeBytes());
        ASSERT_NE(t, nullptr);
        std::vector<unsigned char> pixels(256 * 3 * 64, 50);
        std::thread converter([&] {
            for (int i = 0; i < 20; ++i)
                TranslateBitmapBits(t, pixels.data(), BM_RGBTRIPLETS, 256, 64, 0, pixels.data(),
                                    BM_RGBTRIPLETS, 0, nullptr, 0);
        });
        EXPECT_NE(DeleteColorTransform(t), 0);
        converter.join();
        EXPECT_EQ(TranslateBitmapBits(t, pixels.data(), BM_RGBTRIPLETS, 256, 64, 0, pixels.data(),
                                      BM_RGBTRIPLETS, 0, nullptr, 0), 0);
    }
    EXPECT_EQ(allocator.Outstanding(), before);
}

// Everything the layer allocates for a transform goes back; exhausted memory
// at any step of creation fails cleanly.
TEST(IcmTransform, MemoryComesBackOnEveryPath) {
    const auto from = SRGBBytes(), to = AdobeBytes();
    HPROFILE a = OpenBytes(from), b = OpenBytes(to);
    HPROFILE pair[2] = {a, b};
    DWORD intents[2] = {0, 0};
    {
        CountingAllocator allocator;
        HTRANSFORM t = CreateMultiProfileTransform(pair, 2, intents, 2, BEST_MODE, INDEX_DONT_CARE);
        ASSERT_NE(t, nullptr);
        unsigned char shared[8] = {1, 2, 3, 4, 5, 6, 0, 0};
        ASSERT_NE(TranslateBitmapBits(t, shared, BM_RGBTRIPLETS, 2, 1, 0, shared, BM_xRGBQUADS, 0, nullptr, 0), 0);
        EXPECT_GT(allocator.Outstanding(), 0);
        DeleteColorTransform(t);
        EXPECT_EQ(allocator.Outstanding(), 0);
    }
    {
        CountingAllocator allocator;
        allocator.FailAllocationAfter(0);
        EXPECT_EQ(CreateMultiProfileTransform(pair, 2, intents, 2, BEST_MODE, INDEX_DONT_CARE), nullptr);
        EXPECT_EQ(allocator.Outstanding(), 0);
        // The overlap copy failing fails the conversion and leaves the pixels.
        allocator.FailAllocationAfter(-1);
        HTRANSFORM t = CreateMultiProfileTransform(pair, 2, intents, 2, BEST_MODE, INDEX_DONT_CARE);
        ASSERT_NE(t, nullptr);
        unsigned char shared[8] = {1, 2, 3, 4, 5, 6, 0, 0};
        allocator.FailAllocationAfter(0);
        EXPECT_EQ(TranslateBitmapBits(t, shared, BM_RGBTRIPLETS, 2, 1, 0, shared, BM_xRGBQUADS, 0, nullptr, 0), 0);
        EXPECT_EQ(0, std::memcmp(shared, "\1\2\3\4\5\6\0\0", 8));
        DeleteColorTransform(t);
        EXPECT_EQ(allocator.Outstanding(), 0);
    }
    CloseColorProfile(a);
    CloseColorProfile(b);
}

}  // namespace
