// Image conversions of the Little CMS transform, compared pixel for pixel
// with Little CMS called directly on the same pixels in the table's formats.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/ExactReference.h"
#include "support/TestSupport.h"
#include "support/LcmsReference.h"
#include "transform/lcms/VYRColorManagementTransformLCMS.h"

using namespace vyr_internal;

using namespace vyr_test;

namespace {

// Names which source and destination profiles a conversion case uses: one pair is generated in
// memory by Builtin, the other two are loaded from files. OpenPair turns the value into profiles
// and PairName into the suffix of the test name, so a new enumerator needs a branch in both.
enum class Pair { BuiltinSrgbToAdobe, ColordSrgbToProPhoto, ArgyllSrgbToColordAdobe };

std::string PairName(Pair p) {
    switch (p) {
        case Pair::BuiltinSrgbToAdobe: return "BuiltinSrgbToAdobe";
        case Pair::ColordSrgbToProPhoto: return "ColordSrgbToProPhoto";
        case Pair::ArgyllSrgbToColordAdobe: return "ArgyllSrgbToColordAdobe";
    }
    // Reached only for a value outside the enumerators; it gives the function a result on that
    // path too.
    return "";
}

// Creates Adobe RGB when adobe is true and sRGB otherwise. A failed creation comes back as a null
// pointer, so callers assert the result before they dereference it.
std::unique_ptr<VYRColorManagementProfile> Builtin(bool adobe) {
    auto p = std::make_unique<VYRColorManagementProfile>(API_LCMS);
    if (!(adobe ? p->Create_AdobeRGB() : p->Create_sRGB())) return nullptr;
    return p;
}

// Fills both output pointers and reports nothing itself: a profile Builtin could not create simply
// leaves its pointer null, and the test asserts both afterwards.
void OpenPair(Pair pair, std::unique_ptr<VYRColorManagementProfile>* from,
              std::unique_ptr<VYRColorManagementProfile>* to) {
    switch (pair) {
        case Pair::BuiltinSrgbToAdobe: *from = Builtin(false); *to = Builtin(true); break;
        case Pair::ColordSrgbToProPhoto:
            *from = LcmsProfileFromFile(kColordSRGB);
            *to = LcmsProfileFromFile(kColordProPhoto);
            break;
        case Pair::ArgyllSrgbToColordAdobe:
            *from = LcmsProfileFromFile(kArgyllSRGB);
            *to = LcmsProfileFromFile(kColordAdobeRGB);
            break;
    }
}

// How one side's samples reach the engine.
bool IsFifteen(const VYRPixelType& t) { return t.GetChannelBitCount() == 16 && t.GetPixelSize() != PixelSize_16U; }
// Two and four planes mean gray or colour plus one extra plane, whatever the pixel format says:
// four planes marked PixelFormat_RGB count too. A single plane has an extra only as XRGB, where it
// is the fourth sample of each pixel.
bool HasExtra(const VYRPixelType& t) {
    return t.GetNbChannels() == 4 || t.GetNbChannels() == 2 ||
           (t.GetNbChannels() == 1 && t.GetPixelFormat() == PixelFormat_XRGB);
}
// Counts the samples stored side by side within one plane: 4 for one-plane XRGB, 1 for one-plane
// gray and for the planar layouts, whose components lie in separate planes.
int SamplesPerPixel(const VYRPixelType& t) { return t.GetNbChannels() == 1 ? (HasExtra(t) ? 4 : 1) : 1; }

// The extra component expected in the destination for a source one.
uint16_t ExpectedExtra(uint16_t v, const VYRPixelType& from, const VYRPixelType& to) {
    // With equal sample sizes the extra must arrive bit for bit, so it skips the 16-bit
    // intermediate value used below.
    if (from.GetPixelSize() == to.GetPixelSize()) return v;
    uint32_t full;  // the source extra as a 16-bit engine value
    // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 200 becomes
    // 51400.
    if (from.GetChannelBitCount() == 8) full = v * 257u;
    else if (from.GetPixelSize() == PixelSize_16U) full = v;
    else full = Widen15(v);
    // Adding half the divisor rounds to nearest: a 16-bit 40000 gives (10200000 + 32767) / 65535 =
    // 156, and 65535 gives 255. The largest sum, 16744192, fits in 32 bits. Signed 16-bit targets
    // instead drop the lowest bit, so 51400 becomes 25700.
    if (to.GetChannelBitCount() == 8) return uint16_t((full * 255u + 32767u) / 65535u);
    if (to.GetPixelSize() == PixelSize_16U) return uint16_t(full);
    return uint16_t(full >> 1);
}

// Sample n of the arrangement PixelBytes / DirectLittleCms use: plane after
// plane, pixel after pixel, sample after sample.
uint16_t SampleAt(const std::vector<unsigned char>& b, int sampleBytes, std::size_t n) {
    // The index n counts samples, not bytes, so two-byte samples start at 2 * n. Callers must pass
    // the sample size of the image the bytes came from, which differs between source and
    // destination in the mixed-depth cases.
    if (sampleBytes == 1) return b[n];
    uint16_t w;
    std::memcpy(&w, &b[2 * n], 2);
    return w;
}

// One row of the conversion table. The name becomes the first half of the generated test name, so
// it has to be unique and made of letters, digits or underscores.
struct ConversionCase {
    const char* name;
    VYRPixelType from, to;
};

// GoogleTest finds these overloads by argument type and prints the name in its messages instead of
// the raw bytes of the parameter.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(Pair p, std::ostream* os) { *os << PairName(p); }

class LcmsConversion : public ::testing::TestWithParam<std::tuple<ConversionCase, Pair>> {};

// Converts random pixels through the transform, has DirectLittleCms produce the expected pixels
// from the same source, then compares the two sample by sample. Colour may differ by the
// tolerance, while the extra component must match exactly. Both images are snapshotted before the
// conversion, because the expected extra comes from one of those snapshots.
TEST_P(LcmsConversion, MatchesLittleCmsCalledDirectly) {
    const ConversionCase& c = std::get<0>(GetParam());
    std::unique_ptr<VYRColorManagementProfile> from, to;
    OpenPair(std::get<1>(GetParam()), &from, &to);
    ASSERT_TRUE(from && to);

    const int width = 301, height = 7;
    VYRMemoryImage source(width, height, c.from), destination(width, height, c.to);
    FillRandom(source, 11);
    FillRandom(destination, 12);  // what a conversion does not write stays visible
    const std::vector<unsigned char> sourceBefore = PixelBytes(source);
    const std::vector<unsigned char> destinationBefore = PixelBytes(destination);

    std::unique_ptr<VYRColorManagementTransform> t(VYRColorManagementTransform::GetNewInstance(API_LCMS));
    ASSERT_TRUE(t->Create(from.get(), &source, to.get(), &destination, 0));
    ASSERT_TRUE(t->Transform(&source, &destination, nullptr));
    // The conversion must only read its source, even though both images are handed over as
    // writable objects.
    EXPECT_EQ(PixelBytes(source), sourceBefore);

    const int toBytes = VYRSampleByteSize(c.to.GetPixelSize());
    const int fromBytes = VYRSampleByteSize(c.from.GetPixelSize());
    const std::vector<unsigned char> expected = DirectLittleCms(
        *from, VYRColorManagementTransformLCMS::GetCMSFormat(&c.from), source, IsFifteen(c.from), *to,
        VYRColorManagementTransformLCMS::GetCMSFormat(&c.to), c.to.GetNbChannels(), toBytes,
        SamplesPerPixel(c.to), IsFifteen(c.to), &destinationBefore, INTENT_PERCEPTUAL, true);
    const std::vector<unsigned char> actual = PixelBytes(destination);
    // A fatal check, because the loops below index both buffers with the same sample numbers and
    // would read past the shorter one.
    ASSERT_EQ(actual.size(), expected.size());
    // Matrix/TRC pairs: within the tolerance of the exact evaluation.
    const int tolerance = ExactTolerance(toBytes);
    // Takes a sample index in the layout SampleAt reads. The boolean result adds 0 or 1 to the
    // mismatch counters.
    auto differ = [&](std::size_t n) {
        return std::abs(int(SampleAt(actual, toBytes, n)) - int(SampleAt(expected, toBytes, n))) > tolerance;
    };

    const std::size_t pixels = std::size_t(width) * height;
    const int toPlanes = c.to.GetNbChannels();
    // Leaves the extra plane out of the colour comparison: three or four planes give 3 colour
    // planes, two planes give 1.
    const int colourPlanes = toPlanes == 1 ? 1 : (toPlanes >= 3 ? 3 : 1);
    long colourMismatches = 0, extraMismatches = 0;
    for (std::size_t p = 0; p < pixels; ++p) {
        if (toPlanes == 1) {
            const int samples = SamplesPerPixel(c.to);
            // Of the four interleaved XRGB samples only the first three are colour; the fourth is
            // judged separately below. The minimum keeps one-sample pixels at a single comparison.
            for (int s = 0; s < std::min(samples, 3); ++s)
                colourMismatches += differ(p * samples + s);
        } else {
            for (int plane = 0; plane < colourPlanes; ++plane)
                colourMismatches += differ(plane * pixels + p);
        }
        // A destination without an extra component has nowhere to keep the source's, so nothing is
        // left to compare for this pixel.
        if (!HasExtra(c.to)) continue;
        // Finds the extra sample: the fourth of the pixel in one-plane XRGB, otherwise the last
        // plane. With 301 x 7 = 2107 pixels and four planes, pixel p has its extra at 3 * 2107 + p
        // = 6321 + p.
        const std::size_t toExtra = toPlanes == 1 ? p * 4 + 3 : (toPlanes - 1) * pixels + p;
        uint16_t want;
        if (HasExtra(c.from)) {
            const std::size_t fromExtra =
                c.from.GetNbChannels() == 1 ? p * 4 + 3 : (c.from.GetNbChannels() - 1) * pixels + p;
            // Reads the source snapshot with the source's sample size, since the two sides may
            // differ in depth; ExpectedExtra then does the scaling.
            want = ExpectedExtra(SampleAt(sourceBefore, fromBytes, fromExtra), c.from, c.to);
        } else {
            // This check depends on the random fill of the destination: a conversion that cleared
            // the extra, or set it to opaque, would stand out against those values.
            want = SampleAt(destinationBefore, toBytes, toExtra);  // left as it was
        }
        extraMismatches += SampleAt(actual, toBytes, toExtra) != want;
    }
    // Counting first and checking once keeps a failing case to at most two messages here instead
    // of one for each bad sample.
    EXPECT_EQ(colourMismatches, 0);
    EXPECT_EQ(extraMismatches, 0);
}

// Each type is given as channel count, sample size and pixel format; a count of 1 with XRGB means
// interleaved pixels, 3 or 4 means separate planes. The rows cover equal formats, changes of depth
// and changes of layout. Planar8ToXrgb8 and Planar8ToFourPlanes16S are the ones whose destination
// has an extra and whose source has none.
const ConversionCase kRgbCases[] = {
    {"Planar8", {3, PixelSize_8U, PixelFormat_RGB}, {3, PixelSize_8U, PixelFormat_RGB}},
    {"Planar16U", {3, PixelSize_16U, PixelFormat_RGB}, {3, PixelSize_16U, PixelFormat_RGB}},
    {"Planar16S", {3, PixelSize_16S, PixelFormat_RGB}, {3, PixelSize_16S, PixelFormat_RGB}},
    {"Planar16F", {3, PixelSize_16F, PixelFormat_RGB}, {3, PixelSize_16F, PixelFormat_RGB}},
    {"Planar8To16U", {3, PixelSize_8U, PixelFormat_RGB}, {3, PixelSize_16U, PixelFormat_RGB}},
    {"Planar16STo8", {3, PixelSize_16S, PixelFormat_RGB}, {3, PixelSize_8U, PixelFormat_RGB}},
    {"Planar16UTo16S", {3, PixelSize_16U, PixelFormat_RGB}, {3, PixelSize_16S, PixelFormat_RGB}},
    {"Xrgb8", {1, PixelSize_8U, PixelFormat_XRGB}, {1, PixelSize_8U, PixelFormat_XRGB}},
    {"Xrgb16U", {1, PixelSize_16U, PixelFormat_XRGB}, {1, PixelSize_16U, PixelFormat_XRGB}},
    {"Xrgb16S", {1, PixelSize_16S, PixelFormat_XRGB}, {1, PixelSize_16S, PixelFormat_XRGB}},
    {"FourPlanes8", {4, PixelSize_8U, PixelFormat_XRGB}, {4, PixelSize_8U, PixelFormat_XRGB}},
    {"FourPlanes8To16U", {4, PixelSize_8U, PixelFormat_XRGB}, {4, PixelSize_16U, PixelFormat_XRGB}},
    {"FourPlanes16UToXrgb8", {4, PixelSize_16U, PixelFormat_XRGB}, {1, PixelSize_8U, PixelFormat_XRGB}},
    {"Xrgb16SToFourPlanes8", {1, PixelSize_16S, PixelFormat_XRGB}, {4, PixelSize_8U, PixelFormat_XRGB}},
    {"Xrgb8ToPlanar8", {1, PixelSize_8U, PixelFormat_XRGB}, {3, PixelSize_8U, PixelFormat_RGB}},
    {"Planar8ToXrgb8", {3, PixelSize_8U, PixelFormat_RGB}, {1, PixelSize_8U, PixelFormat_XRGB}},
    {"Planar8ToFourPlanes16S", {3, PixelSize_8U, PixelFormat_RGB}, {4, PixelSize_16S, PixelFormat_RGB}},
};

// Combines 17 table rows with 3 profile pairs into 51 tests.
INSTANTIATE_TEST_SUITE_P(
    Rgb, LcmsConversion,
    ::testing::Combine(::testing::ValuesIn(kRgbCases),
                       ::testing::Values(Pair::BuiltinSrgbToAdobe, Pair::ColordSrgbToProPhoto,
                                         Pair::ArgyllSrgbToColordAdobe)),
    [](const auto& info) {
        // Builds names such as Planar8_BuiltinSrgbToAdobe. GoogleTest requires them to be unique
        // within the suite, which holds as long as the row names are.
        return std::string(std::get<0>(info.param).name) + "_" + PairName(std::get<1>(info.param));
    });

// Gray images between two gray profiles, the second with a Lab connection
// space: within the tolerance of the exact evaluation.
TEST(LcmsConversionGray, MatchesLittleCmsCalledDirectly) {
    auto gray = LcmsProfileFromFile(kFreeGray);
    auto lstar = LcmsProfileFromFile("/usr/share/color/icc/Gray-CIE_L.icc");
    ASSERT_TRUE(gray && lstar);
    struct Case { VYRPixelType from, to; };
    // The rows cover plain gray, a gain of a second plane together with a drop in depth, and a
    // second plane carried along from 8 to signed 16 bits.
    const Case cases[] = {
        {{1, PixelSize_8U, PixelFormat_Gray}, {1, PixelSize_8U, PixelFormat_Gray}},
        {{1, PixelSize_16U, PixelFormat_Gray}, {2, PixelSize_8U, PixelFormat_Gray}},
        {{2, PixelSize_8U, PixelFormat_Gray}, {2, PixelSize_16S, PixelFormat_Gray}},
    };
    for (const Case& c : cases) {
        const int width = 97, height = 3;
        VYRMemoryImage source(width, height, c.from), destination(width, height, c.to);
        FillRandom(source, 5);
        std::unique_ptr<VYRColorManagementTransform> t(VYRColorManagementTransform::GetNewInstance(API_LCMS));
        ASSERT_TRUE(t->Create(gray.get(), &source, lstar.get(), &destination, 0));
        ASSERT_TRUE(t->Transform(&source, &destination, nullptr));
        const int toBytes = VYRSampleByteSize(c.to.GetPixelSize());
        const std::vector<unsigned char> start = PixelBytes(destination);
        const std::vector<unsigned char> expected = DirectLittleCms(
            *gray, VYRColorManagementTransformLCMS::GetCMSFormat(&c.from), source, IsFifteen(c.from), *lstar,
            VYRColorManagementTransformLCMS::GetCMSFormat(&c.to), c.to.GetNbChannels(), toBytes, 1,
            IsFifteen(c.to), &start, INTENT_PERCEPTUAL, true);
        const std::vector<unsigned char> actual = PixelBytes(destination);
        const int tolerance = ExactTolerance(toBytes);
        long mismatches = 0;
        // Covers just the first plane, 97 x 3 = 291 samples, which is the gray one in each of the
        // layouts.
        for (std::size_t p = 0; p < std::size_t(width) * height; ++p)
            mismatches += std::abs(int(SampleAt(actual, toBytes, p)) - int(SampleAt(expected, toBytes, p))) > tolerance;
        EXPECT_EQ(mismatches, 0);
        // Where both sides have a second plane, its samples start at index 291 and are compared
        // exactly. An 8-bit 200 is expected as 25700 in the signed 16-bit plane.
        if (c.to.GetNbChannels() == 2 && c.from.GetNbChannels() == 2) {
            const std::vector<unsigned char> from = PixelBytes(source);
            // The sample size 1 for the source holds because the only row that gets here has an
            // 8-bit source; a two-plane 16-bit source would need its own size passed.
            for (std::size_t p = 0; p < std::size_t(width) * height; ++p)
                ASSERT_EQ(SampleAt(actual, toBytes, std::size_t(width) * height + p),
                          ExpectedExtra(SampleAt(from, 1, std::size_t(width) * height + p), c.from, c.to));
        }
    }
}

// Full-range 16-bit images keep their upper half: white stays white.
TEST(LcmsConversion16U, UpperHalfIsNotBlack) {
    auto srgb = Builtin(false), adobe = Builtin(true);
    ASSERT_TRUE(srgb && adobe);
    VYRPixelType type(3, PixelSize_16U, PixelFormat_RGB);
    VYRMemoryImage source(2, 1, type), destination(2, 1, type);
    // 40000 lies above 32767, so a path that treats the samples as 15-bit or signed would go wrong
    // on it as well as on white.
    const uint16_t values[2] = {65535, 40000};
    // Four bytes are the two 16-bit samples of the single row, so no row pitch is involved. Equal
    // values in the three planes make both pixels neutral, which lets one threshold serve each
    // plane. With the standard sRGB and Adobe RGB curves 40000 lands near 39600.
    for (int p = 0; p < 3; ++p) std::memcpy(source.GetChannelBufferAddress(p), values, 4);
    std::unique_ptr<VYRColorManagementTransform> t(VYRColorManagementTransform::GetNewInstance(API_LCMS));
    ASSERT_TRUE(t->Create(srgb.get(), &source, adobe.get(), &destination, 0));
    ASSERT_TRUE(t->Transform(&source, &destination, nullptr));
    for (int p = 0; p < 3; ++p) {
        uint16_t out[2];
        std::memcpy(out, destination.GetChannelBufferAddress(p), 4);
        EXPECT_GE(out[0], 65000) << "plane " << p;  // neutral white
        EXPECT_GE(out[1], 38000) << "plane " << p;  // a neutral above the 15-bit range
    }
}

// Supplies a fresh sRGB and Adobe RGB profile for each test, and Make to build a transform between
// them.
class LcmsImages : public ::testing::Test {
protected:
    void SetUp() override {
        srgb = Builtin(false);
        adobe = Builtin(true);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use both
        // profiles without checking them again.
        ASSERT_TRUE(srgb && adobe);
    }
    // Creates the transform from pixel types alone, without images to fall back on, so tests using
    // it pass their images to Transform. The intent is 0, perceptual, and a refused Create gives
    // null.
    std::unique_ptr<VYRColorManagementTransform> Make(const VYRPixelType& from, const VYRPixelType& to) {
        std::unique_ptr<VYRColorManagementTransform> t(VYRColorManagementTransform::GetNewInstance(API_LCMS));
        if (!t->Create(srgb.get(), &from, adobe.get(), &to, 0)) return nullptr;
        return t;
    }
    // As fixture members these are destroyed after the local transforms of a test body, so they
    // outlive each transform Make returns to it.
    std::unique_ptr<VYRColorManagementProfile> srgb, adobe;
};

// The same image as source and destination converts as a separate copy
// would, and keeps its extra component.
TEST_F(LcmsImages, InPlace) {
    for (VYRPixelType type : {VYRPixelType(3, PixelSize_8U, PixelFormat_RGB),
                              VYRPixelType(1, PixelSize_8U, PixelFormat_XRGB),
                              VYRPixelType(1, PixelSize_16S, PixelFormat_XRGB),
                              VYRPixelType(4, PixelSize_16U, PixelFormat_RGB)}) {
        auto t = Make(type, type);
        ASSERT_NE(t, nullptr);
        VYRMemoryImage image(123, 9, type), copy(123, 9, type), separate(123, 9, type);
        // The same seed gives both images the same pixels, so the separate conversion can serve as
        // the reference for the one in place.
        FillRandom(image, 3);
        FillRandom(copy, 3);
        const std::vector<unsigned char> before = PixelBytes(image);
        ASSERT_TRUE(t->Transform(&copy, &separate, nullptr));
        ASSERT_TRUE(t->Transform(&image, &image, nullptr));
        const std::vector<unsigned char> after = PixelBytes(image);
        const std::vector<unsigned char> wanted = PixelBytes(separate);
        const int sample = VYRSampleByteSize(type.GetPixelSize());
        const std::size_t pixels = 123 * 9;
        for (std::size_t p = 0; p < pixels; ++p) {
            for (int c = 0; c < 3; ++c) {
                // Interleaved pixels hold colour c at p * 4 + c, planar ones at c * 1107 + p for
                // the 123 x 9 image. No tolerance applies, because both results come from the same
                // transform.
                const std::size_t n = type.GetNbChannels() == 1 ? p * 4 + c : c * pixels + p;
                ASSERT_EQ(SampleAt(after, sample, n), SampleAt(wanted, sample, n));
            }
            if (!HasExtra(type)) continue;
            // The extra is held against the image's own earlier content, which shows that writing
            // over the source left it alone.
            const std::size_t x = type.GetNbChannels() == 1 ? p * 4 + 3 : 3 * pixels + p;
            ASSERT_EQ(SampleAt(after, sample, x), SampleAt(before, sample, x));
        }
    }
}

// 3D LUTs of one-plane XRGB nodes through a Little CMS transform made for
// such images, against Little CMS on the same identity cube; the untouched
// sample of every node stays untouched.
TEST_F(LcmsImages, Fill3DLutMatchesLittleCms) {
    for (VYRPixelSize size : {PixelSize_8U, PixelSize_16U}) {
        const VYRPixelType type(1, size, PixelFormat_XRGB);
        auto t = Make(type, type);
        ASSERT_NE(t, nullptr);
        // A node is four samples, so 4 or 8 bytes. With 17 nodes a side the row pitch is 68 or 136
        // bytes and the slice pitch 1156 or 2312, without padding.
        const unsigned grid = 17, sample = VYRSampleByteSize(size), pixel = 4 * sample;
        const unsigned rowPitch = grid * pixel, slicePitch = grid * rowPitch;
        // The expected cube below starts from the same filler byte. The fourth sample of each node
        // therefore matches only if the fill leaves it untouched, and whole buffers can be
        // compared.
        std::vector<unsigned char> buffer(grid * slicePitch, 0x3C);
        ASSERT_TRUE(t->Fill3DLut(grid, PixelFormat_XRGB, size, rowPitch, slicePitch, buffer.data()));

        // The identity cube, converted by Little CMS directly.
        std::vector<unsigned char> cube(buffer.size(), 0x3C);
        for (unsigned i = 0; i < grid; ++i)
            for (unsigned j = 0; j < grid; ++j)
                for (unsigned k = 0; k < grid; ++k) {
                    // The slice index drives the first sample, blue, the row index green and the
                    // node within the row red. Index 8 of 0 to 16 gives 8 * 65535 / 16 = 32767,
                    // and index 16 gives 65535.
                    const uint32_t g[3] = {i * 65535u / (grid - 1), j * 65535u / (grid - 1),
                                           k * 65535u / (grid - 1)};
                    unsigned char* node = &cube[i * slicePitch + j * rowPitch + k * pixel];
                    for (int a = 0; a < 3; ++a) {
                        // The 8-bit node takes the high byte, so 32767 becomes 127 and 65535
                        // becomes 255. The 16-bit branch copies the first two bytes of a 32-bit
                        // value, which are its low half on a little-endian machine.
                        if (sample == 1) node[a] = uint8_t(g[a] >> 8);
                        else std::memcpy(node + 2 * a, &g[a], 2);
                    }
                }
        cmsHTRANSFORM direct = cmsCreateTransform(srgb->GetCMSProfile(), sample == 1 ? TYPE_BGRA_8 : TYPE_BGRA_16,
                                                  adobe->GetCMSProfile(), sample == 1 ? TYPE_BGRA_8 : TYPE_BGRA_16,
                                                  0, 0);
        ASSERT_NE(direct, nullptr);
        // The count is in pixels, 17 * 17 * 17 = 4913, and one call suffices because the pitches
        // leave no gaps. Converting in place works as both formats have the same pixel size, and
        // without an alpha-copy flag Little CMS skips the fourth sample.
        cmsDoTransform(direct, cube.data(), cube.data(), grid * grid * grid);
        cmsDeleteTransform(direct);
        EXPECT_EQ(buffer, cube) << "size " << size;
        if (size == PixelSize_16U) {
            uint16_t white[3];
            // Addresses the last node, index 16 on each axis: 16 * (2312 + 136 + 8) = 39296, the
            // final 8 bytes of the 39304-byte buffer.
            std::memcpy(white, &buffer[(grid - 1) * (slicePitch + rowPitch + pixel)], 6);
            EXPECT_GE(white[0], 65000);  // not black
        }
    }
}

TEST_F(LcmsImages, OneRowPerSideWhateverTheHeight) {
    const VYRPixelType from(3, PixelSize_8U, PixelFormat_RGB), to(3, PixelSize_16S, PixelFormat_RGB);
    // Declared before the transform, so it is destroyed after it and still counts whatever the
    // transform releases.
    CountingAllocator allocator;
    auto t = Make(from, to);
    std::size_t peaks[2];
    const int heights[2] = {1, 300};
    for (int h = 0; h < 2; ++h) {
        VYRMemoryImage source(1000, heights[h], from), destination(1000, heights[h], to);
        // The images already exist here, so resetting the peak and taking the base now limits the
        // measurement to what Transform itself allocates.
        allocator.ResetPeak();
        const std::size_t base = allocator.BytesOutstanding();
        ASSERT_TRUE(t->Transform(&source, &destination, nullptr));
        peaks[h] = allocator.PeakBytes() - base;
        EXPECT_EQ(allocator.BytesOutstanding(), base);
    }
    EXPECT_EQ(peaks[0], peaks[1]);
    // The bound is one row for each side: 1000 pixels of three 8-bit samples plus 1000 of three
    // 16-bit samples, 3000 + 6000 = 9000 bytes.
    EXPECT_LE(peaks[1], std::size_t(1000 * 3 * 1 + 1000 * 3 * 2));
    // Guards the checks above, which would also pass if the allocator had seen no allocation at
    // all.
    EXPECT_GT(peaks[1], 0u);
}

TEST_F(LcmsImages, ExhaustedMemoryWritesNothing) {
    const VYRPixelType type(3, PixelSize_8U, PixelFormat_RGB);
    CountingAllocator allocator;
    auto t = Make(type, type);
    VYRMemoryImage source(40, 4, type), destination(40, 4, type);
    FillRandom(source, 8);
    const std::vector<unsigned char> before = PixelBytes(destination);
    // Lets first no allocation and then one succeed. Both runs must fail, so the conversion needs
    // at least two allocations and has to obtain them before it writes any pixel.
    for (long n : {0L, 1L}) {
        const long outstanding = allocator.Outstanding();
        allocator.FailAllocationAfter(n);
        EXPECT_FALSE(t->Transform(&source, &destination, nullptr)) << n;
        // Switches the failure off again before the checks and the next round.
        allocator.FailAllocationAfter(-1);
        EXPECT_EQ(PixelBytes(destination), before);
        // With n = 1 the first buffer was obtained before the second failed, so this shows it was
        // given back.
        EXPECT_EQ(allocator.Outstanding(), outstanding);
    }
    // The failed attempts must leave the transform itself usable.
    EXPECT_TRUE(t->Transform(&source, &destination, nullptr));
}

TEST_F(LcmsImages, RefusedImagesWriteNothing) {
    const VYRPixelType rgb8(3, PixelSize_8U, PixelFormat_RGB);
    auto t = Make(rgb8, rgb8);
    VYRMemoryImage source(20, 4, rgb8), destination(20, 4, rgb8);
    FillRandom(source, 9);
    FillRandom(destination, 10);
    const std::vector<unsigned char> before = PixelBytes(destination);

    // Each image departs from what the transform expects in one respect: sample size, plane count,
    // height, width or, for the plain VYRImage, a missing pixel buffer.
    VYRMemoryImage sixteen(20, 4, VYRPixelType(3, PixelSize_16S, PixelFormat_RGB));
    VYRMemoryImage fourPlanes(20, 4, VYRPixelType(4, PixelSize_8U, PixelFormat_RGB));
    VYRMemoryImage taller(20, 5, rgb8), wider(21, 4, rgb8);
    VYRImage noMemory(20, 4, rgb8);
    EXPECT_FALSE(t->Transform(&sixteen, &destination, nullptr));
    EXPECT_FALSE(t->Transform(&fourPlanes, &destination, nullptr));
    EXPECT_FALSE(t->Transform(&source, &fourPlanes, nullptr));
    EXPECT_FALSE(t->Transform(&taller, &destination, nullptr));
    EXPECT_FALSE(t->Transform(&wider, &destination, nullptr));
    EXPECT_FALSE(t->Transform(&noMemory, &destination, nullptr));
    // DoTransform is called without Transform in front of it, so it has to refuse mismatched and
    // null images by itself. Null has no fallback here, unlike in Transform, where it selects the
    // images given to Create.
    EXPECT_FALSE(t->DoTransform(&sixteen, &destination, nullptr));
    EXPECT_FALSE(t->DoTransform(nullptr, &destination, nullptr));
    EXPECT_FALSE(t->DoTransform(&source, nullptr, nullptr));
    EXPECT_EQ(PixelBytes(destination), before);
}

// More planes than the plane tables hold, straight into DoTransform.
TEST_F(LcmsImages, MoreThanThirtyTwoPlanesAreRefused) {
    const VYRPixelType rgb8(3, PixelSize_8U, PixelFormat_RGB);
    auto t = Make(rgb8, rgb8);
    VYRMemoryImage rgb(8, 2, rgb8);
    // 33 is the first count beyond the limit of 32, and 64 lies well past it.
    for (int planes : {33, 64}) {
        VYRMemoryImage many(8, 2, VYRPixelType(planes, PixelSize_8U, PixelFormat_RGB));
        // Makes sure the last plane really has memory, so that the refusals below are not caused
        // by a missing buffer.
        ASSERT_NE(many.GetChannelBufferAddress(planes - 1), nullptr);
        EXPECT_FALSE(t->DoTransform(&many, &rgb, nullptr));
        EXPECT_FALSE(t->DoTransform(&rgb, &many, nullptr));
        EXPECT_FALSE(t->DoTransform(&many, &many, nullptr));
    }
}

TEST_F(LcmsImages, EmptyImagesConvertNothing) {
    const VYRPixelType rgb8(3, PixelSize_8U, PixelFormat_RGB);
    auto t = Make(rgb8, rgb8);
    // These images have no pixel memory, which is refused at 20 x 4 but must succeed here: zero
    // rows or columns have to count as nothing to do before a buffer is demanded.
    VYRImage noRows(16, 0, rgb8), noColumns(0, 3, rgb8);
    EXPECT_TRUE(t->Transform(&noRows, &noRows, nullptr));
    EXPECT_TRUE(t->Transform(&noColumns, &noColumns, nullptr));
    // A negative size is no empty image: it fails, as on the other engine.
    VYRImage backwards(-4, 2, rgb8), upwards(16, -2, rgb8);
    EXPECT_FALSE(t->Transform(&backwards, &backwards, nullptr));
    EXPECT_FALSE(t->Transform(&upwards, &upwards, nullptr));
}

// Images given to Create serve as the defaults of Transform(null, null).
TEST_F(LcmsImages, DefaultsConvertWithoutArguments) {
    const VYRPixelType rgb8(3, PixelSize_8U, PixelFormat_RGB);
    VYRMemoryImage source(50, 3, rgb8), destination(50, 3, rgb8), reference(50, 3, rgb8);
    FillRandom(source, 21);
    std::unique_ptr<VYRColorManagementTransform> t(VYRColorManagementTransform::GetNewInstance(API_LCMS));
    // Passing images instead of pixel types also registers them as defaults, so both must stay
    // alive until the call with null arguments.
    ASSERT_TRUE(t->Create(srgb.get(), &source, adobe.get(), &destination, 0));
    ASSERT_TRUE(t->Transform(nullptr, nullptr, nullptr));
    ASSERT_TRUE(t->Transform(&source, &reference, nullptr));
    EXPECT_EQ(PixelBytes(destination), PixelBytes(reference));
    // Rules out a default call that merely copied the source, which the comparison with the
    // reference alone might not reveal.
    EXPECT_NE(PixelBytes(destination), PixelBytes(source));
}

// Intents 1..3 reach the engine as they are, anything else as perceptual.
// Absolute colorimetric differs from the others for an input-class
// version-2 profile whose media white is D65.
TEST(LcmsIntent, OutOfRangeIntentIsPerceptual) {
    cmsHPROFILE d65 = cmsCreate_sRGBProfile();
    // Little CMS takes D50 as the media white of a version-2 display profile whatever its tag
    // says, so the class has to change for the white point written below to count.
    cmsSetDeviceClass(d65, cmsSigInputClass);
    cmsSetProfileVersion(d65, 2.1);
    cmsCIEXYZ white = {0.9505, 1.0, 1.089};
    cmsWriteTag(d65, cmsSigMediaWhitePointTag, &white);
    auto from = std::make_unique<VYRColorManagementProfile>(API_LCMS);
    ASSERT_TRUE(from->CreateFromCMSProfile(d65, true));
    auto to = Builtin(true);
    ASSERT_TRUE(to);
    const VYRPixelType rgb8(3, PixelSize_8U, PixelFormat_RGB);
    VYRMemoryImage source(200, 2, rgb8);
    FillRandom(source, 4);
    // Builds a new transform for each intent. The checks are non-fatal because a fatal assertion
    // cannot be used in a function that returns a value.
    auto convert = [&](uint32_t intent) {
        VYRMemoryImage destination(200, 2, rgb8);
        std::unique_ptr<VYRColorManagementTransform> t(VYRColorManagementTransform::GetNewInstance(API_LCMS));
        EXPECT_TRUE(t->Create(from.get(), &source, to.get(), &destination, intent));
        EXPECT_TRUE(t->Transform(&source, &destination, nullptr));
        return PixelBytes(destination);
    };
    auto direct = [&](int intent) {
        return DirectLittleCms(*from, TYPE_RGB_8_PLANAR, source, false, *to, TYPE_RGB_8_PLANAR, 3, 1, 1, false,
                               nullptr, intent, true);
    };
    // Within one code of the exact evaluation of the same intent.
    auto near = [](const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
        // Unequal sizes count as different, which also keeps the loop from reading past the
        // shorter buffer.
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::abs(int(a[i]) - int(b[i])) > kExactTolerance8) return false;
        return true;
    };
    for (int intent : {0, 1, 2, 3}) EXPECT_TRUE(near(convert(intent), direct(intent))) << intent;
    // Without a visible difference between absolute and perceptual, the comparisons around it
    // could not tell a wrongly chosen intent from the right one.
    EXPECT_NE(direct(3), direct(0));
    // Exact equality is fair here, since both sides go through the same engine. The value below is
    // 4294967295, which would turn negative if narrowed to a signed integer.
    EXPECT_EQ(convert(7), convert(0));
    EXPECT_EQ(convert(uint32_t(-1)), convert(0));
}

