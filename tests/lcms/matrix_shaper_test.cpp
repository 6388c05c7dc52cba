// The matrix-shaper plug-in of the library's Little CMS context, against the
// exact evaluation of the same profiles over real matrix/TRC profile pairs.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/image/VYRImage.h"
#include "host/utils/VYRCpu.h"
#include "lcms/FloatPipelinePlugin.h"
#include "lcms/LittleCmsContext.h"
#include "lcms/MatrixShaperPlugin.h"
#include "profile/VYRColorManagementProfile.h"
#include "support/ExactReference.h"
#include "transform/SampleCopy.h"
#include "transform/VYRColorManagementTransform.h"

using namespace vyr_internal;

namespace {

// Runs transforms made in the library's Little CMS context over rows of test pixels and judges the
// output by its distance from an ExactReference, by equality with another run of the plug-in, or
// against a transform from Little CMS's default context. Codes makes the input as integers, pixel
// after pixel, Pack turns them into a row of the wanted depth and layout, Unpack reads a result
// row back, and Compare measures it. VYRCpuForcePortable changes state that outlives a test, so
// the tests that set it put the previous value back.
const char* const kColord = "/usr/share/color/icc/colord/";
const char* const kFree = "/usr/share/color/icc/";
const char* const kArgyll = "/usr/share/color/argyll/ref/";

// One conversion for the parameterized tests. The channel counts must agree with the profiles'
// colour spaces, because the pixel formats and the buffer sizes are built from them.
struct Pair {
    const char* name;
    std::string from, to;
    int inChannels, outChannels;
    cmsUInt32Number intent;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Pair;
// without it a failing parameter would be printed as raw bytes.
void PrintTo(const Pair& p, std::ostream* os) { *os << p.name; }

// The names become test names, so they must be unique and hold only letters, digits and
// underscores. The last two entries change the channel count, so output pixels larger and smaller
// than the input's are covered.
std::vector<Pair> Pairs() {
    const std::string c = kColord, f = kFree, a = kArgyll;
    return {
        {"SrgbToAdobe", c + "sRGB.icc", c + "AdobeRGB1998.icc", 3, 3, INTENT_PERCEPTUAL},
        {"SrgbToProPhoto", c + "sRGB.icc", c + "ProPhotoRGB.icc", 3, 3, INTENT_PERCEPTUAL},
        {"ProPhotoToSrgb", c + "ProPhotoRGB.icc", c + "sRGB.icc", 3, 3, INTENT_RELATIVE_COLORIMETRIC},
        {"WideGamutToRec709", c + "WideGamutRGB.icc", c + "Rec709.icc", 3, 3, INTENT_PERCEPTUAL},
        {"BestToSmpteC", c + "BestRGB.icc", c + "SMPTE-C-RGB.icc", 3, 3, INTENT_PERCEPTUAL},
        {"Gamma5000KToSrgbAbsolute", c + "Gamma5000K.icc", c + "sRGB.icc", 3, 3, INTENT_ABSOLUTE_COLORIMETRIC},
        {"FreeSrgbToCompatibleAdobe", f + "sRGB.icc", f + "compatibleWithAdobeRGB1998.icc", 3, 3,
         INTENT_PERCEPTUAL},
        {"LStarToSrgb", f + "LStar-RGB.icc", c + "sRGB.icc", 3, 3, INTENT_PERCEPTUAL},
        {"SrgbToLStar", c + "sRGB.icc", f + "LStar-RGB.icc", 3, 3, INTENT_PERCEPTUAL},
        {"CineonToSrgb", f + "CineonLog_M.icc", a + "sRGB.icm", 3, 3, INTENT_PERCEPTUAL},
        {"Rec2020ToDisplayP3", a + "Rec2020.icm", a + "DisplayP3.icm", 3, 3, INTENT_PERCEPTUAL},
        {"ClayToArgyllSrgb", a + "ClayRGB1998.icm", a + "sRGB.icm", 3, 3, INTENT_PERCEPTUAL},
        {"ArgyllSrgbToProPhotoLin", a + "sRGB.icm", a + "ProPhotoLin.icm", 3, 3, INTENT_PERCEPTUAL},
        {"GrayToSrgb", f + "Gray.icc", c + "sRGB.icc", 1, 3, INTENT_PERCEPTUAL},
        {"SrgbToGray", c + "sRGB.icc", f + "Gray.icc", 3, 1, INTENT_PERCEPTUAL},
    };
}

// Opens both profiles in the library's context and closes them when the test function ends, also
// when an ASSERT returns early. A file that can't be opened leaves a null handle, so callers check
// both before use.
struct Profiles {
    explicit Profiles(const Pair& p)
        : from(cmsOpenProfileFromFileTHR(VYRLittleCmsContext(), p.from.c_str(), "r")),
          to(cmsOpenProfileFromFileTHR(VYRLittleCmsContext(), p.to.c_str(), "r")) {}
    ~Profiles() {
        if (from) cmsCloseProfile(from);
        if (to) cmsCloseProfile(to);
    }
    cmsHPROFILE from, to;
};

// Builds a Little CMS format word without extra samples or swapped order. One channel means gray
// and any other count gives three-channel RGB: Format(3, 2, true) is planar RGB with 16-bit
// samples.
cmsUInt32Number Format(int channels, int bytes, bool planar) {
    return (channels == 1 ? (COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1)) : (COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3))) |
           BYTES_SH(bytes) | PLANAR_SH(planar ? 1 : 0);
}

