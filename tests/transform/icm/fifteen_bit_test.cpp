// The ICM engine with planar images of 15-bit samples (PixelSize_16S: 0..32767).
// The platform's 16-bit bitmaps and the interleaved temporaries hold full
// 16-bit samples, so 15-bit planes are widened on the way in and narrowed on
// the way out, as engine 0 does: a 15-bit image converts to the 15-bit
// values of the same conversion at 16 bits, not as a half-scale image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/Random.h"
#include "transform/icm/IcmTestSupport.h"

using namespace vyr_internal;

using namespace vyr_test;

namespace {

constexpr int kWidth = 19, kHeight = 3;

// Red, green and blue of pixel (x, y), 15-bit, with white, black and
// the primaries among them.
unsigned Colour15(int x, int y, int role) {
    static const unsigned fixed[6][3] = {{32767, 32767, 32767}, {0, 0, 0},       {32767, 0, 0},
                                         {0, 32767, 0},         {0, 0, 32767},   {16384, 16383, 1}};
    if (y == 0 && x < 6) return fixed[x][role];
    return unsigned((x * 1723 + y * 9001 + role * 12345) % 32768);
}

void Fill(VYRImage& image, bool fifteen) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int role = 0; role < 3; ++role) {
                const unsigned v = Colour15(x, y, role);
                SetColour(image, x, y, role, fifteen ? v : Widen15(uint16_t(v)));
            }
}

struct FifteenCase {
    const char* name;
    int sourcePlanes;
    VYRPixelSize sourceSize;
    int destinationPlanes;
    VYRPixelSize destinationSize;
};

const FifteenCase kCases[] = {
    {"BothPlanar", 3, PixelSize_16S, 3, PixelSize_16S},
    {"BothPlanarFourPlanes", 4, PixelSize_16S, 4, PixelSize_16S},
    {"SourcePlanarInto16U", 3, PixelSize_16S, 1, PixelSize_16U},
    {"SourcePlanar16UInto15Bits", 3, PixelSize_16U, 3, PixelSize_16S},
    {"DestinationPlanar", 1, PixelSize_16U, 3, PixelSize_16S},
};

void PrintTo(const FifteenCase& c, std::ostream* os) { *os << c.name; }

class IcmFifteenBit : public ::testing::TestWithParam<FifteenCase> {};

// Against the same route at full 16 bits on the same colours: equal samples,
// shifted right by one where the destination holds 15 bits.
TEST_P(IcmFifteenBit, ConvertsAtTheScaleOfTheSamples) {
    const FifteenCase& c = GetParam();
    auto from = SRGBOn(API_ICM), to = AdobeOn(API_ICM);
    ASSERT_TRUE(from && to);
    const VYRPixelType sourceType(c.sourcePlanes, c.sourceSize, PixelFormat_RGB);
    const VYRPixelType destinationType(c.destinationPlanes, c.destinationSize, PixelFormat_RGB);
    const VYRPixelType sourceType16(c.sourcePlanes, PixelSize_16U, PixelFormat_RGB);
    const VYRPixelType destinationType16(c.destinationPlanes, PixelSize_16U, PixelFormat_RGB);
    VYRMemoryImage source(kWidth, kHeight, sourceType), destination(kWidth, kHeight, destinationType);
    VYRMemoryImage source16(kWidth, kHeight, sourceType16), reference(kWidth, kHeight, destinationType16);
    Fill(source, c.sourceSize == PixelSize_16S);
    Fill(source16, false);

    auto transform = NewTransform(API_ICM);
    ASSERT_TRUE(transform->Create(from.get(), &source, to.get(), &destination, 0));
    ASSERT_TRUE(transform->Transform(&source, &destination, nullptr));
    ASSERT_TRUE(transform->Transform(&source16, &reference, nullptr));

    const bool narrowed = c.destinationSize == PixelSize_16S;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int role = 0; role < 3; ++role) {
                const unsigned want = GetColour(reference, x, y, role) >> (narrowed ? 1 : 0);
                ASSERT_EQ(GetColour(destination, x, y, role), want)
                    << c.name << " pixel " << x << "," << y << " role " << role;
            }
    // White stays white at the destination's scale.
    EXPECT_GE(GetColour(destination, 0, 0, 1), narrowed ? 32760u : 65520u);
}

INSTANTIATE_TEST_SUITE_P(Routes, IcmFifteenBit, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Planar 15-bit RGB on both engines: results within a few 15-bit steps.
TEST(IcmFifteenBitEngines, AgreesWithEngineZero) {
    const VYRPixelType type(3, PixelSize_16S, PixelFormat_RGB);
    VYRMemoryImage source(kWidth, kHeight, type), viaLcms(kWidth, kHeight, type), viaIcm(kWidth, kHeight, type);
    Fill(source, true);
    auto lcmsFrom = SRGBOn(API_LCMS), lcmsTo = AdobeOn(API_LCMS);
    auto icmFrom = SRGBOn(API_ICM), icmTo = AdobeOn(API_ICM);
    ASSERT_TRUE(lcmsFrom && lcmsTo && icmFrom && icmTo);
    auto engine0 = NewTransform(API_LCMS), engine1 = NewTransform(API_ICM);
    ASSERT_TRUE(engine0->Create(lcmsFrom.get(), &source, lcmsTo.get(), &viaLcms, 0));
    ASSERT_TRUE(engine1->Create(icmFrom.get(), &source, icmTo.get(), &viaIcm, 0));
    ASSERT_TRUE(engine0->Transform(&source, &viaLcms, nullptr));
    ASSERT_TRUE(engine1->Transform(&source, &viaIcm, nullptr));
    int worst = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int role = 0; role < 3; ++role)
                worst = std::max(worst, std::abs(int(GetColour(viaLcms, x, y, role)) -
                                                 int(GetColour(viaIcm, x, y, role))));
    EXPECT_LE(worst, 4);
}

}  // namespace