// Single colours against Little CMS on one planar pixel.
TEST_F(LcmsImages, SingleColours) {
    const VYRPixelType rgb8(3, PixelSize_8U, PixelFormat_RGB), rgb16(3, PixelSize_16S, PixelFormat_RGB);
    auto t8 = Make(rgb8, rgb8);
    auto t16 = Make(rgb16, rgb16);
    ASSERT_TRUE(t8 && t16);
    // With a single pixel the planes are one sample apart, so a plain array of three values serves
    // as planar input and output.
    cmsHTRANSFORM d8 = cmsCreateTransform(srgb->GetCMSProfile(), TYPE_RGB_8_PLANAR, adobe->GetCMSProfile(),
                                          TYPE_RGB_8_PLANAR, 0, 0);
    cmsHTRANSFORM d16 = cmsCreateTransform(srgb->GetCMSProfile(), TYPE_RGB_16_PLANAR, adobe->GetCMSProfile(),
                                           TYPE_RGB_16_PLANAR, 0, 0);
    const uint8_t colours8[][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {12, 200, 77}};
    for (const auto& c : colours8) {
        // TransformColor8 writes its results through the same pointers, so it gets copies and the
        // table entry stays intact for the direct call.
        uint8_t a = c[0], b = c[1], d = c[2], want[3];
        cmsDoTransform(d8, c, want, 1);
        ASSERT_TRUE(t8->TransformColor8(&a, &b, &d));
        EXPECT_EQ(a, want[0]);
        EXPECT_EQ(b, want[1]);
        EXPECT_EQ(d, want[2]);
    }
    // Widened as (v << 1) | (v >> 14) on the signed value, narrowed by >> 1.
    const int16_t colours16[][3] = {{0, 0, 0}, {32767, 32767, 32767}, {16384, 16383, 1},
                                    {-1, int16_t(0x8000), 20000}};
    // Row n is the widened form of row n above. 16384 gives 32768 | 1 = 32769, and 16383 gives
    // 32766 | 0. For 0x8000, which is -32768, the left shift leaves zero in the low 16 bits and
    // the right shift gives -2, hence 0xFFFE.
    const uint16_t widened[][3] = {{0, 0, 0}, {65535, 65535, 65535}, {32769, 32766, 2},
                                   {0xFFFF, 0xFFFE, 40001}};
    for (int n = 0; n < 4; ++n) {
        int16_t a = colours16[n][0], b = colours16[n][1], d = colours16[n][2];
        uint16_t want[3];
        cmsDoTransform(d16, widened[n], want, 1);
        ASSERT_TRUE(t16->TransformColor16(&a, &b, &d));
        // The halved result is at most 32767, so the cast to a signed sample never yields a
        // negative value.
        EXPECT_EQ(a, int16_t(want[0] >> 1));
        EXPECT_EQ(b, int16_t(want[1] >> 1));
        EXPECT_EQ(d, int16_t(want[2] >> 1));
    }
    // An 8-bit colour through a 16-bit transform is scaled, not misread.
    uint8_t a = 255, b = 255, d = 255;
    // Taken as a raw 15-bit sample, 255 would be almost black; scaled properly it is white and has
    // to come back as 254 or more.
    ASSERT_TRUE(t16->TransformColor8(&a, &b, &d));
    EXPECT_GE(a, 254);
    EXPECT_GE(d, 254);
    cmsDeleteTransform(d8);
    cmsDeleteTransform(d16);
}