// Input codes: every channel's full ramp (the shadows where curves are
// steepest), a grid, and random colours.
std::vector<uint32_t> Codes(int channels, int bytes, std::size_t randomCount) {
    const uint32_t max = bytes == 1 ? 255 : 65535;
    std::vector<uint32_t> codes;
    // At 8 bits the ramp holds all 256 codes. At 16 bits it takes one in seven, 9363 values from 0
    // to 65534, so for RGB full white comes from the grid.
    const uint32_t step = bytes == 1 ? 1 : 7;
    // A step adds one pixel per channel. The first channel's ramp carries a third of its value in
    // the other two, the other ramps zero: v = 90 gives (90, 30, 30), (0, 90, 0) and (0, 0, 90).
    // Gray gets v alone.
    for (uint32_t v = 0; v <= max; v += step)
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < channels; ++k) codes.push_back(k == c || channels == 1 ? v : (c == 0 ? v / 3 : 0));
    // Seventeen levels make sixteen intervals, so the last level lands exactly on max: 16 * 255 /
    // 16 = 255, while level 1 is 15 after integer division. The grid's 4913 pixels and the 768
    // ramp pixels make 5681 for 8-bit RGB before the random ones.
    const uint32_t grid = 17;
    if (channels == 3)
        for (uint32_t r = 0; r < grid; ++r)
            for (uint32_t g = 0; g < grid; ++g)
                for (uint32_t b = 0; b < grid; ++b)
                    for (uint32_t v : {r, g, b}) codes.push_back(v * max / (grid - 1));
    // The fixed seed makes repeated calls with the same arguments return the same codes, so a
    // failure can be reproduced.
    std::mt19937 random(1234);
    std::uniform_int_distribution<uint32_t> any(0, max);
    for (std::size_t i = 0; i < randomCount * std::size_t(channels); ++i) codes.push_back(any(random));
    // Pixels whole.
    codes.resize(codes.size() / std::size_t(channels) * std::size_t(channels));
    return codes;
}

// Packs codes (pixel after pixel) into a row of the format.
std::vector<unsigned char> Pack(const std::vector<uint32_t>& codes, int channels, int bytes, bool planar) {
    const std::size_t pixels = codes.size() / std::size_t(channels);
    std::vector<unsigned char> row(codes.size() * std::size_t(bytes));
    for (std::size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < channels; ++c) {
            // Planes follow one another without padding. With 4 pixels of 3 channels, channel 2 of
            // pixel 1 is sample 2 * 4 + 1 = 9 when planar and 1 * 3 + 2 = 5 when interleaved.
            const std::size_t sample = planar ? std::size_t(c) * pixels + i : i * std::size_t(channels) + std::size_t(c);
            const uint32_t v = codes[i * std::size_t(channels) + std::size_t(c)];
            if (bytes == 1) row[sample] = static_cast<unsigned char>(v);
            else {
                const uint16_t w = static_cast<uint16_t>(v);
                // The row is a byte vector, so the sample is copied in rather than stored through
                // a uint16_t pointer, which would break the aliasing rules. It keeps the machine's
                // byte order.
                std::memcpy(&row[sample * 2], &w, 2);
            }
        }
    return row;
}

