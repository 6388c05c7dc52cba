// Single 8-bit colours on both engines. Engine 0 converts three 8-bit samples
// through its 8-bit engine transform; the ICM engine hands them to the
// platform's 16-bit TranslateColors (v * 257) and narrows the result. Both
// plug-ins of the library's Little CMS context give 8-bit codes that are the
// 16-bit ones narrowed as Little CMS narrows (rounding), and the ICM engine
// narrows alike, so the two engines give the same colour for every one of the
// 2^24 8-bit colours: checked here on the paths under TransformColor8 (a
// 4096 x 4096 image of every colour on engine 0, TranslateColors on all of
// them for the ICM engine), and on TransformColor8 itself for a sample.
// Unoptimised and sanitizer builds take every 16th colour, all residues of
// 16 among them, to stay within a few seconds.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/IcmTransform.h"
#include "support/TestSupport.h"
#include "transform/SampleCopy.h"
#include "transform/icm/IcmTestSupport.h"

using namespace vyr_internal;

using namespace vyr_test;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VYR_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VYR_TEST_SANITIZED 1
#endif
#endif
#if defined(NDEBUG) && !defined(VYR_TEST_SANITIZED)
constexpr uint32_t kStep = 1;
#else
constexpr uint32_t kStep = 16;
#endif
constexpr uint32_t kColours = (1u << 24) / kStep;

// The i-th colour tested (red in the low byte).
inline uint32_t ColourAt(uint32_t i) { return i * kStep + i % kStep; }

struct RoundingPair {
    const char* name;
    const char* from;  // null: built-in sRGB
    std::string to;    // empty: built-in Adobe RGB (1998)
};

void PrintTo(const RoundingPair& p, std::ostream* os) { *os << p.name; }

std::unique_ptr<VYRColorManagementProfile> Open(VYRColorManagementAPI_ID api, const RoundingPair& p, bool source) {
    if (source) return p.from ? FileOn(api, p.from) : SRGBOn(api);
    return p.to.empty() ? AdobeOn(api) : FileOn(api, p.to.c_str());
}

class SingleColourRounding : public ::testing::TestWithParam<RoundingPair> {};

TEST_P(SingleColourRounding, BothEnginesGiveTheSameColours) {
    const RoundingPair& pair = GetParam();
    auto from0 = Open(API_LCMS, pair, true), to0 = Open(API_LCMS, pair, false);
    auto from1 = Open(API_ICM, pair, true), to1 = Open(API_ICM, pair, false);
    ASSERT_TRUE(from0 && to0 && from1 && to1);

    // Engine 0: the colours in one planar image, row after row.
    const int side = 4096;
    const VYRPixelType planar(3, PixelSize_8U, PixelFormat_RGB);
    VYRMemoryImage image(side, int(kColours / side), planar);
    uint8_t* planes[3];
    for (int c = 0; c < 3; ++c) planes[c] = static_cast<uint8_t*>(image.GetChannelBufferAddress(c));
    const std::size_t row = std::size_t(image.GetRowByteSize());
    auto sample = [&](int c, uint32_t i) -> uint8_t& { return planes[c][std::size_t(i / side) * row + i % side]; };
    for (uint32_t i = 0; i < kColours; ++i)
        for (int c = 0; c < 3; ++c) sample(c, i) = uint8_t(ColourAt(i) >> (8 * c));
    auto engine0 = NewTransform(API_LCMS);
    ASSERT_TRUE(engine0->Create(from0.get(), &image, to0.get(), &image, 0));
    ASSERT_TRUE(engine0->Transform(&image, &image, nullptr));

    // The ICM engine: TranslateColors on the same colours, a chunk at a time.
    auto icm = NewTransform(API_ICM);
    ASSERT_TRUE(icm->Create(from1.get(), &planar, to1.get(), &planar, 0));
    HTRANSFORM platform = static_cast<VYRColorManagementTransformICM*>(icm.get())->GetEngineTransform();
    const uint32_t chunk = 1u << 16;
    std::vector<COLOR> in(chunk), out(chunk);
    long differ = 0;
    for (uint32_t first = 0; first < kColours; first += chunk) {
        for (uint32_t i = 0; i < chunk; ++i) {
            const uint32_t colour = ColourAt(first + i);
            in[i].rgb.red = WORD((colour & 0xFF) * 257u);
            in[i].rgb.green = WORD(((colour >> 8) & 0xFF) * 257u);
            in[i].rgb.blue = WORD((colour >> 16) * 257u);
        }
        ASSERT_TRUE(TranslateColors(platform, in.data(), chunk, COLOR_RGB, out.data(), COLOR_RGB));
        for (uint32_t i = 0; i < chunk; ++i) {
            const WORD got[3] = {out[i].rgb.red, out[i].rgb.green, out[i].rgb.blue};
            for (int c = 0; c < 3; ++c) differ += sample(c, first + i) != Narrow16To8(got[c]);
        }
    }
    EXPECT_EQ(differ, 0);

    // TransformColor8 itself on both engines, for a sample of colours.
    std::mt19937 random(24);
    for (int n = 0; n < 2000; ++n) {
        const uint32_t i = random() % kColours, colour = ColourAt(i);
        uint8_t a[3] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)};
        uint8_t b[3] = {a[0], a[1], a[2]};
        ASSERT_TRUE(engine0->TransformColor8(&a[0], &a[1], &a[2]));
        ASSERT_TRUE(icm->TransformColor8(&b[0], &b[1], &b[2]));
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(a[c], b[c]) << "colour " << colour;
            EXPECT_EQ(a[c], sample(c, i)) << "colour " << colour;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, SingleColourRounding,
    ::testing::Values(RoundingPair{"MatrixShaper", nullptr, ""},
                      RoundingPair{"LabTable", nullptr, std::string(VYR_TEST_DATA_DIR) + "/lcms/lut-lab-rec2020.icc"}),
    [](const ::testing::TestParamInfo<RoundingPair>& info) { return std::string(info.param.name); });

}  // namespace