// Single colours on transforms of other formats: the one-plane XRGB format
// takes the three samples as blue, green, red; a gray one converts the first
// sample and leaves the other two as they were.
TEST(LcmsSingleColour, OtherFormats) {
    auto srgb = Builtin(false), adobe = Builtin(true);
    auto gray = LcmsProfileFromFile(kFreeGray), lstar = LcmsProfileFromFile("/usr/share/color/icc/Gray-CIE_L.icc");
    ASSERT_TRUE(srgb && adobe && gray && lstar);
    const VYRPixelType xrgb(1, PixelSize_8U, PixelFormat_XRGB), gray8(1, PixelSize_8U, PixelFormat_Gray);

    std::unique_ptr<VYRColorManagementTransform> t(VYRColorManagementTransform::GetNewInstance(API_LCMS));
    ASSERT_TRUE(t->Create(srgb.get(), &xrgb, adobe.get(), &xrgb, 0));
    cmsHTRANSFORM direct = cmsCreateTransform(srgb->GetCMSProfile(), TYPE_BGRA_8, adobe->GetCMSProfile(),
                                              TYPE_BGRA_8, 0, 0);
    const uint8_t in[4] = {30, 160, 240, 0};  // B, G, R, X
    uint8_t want[4] = {};
    cmsDoTransform(direct, in, want, 1);
    cmsDeleteTransform(direct);
    // The parameters follow the order of the samples in memory, so the first one carries blue here
    // and red in the planar tests.
    uint8_t a = in[0], b = in[1], c = in[2];
    ASSERT_TRUE(t->TransformColor8(&a, &b, &c));
    EXPECT_EQ(a, want[0]);
    EXPECT_EQ(b, want[1]);
    EXPECT_EQ(c, want[2]);

    // Calls Create again on the same object, which must replace both the profiles and the format
    // of the earlier XRGB setup.
    ASSERT_TRUE(t->Create(gray.get(), &gray8, lstar.get(), &gray8, 0));
    direct = cmsCreateTransform(gray->GetCMSProfile(), TYPE_GRAY_8, lstar->GetCMSProfile(), TYPE_GRAY_8, 0, 0);
    const uint8_t level = 100;
    uint8_t wantGray = 0;
    cmsDoTransform(direct, &level, &wantGray, 1);
    cmsDeleteTransform(direct);
    // Requires a level that the conversion really changes, so that a sample passed through
    // unconverted would be noticed.
    ASSERT_NE(wantGray, level);
    // 7 and 9 are markers in the two unused samples and must come back unchanged.
    a = level, b = 7, c = 9;
    ASSERT_TRUE(t->TransformColor8(&a, &b, &c));
    EXPECT_EQ(a, wantGray);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(c, 9);
}

}  // namespace