// The inverse of Pack: whatever the layout, the codes come back pixel after pixel, so one
// reference serves them all. The row must hold at least pixels * channels samples of the given
// width.
std::vector<uint32_t> Unpack(const std::vector<unsigned char>& row, std::size_t pixels, int channels, int bytes,
                             bool planar) {
    std::vector<uint32_t> codes(pixels * std::size_t(channels));
    for (std::size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < channels; ++c) {
            const std::size_t sample = planar ? std::size_t(c) * pixels + i : i * std::size_t(channels) + std::size_t(c);
            uint32_t v;
            if (bytes == 1) v = row[sample];
            else {
                uint16_t w;
                std::memcpy(&w, &row[sample * 2], 2);
                v = w;
            }
            codes[i * std::size_t(channels) + std::size_t(c)] = v;
        }
    return codes;
}

struct Errors {
    double max = 0;
    std::size_t beyondOne = 0;  // samples more than one code off
};

// Both vectors run pixel after pixel; exact is on a 0 to 1 scale and outMax turns it into codes.
// The two measures differ: an exact 127.5 rounds to 128, so a result of 129 isn't beyond one code,
// yet its distance of 1.5 goes into max.
Errors Compare(const std::vector<uint32_t>& got, const std::vector<double>& exact, double outMax) {
    Errors e;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const double d = std::fabs(double(got[i]) - exact[i] * outMax);
        e.max = std::max(e.max, d);
        // Against the exact value rounded, as an integer output would hold it.
        if (std::fabs(double(got[i]) - std::floor(exact[i] * outMax + 0.5)) > 1) ++e.beyondOne;
    }
    return e;
}

// How one run stores its pixels. An in-place entry needs equal sample widths, since the output is
// written over the input row and has to fit it.
struct Layout {
    const char* name;
    int inBytes, outBytes;
    bool planar, inPlace;
};

class MatrixShaperPair : public ::testing::TestWithParam<Pair> {};

TEST_P(MatrixShaperPair, MatchesTheExactEvaluation) {
    const Pair& p = GetParam();
    Profiles profiles(p);
    ASSERT_TRUE(profiles.from && profiles.to);
    ExactReference exact(profiles.from, p.inChannels, profiles.to, p.outChannels, p.intent);
    ASSERT_TRUE(exact.ok());

    const Layout layouts[] = {{"8", 1, 1, false, false},       {"16", 2, 2, false, false},
                              {"8to16", 1, 2, false, false},   {"16to8", 2, 1, false, false},
                              {"planar8", 1, 1, true, false},  {"planar16", 2, 2, true, false},
                              {"inPlace8", 1, 1, false, true},  {"inPlace16", 2, 2, false, true}};
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        // In place, gray to RGB would write three samples for each one read and overrun the row;
        // RGB to gray is skipped by the same test.
        if (l.inPlace && p.inChannels != p.outChannels) continue;
        const std::vector<uint32_t> codes = Codes(p.inChannels, l.inBytes, 20000);
        const std::size_t pixels = codes.size() / std::size_t(p.inChannels);
        cmsHTRANSFORM t = cmsCreateTransformTHR(VYRLittleCmsContext(), profiles.from,
                                                Format(p.inChannels, l.inBytes, l.planar), profiles.to,
                                                Format(p.outChannels, l.outBytes, l.planar), p.intent, 0);
        ASSERT_TRUE(t);
        // Without this check a fall back to the stock code could pass on its accuracy alone, with
        // the plug-in not having run.
        EXPECT_TRUE(IsMatrixShaperTransform(t));
        std::vector<unsigned char> in = Pack(codes, p.inChannels, l.inBytes, l.planar);
        std::vector<unsigned char> out(pixels * std::size_t(p.outChannels) * std::size_t(l.outBytes));
        if (l.inPlace) {
            cmsDoTransform(t, in.data(), in.data(), cmsUInt32Number(pixels));
            out = in;
        } else {
            cmsDoTransform(t, in.data(), out.data(), cmsUInt32Number(pixels));
        }
        cmsDeleteTransform(t);
        const std::vector<uint32_t> got = Unpack(out, pixels, p.outChannels, l.outBytes, l.planar);
        // Input and output are scaled by their own depths: for 16to8, Evaluate gets 65535 as the
        // full scale of the codes, and its results are multiplied by 255.
        const Errors e =
            Compare(got, exact.Evaluate(codes.data(), pixels, l.inBytes == 1 ? 255.0 : 65535.0),
                    l.outBytes == 1 ? 255.0 : 65535.0);
        if (l.outBytes == 1) {
            EXPECT_EQ(e.beyondOne, 0u);
            // This bound implies the one above: a result within 1.0 of the unrounded value is at
            // most 1.5 from the rounded one and so, both being whole numbers, at most 1.
            EXPECT_LE(e.max, 1.0);
        } else {
            EXPECT_LE(e.max, double(kExactTolerance16));
        }
    }
}

