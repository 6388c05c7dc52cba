// The gamut-warning picture: which pixels are marked, that the others stay
// as they were, and convert --gamut-warning writing it beside a conversion.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdio>

#include "cli/plot/GamutWarning.h"
#include "cli/imagefile/ImageFile.h"
#include "host/icc/BuiltinProfiles.h"
#include "support/TestSupport.h"
#include "support/ToolRuns.h"
#include "host/image/VYRImage.h"

using namespace vyr_test;

namespace {

// Runs PaintGamutWarning on an image whose six columns hold known colours, and compares each
// sample with a table of the columns the destination cannot hold. A pixel outside must turn
// magenta, 65535/0/65535, while one inside keeps its colour, and alpha must equal the source's
// either way. The refusal test passes a picture of another size, then a gray destination profile.
// With VYR_CLI_PATH defined, the same colours in 8 bits go through convert --gamut-warning and the
// picture it writes is read back.
constexpr const char* kColordSmpteC = "/usr/share/color/icc/colord/SMPTE-C-RGB.icc";

// sRGB's red, green, blue, a mid grey, white, and a muted red, with alpha.
const uint16_t kPixels[6][3] = {{65535, 0, 0}, {0, 65535, 0},     {0, 0, 65535},
                                {32768, 32768, 32768}, {65535, 65535, 65535}, {40000, 20000, 20000}};

// The flags stand in the order of kPixels, so outside[0] speaks of pure red and outside[5] of the
// muted red; the two tables have to be reordered together.
struct Case {
    const char* destination;
    bool outside[6];
};

class GamutWarning : public ::testing::TestWithParam<Case> {};

TEST_P(GamutWarning, MarksExactlyWhatTheDestinationCannotHold) {
    // Tall enough for the rows to be shared among threads.
    constexpr int kRows = 64;
    VYRMemoryImage source(6, kRows, VYRPixelType(4, PixelSize_16U, PixelFormat_RGB));
    std::vector<uint16_t> rgb;
    for (int y = 0; y < kRows; ++y)
        for (const auto& p : kPixels) rgb.insert(rgb.end(), p, p + 3);
    FillRgb16(source, rgb);
    // Alpha is 1000 * x + y, which differs at every pixel because y stays below 1000: column 2 of
    // row 5 holds 2005. A row written to the wrong place would therefore show. GetRowByteSize
    // counts bytes, so the row offset is added to a byte pointer before the cast to 16 bits.
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < 6; ++x)
            reinterpret_cast<uint16_t*>(static_cast<unsigned char*>(source.GetChannelBufferAddress(3)) +
                                        std::size_t(y) * source.GetRowByteSize())[x] = uint16_t(1000 * x + y);
    cmsHPROFILE from = cmsOpenProfileFromMem(sRGB_ICC, kSRGBProfileBytes);
    cmsHPROFILE to = cmsOpenProfileFromFile(GetParam().destination, "r");
    // lcms returns a null handle for a profile it cannot open, so a machine without the colord
    // files stops here.
    ASSERT_TRUE(from && to);
    VYRMemoryImage marked(6, kRows, source);
    vyr_cli::GamutWarningCount count;
    std::string error;
    ASSERT_TRUE(vyr_cli::PaintGamutWarning(source, from, to, marked, count, error)) << error;
    // The expected total is summed from the table: 3 columns of 64 rows make 192 for SMPTE-C, and
    // the other two destinations give 0.
    long long expected = 0;
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool outside = GetParam().outside[x];
            expected += outside;
            for (int p = 0; p < 3; ++p)
                EXPECT_EQ(Sample16(marked, p, x, y), outside ? (p == 1 ? 0 : 65535) : kPixels[x][p])
                    << GetParam().destination << " pixel " << x << " plane " << p;
            EXPECT_EQ(Sample16(marked, 3, x, y), Sample16(source, 3, x, y));
        }
    EXPECT_EQ(count.pixels, 6 * kRows);
    EXPECT_EQ(count.outside, expected);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, GamutWarning,
    ::testing::Values(Case{kColordAdobeRGB, {false, false, false, false, false, false}},
                      Case{kColordSRGB, {false, false, false, false, false, false}},
                      Case{kColordSmpteC, {true, true, true, false, false, false}}));

TEST(GamutWarningImage, RefusesOtherImages) {
    VYRMemoryImage source(4, 4, VYRPixelType(3, PixelSize_16U, PixelFormat_RGB));
    VYRMemoryImage other(4, 3, VYRPixelType(3, PixelSize_16U, PixelFormat_RGB));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    vyr_cli::GamutWarningCount count;
    std::string error;
    EXPECT_FALSE(vyr_cli::PaintGamutWarning(source, srgb, srgb, other, count, error));
    EXPECT_NE(error.find("geometry"), std::string::npos) << error;
    // Now the picture has the source's size, and the gray destination profile is what must be
    // refused.
    cmsHPROFILE gray = cmsOpenProfileFromFile(kFreeGray, "r");
    VYRMemoryImage same(4, 4, source);
    EXPECT_FALSE(vyr_cli::PaintGamutWarning(source, srgb, gray, same, count, error));
    cmsCloseProfile(gray);
    cmsCloseProfile(srgb);
}

#ifdef VYR_CLI_PATH

TEST(GamutWarningImage, ConvertWritesItBesideTheConversion) {
    VYRMemoryImage image(6, 1, VYRPixelType(3, PixelSize_8U, PixelFormat_RGB));
    // The high byte serves as the 8-bit sample: 65535 gives 255, 32768 gives 128, 40000 gives 156
    // and 20000 gives 78.
    for (int x = 0; x < 6; ++x)
        for (int p = 0; p < 3; ++p)
            static_cast<unsigned char*>(image.GetChannelBufferAddress(p))[x] = uint8_t(kPixels[x][p] >> 8);
    const std::string in = TempDir() + "/warn-in.png", out = TempDir() + "/warn-out.png",
                      warning = TempDir() + "/warning.png";
    std::string error, output;
    const std::vector<unsigned char> srgb(sRGB_ICC, sRGB_ICC + kSRGBProfileBytes);
    ASSERT_TRUE(vyr_imagefile::WriteImageFile(in, image, srgb, error)) << error;
    for (const char* engine : {"lcms", "icm"}) {
        ASSERT_EQ(RunCli("convert " + in + " " + out + " --to " + kColordSmpteC + " --engine " + engine +
                             " --gamut-warning " + warning, &output), 0) << output;
        EXPECT_NE(output.find("3 of 6 pixels outside SMPTE-C RGB"), std::string::npos) << output;
        VYRImage result;
        vyr_imagefile::ImageFileInfo info;
        ASSERT_TRUE(vyr_imagefile::ReadImageFile(warning, result, info, error)) << error;
        // The picture carries the source's profile and not the one named by --to, because its
        // unmarked pixels still hold source values.
        EXPECT_EQ(info.iccProfile, srgb);
        ASSERT_EQ(result.GetWidth(), 6);
        ASSERT_EQ(result.GetChannelBitCount(), 8);
        for (int x = 0; x < 6; ++x)
            for (int p = 0; p < 3; ++p)
                EXPECT_EQ(static_cast<const unsigned char*>(result.GetChannelBufferAddress(p))[x],
                          x < 3 ? (p == 1 ? 0 : 255) : kPixels[x][p] >> 8) << engine << " " << x << " " << p;
    }
    EXPECT_EQ(RunCli("convert " + in + " " + out + " --gamut-warning " + TempDir() + "/w.bmp", &output), 1);
}

#endif

}  // namespace