// The portable and the vector evaluator give the same bytes, tails included.
TEST_P(MatrixShaperPair, PortableAndVectorCodeGiveTheSameBytes) {
    const Pair& p = GetParam();
    Profiles profiles(p);
    ASSERT_TRUE(profiles.from && profiles.to);
    for (int bytes : {1, 2}) {
        cmsHTRANSFORM t = cmsCreateTransformTHR(VYRLittleCmsContext(), profiles.from, Format(p.inChannels, bytes, false),
                                                profiles.to, Format(p.outChannels, bytes, false), p.intent, 0);
        ASSERT_TRUE(t);
        // The totals leave a tail: 8-bit RGB comes to 5681 + 50003 = 55684 pixels and 16-bit RGB
        // to 83005, which is 4 and 5 pixels more than a multiple of eight.
        std::vector<uint32_t> codes = Codes(p.inChannels, bytes, 50003);
        const std::size_t pixels = codes.size() / std::size_t(p.inChannels);
        const std::vector<unsigned char> in = Pack(codes, p.inChannels, bytes, false);
        std::vector<unsigned char> vector(pixels * std::size_t(p.outChannels) * std::size_t(bytes));
        std::vector<unsigned char> portable(vector.size());
        // The call returns the setting it replaces. One transform then runs under both settings,
        // and the old one is restored before the check, so later tests start as they would have.
        const bool was = VYRCpuForcePortable(false);
        cmsDoTransform(t, in.data(), vector.data(), cmsUInt32Number(pixels));
        VYRCpuForcePortable(true);
        cmsDoTransform(t, in.data(), portable.data(), cmsUInt32Number(pixels));
        VYRCpuForcePortable(was);
        cmsDeleteTransform(t);
        EXPECT_TRUE(vector == portable) << bytes << " bytes";
    }
}

// The host's 15-bit samples (0..32767) through the library's engine-0
// transform, planar and in place: widened to 16 bits, converted, narrowed
// back; within half the 16-bit tolerance of the exact evaluation of the
// widened value, plus the narrowing's truncation.
TEST_P(MatrixShaperPair, FifteenBitImagesThroughTheLibrary) {
    const Pair& p = GetParam();
    // The image below has three channels on both sides, so the two gray pairs return here and
    // count as passed.
    if (p.inChannels != 3 || p.outChannels != 3) return;
    // The profiles are opened twice: as the library's own objects for the transform under test,
    // and as Little CMS handles for the reference.
    VYRColorManagementProfile from(API_LCMS), to(API_LCMS);
    ASSERT_TRUE(from.CreateFromFile(p.from.c_str()) && to.CreateFromFile(p.to.c_str()));
    Profiles lcms(p);
    ExactReference exact(lcms.from, 3, lcms.to, 3, p.intent);
    const int width = 4099, height = 3;
    const VYRPixelType type(3, PixelSize_16S, PixelFormat_RGB);
    VYRMemoryImage image(width, height, type);
    std::mt19937 random(5);
    std::vector<uint32_t> widened;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                // Shadows on the first row, then the whole range.
                const int16_t v = int16_t(y == 0 ? random() % 512 : random() % 32768);
                // GetRowByteSize counts bytes, so the row offset is added to a byte pointer before
                // the cast to samples. The channel's own buffer address is the starting point.
                auto* row = reinterpret_cast<int16_t*>(static_cast<unsigned char*>(image.GetChannelBufferAddress(c)) +
                                                       std::ptrdiff_t(y) * image.GetRowByteSize());
                row[x] = v;
            }
    // Read back before the transform, because the image is overwritten in place. The order of row,
    // column and channel has to match the comparing loop, which walks the reference with a running
    // index.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const auto* row = reinterpret_cast<const int16_t*>(
                    static_cast<const unsigned char*>(image.GetChannelBufferAddress(c)) +
                    std::ptrdiff_t(y) * image.GetRowByteSize());
                widened.push_back(Widen15To16(row[x]));
            }
    std::unique_ptr<VYRColorManagementTransform> t(VYRColorManagementTransform::GetNewInstance(API_LCMS));
    ASSERT_TRUE(t->Create(&from, &image, &to, &image, p.intent));
    ASSERT_TRUE(t->Transform(&image, &image, nullptr));  // in place
    const std::vector<double> want = exact.Evaluate(widened.data(), widened.size() / 3, 65535.0);
    double worst = 0;
    std::size_t n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c, ++n) {
                const auto* row = reinterpret_cast<const int16_t*>(
                    static_cast<const unsigned char*>(image.GetChannelBufferAddress(c)) +
                    std::ptrdiff_t(y) * image.GetRowByteSize());
                // Half the 16-bit scale is the 15-bit one: an exact 1.0 becomes 32767.5, from
                // which the top code 32767 is 0.5 away.
                worst = std::max(worst, std::fabs(double(row[x]) - want[n] * 65535.0 / 2));
            }
    EXPECT_LE(worst, kExactTolerance16 / 2 + 1.0);
}

INSTANTIATE_TEST_SUITE_P(RealProfiles, MatrixShaperPair, ::testing::ValuesIn(Pairs()),
                         [](const ::testing::TestParamInfo<Pair>& info) { return std::string(info.param.name); });

// The extra sample of a quad format: left alone, or copied with
// cmsFLAGS_COPY_ALPHA (widened from 8 to 16 bits as Little CMS widens it), as
// Little CMS's stock transforms do.
TEST(MatrixShaperExtras, FollowLittleCmsCopyAlpha) {
    Profiles profiles({"", std::string(kColord) + "sRGB.icc", std::string(kColord) + "AdobeRGB1998.icc", 3, 3, 0});
    ASSERT_TRUE(profiles.from && profiles.to);
    const unsigned char in[8] = {10, 200, 30, 77, 250, 0, 128, 1};  // BGRA, BGRA
    for (cmsUInt32Number flags : {cmsUInt32Number(0), cmsUInt32Number(cmsFLAGS_COPY_ALPHA)}) {
        // Source and destination differ in order and in depth, so a copied extra byte moves from
        // the last place to the first and grows to 16 bits: 77 becomes 77 * 257 = 19789.
        cmsHTRANSFORM ours = cmsCreateTransformTHR(VYRLittleCmsContext(), profiles.from, TYPE_BGRA_8, profiles.to,
                                                   TYPE_ARGB_16, 0, flags);
        // Little CMS's default context: cmsCreateTransform would take the
        // input profile's context, the library's.
        cmsHTRANSFORM stock =
            cmsCreateTransformTHR(nullptr, profiles.from, TYPE_BGRA_8, profiles.to, TYPE_ARGB_16, 0, flags);
        ASSERT_TRUE(ours && stock);
        EXPECT_TRUE(IsMatrixShaperTransform(ours));
        // The 9s show whether an extra sample was written: without the flag, elements 0 and 4
        // still hold them if the transform leaves the extra sample alone.
        uint16_t a[8] = {9, 9, 9, 9, 9, 9, 9, 9}, b[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        cmsDoTransform(ours, in, a, 2);
        cmsDoTransform(stock, in, b, 2);
        // Alpha first in ARGB; the colour within the tolerance.
        EXPECT_EQ(a[0], b[0]);
        EXPECT_EQ(a[4], b[4]);
        // The colour samples come from different code in the two transforms, so they may differ by
        // up to 1300, about 2 % of the 16-bit range.
        for (int i : {1, 2, 3, 5, 6, 7}) EXPECT_NEAR(a[i], b[i], 1300) << i;
        cmsDeleteTransform(ours);
        cmsDeleteTransform(stock);
    }
}

// BGR order, 8 and 16 bits, on the vector and the portable code: the RGB
// result with its samples swapped.
TEST(MatrixShaperOrder, BgrIsRgbSwapped) {
    Profiles profiles({"", std::string(kColord) + "sRGB.icc", std::string(kColord) + "ProPhotoRGB.icc", 3, 3, 0});
    ASSERT_TRUE(profiles.from && profiles.to);
    for (bool portable : {false, true})
        for (int bytes : {1, 2}) {
            // Set before the transforms are created and kept until they are deleted, so that
            // creation and conversion both run under it.
            const bool was = VYRCpuForcePortable(portable);
            const cmsUInt32Number rgb = bytes == 1 ? TYPE_RGB_8 : TYPE_RGB_16;
            const cmsUInt32Number bgr = bytes == 1 ? TYPE_BGR_8 : TYPE_BGR_16;
            cmsHTRANSFORM a = cmsCreateTransformTHR(VYRLittleCmsContext(), profiles.from, rgb, profiles.to, rgb, 0, 0);
            cmsHTRANSFORM b = cmsCreateTransformTHR(VYRLittleCmsContext(), profiles.from, bgr, profiles.to, bgr, 0, 0);
            ASSERT_TRUE(a && b);
            const std::vector<uint32_t> codes = Codes(3, bytes, 1001);
            std::vector<uint32_t> swapped(codes);
            for (std::size_t i = 0; i < swapped.size(); i += 3) std::swap(swapped[i], swapped[i + 2]);
            const std::size_t pixels = codes.size() / 3;
            const std::vector<unsigned char> inRgb = Pack(codes, 3, bytes, false), inBgr = Pack(swapped, 3, bytes, false);
            std::vector<unsigned char> outRgb(inRgb.size()), outBgr(inBgr.size());
            cmsDoTransform(a, inRgb.data(), outRgb.data(), cmsUInt32Number(pixels));
            cmsDoTransform(b, inBgr.data(), outBgr.data(), cmsUInt32Number(pixels));
            std::vector<uint32_t> x = Unpack(outRgb, pixels, 3, bytes, false), y = Unpack(outBgr, pixels, 3, bytes, false);
            for (std::size_t i = 0; i < y.size(); i += 3) std::swap(y[i], y[i + 2]);
            // Equality to the last bit is asked for, so a swapped order may not lead to different
            // rounding.
            EXPECT_TRUE(x == y) << bytes << " bytes, portable " << portable;
            cmsDeleteTransform(a);
            cmsDeleteTransform(b);
            VYRCpuForcePortable(was);
        }
}

// Four-byte 8-bit pixels (B,G,R,X, X,R,G,B, R,G,B,A), on the vector and the
// portable code, over lengths with and without a tail of fewer than eight
// pixels (5688 is eight times 711): the colour of the RGB result in the
// pixel's order, the extra byte left as the destination held it, or the
// source's with cmsFLAGS_COPY_ALPHA.
TEST(MatrixShaperOrder, QuadPixelsAreRgbWithTheExtraByte) {
    Profiles profiles({"", std::string(kColord) + "sRGB.icc", std::string(kColord) + "AdobeRGB1998.icc", 3, 3, 0});
    ASSERT_TRUE(profiles.from && profiles.to);
    // A four-byte layout as byte positions: for B,G,R,X red is at 2, green at 1, blue at 0 and the
    // extra byte at 3.
    struct Quad {
        cmsUInt32Number format;
        int slot[3];  // where R, G and B lie in the pixel
        int extra;
    };
    const Quad quads[] = {{TYPE_BGRA_8, {2, 1, 0}, 3}, {TYPE_ARGB_8, {1, 2, 3}, 0}, {TYPE_RGBA_8, {0, 1, 2}, 3}};
    // The three-byte result is the reference for both code paths, though it is computed only under
    // the setting in force at the start. The test therefore relies on the two paths giving equal
    // bytes.
    cmsHTRANSFORM rgb =
        cmsCreateTransformTHR(VYRLittleCmsContext(), profiles.from, TYPE_RGB_8, profiles.to, TYPE_RGB_8, 0, 0);
    ASSERT_TRUE(rgb);
    for (std::size_t random : {std::size_t(2), std::size_t(5), std::size_t(1027)}) {
        const std::vector<uint32_t> codes = Codes(3, 1, random);  // 5688 pixels and more
        const std::size_t n = codes.size() / 3;
        const std::vector<unsigned char> inRgb = Pack(codes, 3, 1, false);
        std::vector<unsigned char> outRgb(inRgb.size());
        cmsDoTransform(rgb, inRgb.data(), outRgb.data(), cmsUInt32Number(n));
        for (const Quad& q : quads)
            for (cmsUInt32Number flags : {cmsUInt32Number(0), cmsUInt32Number(cmsFLAGS_COPY_ALPHA)})
                for (bool portable : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << "format " << q.format << ", " << n << " pixels, flags "
                                                      << flags << ", portable " << portable);
                    const bool was = VYRCpuForcePortable(portable);
                    cmsHTRANSFORM t = cmsCreateTransformTHR(VYRLittleCmsContext(), profiles.from, q.format,
                                                            profiles.to, q.format, 0, flags);
                    ASSERT_TRUE(t);
                    EXPECT_TRUE(IsMatrixShaperTransform(t));
                    std::vector<unsigned char> in(4 * n), out(4 * n);
                    for (std::size_t i = 0; i < n; ++i) {
                        for (int c = 0; c < 3; ++c) in[4 * i + std::size_t(q.slot[c])] = inRgb[3 * i + std::size_t(c)];
                        // The two patterns can't coincide: i * 13 + 1 minus i * 7 is 6 * i + 1,
                        // which is odd and so never 0 modulo 256. A copied extra byte is thus told
                        // from an untouched one at each pixel.
                        in[4 * i + std::size_t(q.extra)] = static_cast<unsigned char>(i * 7);
                        out[4 * i + std::size_t(q.extra)] = static_cast<unsigned char>(i * 13 + 1);
                    }
                    cmsDoTransform(t, in.data(), out.data(), cmsUInt32Number(n));
                    cmsDeleteTransform(t);
                    VYRCpuForcePortable(was);
                    std::size_t wrong = 0;
                    for (std::size_t i = 0; i < n; ++i) {
                        for (int c = 0; c < 3; ++c)
                            wrong += out[4 * i + std::size_t(q.slot[c])] != outRgb[3 * i + std::size_t(c)];
                        const unsigned char extra = flags ? in[4 * i + std::size_t(q.extra)]
                                                          : static_cast<unsigned char>(i * 13 + 1);
                        wrong += out[4 * i + std::size_t(q.extra)] != extra;
                    }
                    EXPECT_EQ(wrong, 0u);
                }
    }
    cmsDeleteTransform(rgb);
}

// Pairs neither plug-in takes go through Little CMS's stock path: the same
// bytes as Little CMS called directly. (Gray with a Lab connection space is
// the float pipeline's: float_pipeline_test.cpp.)
struct StockCase {
    const char* name;
    std::string from, to;
    cmsUInt32Number inFormat, outFormat;
};

class MatrixShaperStock : public ::testing::TestWithParam<StockCase> {};

TEST_P(MatrixShaperStock, MatchesStockLittleCmsBitForBit) {
    const StockCase& s = GetParam();
    // Opened in the default context, unlike in Profiles: cmsCreateTransform below takes its
    // context from the input profile, so this keeps the library's plug-ins out of the stock
    // transform.
    cmsHPROFILE from = cmsOpenProfileFromFile(s.from.c_str(), "r");
    cmsHPROFILE to = cmsOpenProfileFromFile(s.to.c_str(), "r");
    ASSERT_TRUE(from && to);
    cmsHTRANSFORM ours = cmsCreateTransformTHR(VYRLittleCmsContext(), from, s.inFormat, to, s.outFormat, 0, 0);
    cmsHTRANSFORM stock = cmsCreateTransform(from, s.inFormat, to, s.outFormat, 0, 0);
    ASSERT_TRUE(ours && stock);
    // Both plug-ins have to decline. Otherwise the bytes compared below would come from different
    // algorithms and could not be expected to match.
    EXPECT_FALSE(IsMatrixShaperTransform(ours));
    EXPECT_FALSE(IsFloatPipelineTransform(ours));
    const int inBytes = int(T_BYTES(s.inFormat)) * int(T_CHANNELS(s.inFormat) + T_EXTRA(s.inFormat));
    // The byte field of a format is three bits wide, so 8-byte doubles are stored there as 0 and
    // need translating back. TYPE_RGB_FLT gives 4 * 3 = 12 bytes per pixel.
    const int outBytes = int(T_BYTES(s.outFormat) ? T_BYTES(s.outFormat) : 8) *
                         int(T_CHANNELS(s.outFormat) + T_EXTRA(s.outFormat));
    const std::size_t pixels = 40000;
    std::vector<unsigned char> in(pixels * std::size_t(inBytes));
    std::mt19937 random(7);
    // Any byte pattern is a valid pixel here, because the input formats of the cases are all
    // integer ones.
    for (auto& b : in) b = static_cast<unsigned char>(random());
    std::vector<unsigned char> a(pixels * std::size_t(outBytes)), b(a.size());
    cmsDoTransform(ours, in.data(), a.data(), cmsUInt32Number(pixels));
    cmsDoTransform(stock, in.data(), b.data(), cmsUInt32Number(pixels));
    EXPECT_TRUE(a == b);
    cmsDeleteTransform(ours);
    cmsDeleteTransform(stock);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
}

// Four cases stand out by their formats: two have Lab output, one float output and one
// byte-swapped samples. The last has plain 16-bit RGB on both sides, so there it is the profiles
// that matter; as a destination, the same linear profile is expected to be taken in
// ArgyllSrgbToProPhotoLin.
INSTANTIATE_TEST_SUITE_P(
    NotTaken, MatrixShaperStock,
    ::testing::Values(
        StockCase{"RgbToLabProfile", std::string(kColord) + "sRGB.icc", std::string(kFree) + "ITULab.icc",
                  TYPE_RGB_16, TYPE_Lab_16},
        StockCase{"RgbToLabIdentity", std::string(kColord) + "sRGB.icc", std::string(kFree) + "LCMSLABI.ICM",
                  TYPE_RGB_8, TYPE_Lab_8},
        StockCase{"FloatOutput", std::string(kColord) + "sRGB.icc", std::string(kColord) + "AdobeRGB1998.icc",
                  TYPE_RGB_16, TYPE_RGB_FLT},
        StockCase{"SwappedEndian", std::string(kColord) + "sRGB.icc", std::string(kColord) + "AdobeRGB1998.icc",
                  TYPE_RGB_16_SE, TYPE_RGB_16_SE},
        StockCase{"LinearInput16", std::string(kArgyll) + "ProPhotoLin.icm", std::string(kColord) + "sRGB.icc",
                  TYPE_RGB_16, TYPE_RGB_16}),
    [](const ::testing::TestParamInfo<StockCase>& info) { return std::string(info.param.name); });

}  // namespace
