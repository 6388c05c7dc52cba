// convert --to a CMYK printer profile: CMYK TIFF (8 and 16 bit, InkSet CMYK,
// the profile embedded) against tificc's exact evaluation, CMYK JPEG (the
// Adobe marker and inverted samples) as Pillow decodes it, PNG refused,
// --bpc against tificc -b, --ink-limit holding.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "support/CommandOutput.h"
#include "support/TestSupport.h"
#include "support/TiffSamples.h"
#include "support/ToolRuns.h"

using namespace vyr_test;

namespace {

// Converts generated RGB images into CMYK through the command line and checks the written files,
// chiefly against what tificc makes of the same source. RgbSource writes the input, RunCli and
// tificc each separate it, and ReadTiff with MaxDifference, or Pillow for the JPEG, compares the
// two results. The tests pass nothing to each other and share only the temporary folder, where
// each uses file names of its own. They need Ghostscript's SWOP profile and skip when
// HaveGhostscript cannot open it.
bool HaveGhostscript() { return bool(std::ifstream(kGhostscriptSwop)); }

// A 40x24 RGB TIFF of random colours (and the cube's corners), 8 or 16 bits.
std::string RgbSource(const std::string& name, int bits) {
    TiffPixels p;
    p.width = 40, p.height = 24, p.samples = 3, p.bits = bits, p.photometric = PHOTOMETRIC_RGB;
    // The seed is fixed and mt19937's sequence is set by the C++ standard, so every run gets the
    // same bytes and a mismatch can be repeated.
    std::mt19937 random(21);
    p.bytes.resize(std::size_t(p.width) * p.height * 3 * (bits / 8));
    for (auto& b : p.bytes) b = uint8_t(random());
    // Pixel 0 becomes black and pixel 1 white. At 16 bits a pixel takes 6 bytes, so bytes 0 to 5
    // are cleared and 6 to 11 set to 255; byte order does not matter, as both bytes of a sample
    // are alike.
    for (int i = 0; i < 3 * (bits / 8); ++i) p.bytes[i] = 0, p.bytes[3 * (bits / 8) + i] = 255;
    const std::string path = TempDir() + "/" + name;
    // A failed write is returned as an empty path, which the caller can test.
    return WriteTiff(path, p) ? path : std::string();
}

// The largest distance between two samples at the same place, in codes of the file's own depth.
int MaxDifference(const TiffPixels& a, const TiffPixels& b) {
    // 1 << 20 is above 65535, the largest 16-bit distance, so images of different sizes fail
    // whatever tolerance the caller allows.
    if (a.bytes.size() != b.bytes.size()) return 1 << 20;
    int worst = 0;
    if (a.bits == 16) {
        for (std::size_t i = 0; i + 1 < a.bytes.size(); i += 2) {
            uint16_t x, y;
            // Both bytes are taken as one sample. Compared byte by byte, 0x0100 and 0x00FF would
            // seem 255 apart when they differ by one code.
            std::memcpy(&x, &a.bytes[i], 2);
            std::memcpy(&y, &b.bytes[i], 2);
            worst = std::max(worst, std::abs(int(x) - int(y)));
        }
        return worst;
    }
    for (std::size_t i = 0; i < a.bytes.size(); ++i) worst = std::max(worst, std::abs(int(a.bytes[i]) - int(b.bytes[i])));
    return worst;
}

TEST(CmykConvert, TiffOf8And16BitsMatchesTificcAndDeclaresItsInks) {
    if (!HaveGhostscript()) GTEST_SKIP() << "libgs-common is not installed";
    for (int bits : {8, 16}) {
        const std::string in = RgbSource("rgb" + std::to_string(bits) + ".tif", bits);
        ASSERT_FALSE(in.empty());
        const std::string out = TempDir() + "/cmyk" + std::to_string(bits) + ".tif";
        const std::string ref = TempDir() + "/tificc" + std::to_string(bits) + ".tif";
        std::string text;
        // The intent and black point compensation match -t1 and -b in the tificc run below; change
        // one side alone and the comparison measures the options, not the evaluation.
        ASSERT_EQ(RunCli("convert " + in + " " + out + " --from " + kColordSRGB + " --to " + kGhostscriptSwop +
                             " --intent relative --bpc",
                         &text), 0) << text;
        // -c0 turns off tificc's precalculated table, which makes its output the exact reference.
        ASSERT_EQ(RunCommand(std::string("tificc -c0 -t1 -b -w") + std::to_string(bits) + " -i" + kColordSRGB +
                                 " -o" + kGhostscriptSwop + " " + in + " " + ref, &text), 0) << text;
        TiffPixels got, expected;
        ASSERT_TRUE(ReadTiff(out, &got) && ReadTiff(ref, &expected));
        EXPECT_EQ(got.samples, 4);
        EXPECT_EQ(got.bits, bits);
        EXPECT_EQ(got.photometric, PHOTOMETRIC_SEPARATED);
        // Within one code at 8 bits, the same 16-bit evaluation at 16.
        EXPECT_LE(MaxDifference(got, expected), bits == 8 ? 1 : 2) << bits << " bit";

        TIFF* tif = TIFFOpen(out.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        uint16_t inkSet = 0;
        uint32_t iccSize = 0;
        void* icc = nullptr;
        // TIFFGetField fails for a tag the file does not set, even one with a default, so InkSet
        // has to be written out to pass.
        EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_INKSET, &inkSet) && inkSet == INKSET_CMYK);
        EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccSize, &icc));
        const std::vector<unsigned char> swop = ReadFile(kGhostscriptSwop);
        // The size is compared before memcmp reads that many bytes of both. The icc pointer
        // belongs to the open TIFF, so this has to come before TIFFClose.
        EXPECT_TRUE(icc && iccSize == swop.size() && std::memcmp(icc, swop.data(), iccSize) == 0)
            << "the printer's profile is embedded";
        TIFFClose(tif);
    }
}

TEST(CmykConvert, JpegIsWrittenInvertedWithTheAdobeMarkerAsReadersExpect) {
    if (!HaveGhostscript() || !HavePillowAndExiftool()) GTEST_SKIP() << "libgs-common or Pillow is not installed";
    const std::string in = RgbSource("rgb-for-jpeg.tif", 8);
    const std::string out = TempDir() + "/cmyk.jpg", ref = TempDir() + "/tificc-for-jpeg.tif";
    std::string text;
    // Quality 100 without chroma subsampling keeps the JPEG's own loss small enough for the
    // tolerance of 4 codes below.
    ASSERT_EQ(RunCli("convert " + in + " " + out + " --from " + kColordSRGB + " --to " + kGhostscriptSwop +
                         " --quality 100 --subsampling 444", &text), 0) << text;
    ASSERT_EQ(RunCommand(std::string("tificc -c0 -i") + kColordSRGB + " -o" + kGhostscriptSwop + " " + in + " " + ref,
                         &text), 0) << text;
    // Pillow's decoding (libjpeg's, with its Adobe-marker inversion) against tificc.
    const std::string script =
        "import sys\nfrom PIL import Image\nj = Image.open(sys.argv[1]); t = Image.open(sys.argv[2])\n"
        "print(j.mode, j.info.get('adobe') is not None, j.info.get('icc_profile') is not None)\n"
        "print(max(abs(a - b) for a, b in zip(j.tobytes(), t.tobytes())))\n";
    ASSERT_EQ(RunPython(script, out + " " + ref, &text), 0) << text;
    // The script prints words on its first line and the largest difference on its second, so only
    // the text after the newline is parsed for numbers.
    const std::vector<double> numbers = Numbers(text.substr(text.find('\n') + 1));
    EXPECT_EQ(text.substr(0, text.find('\n')), "CMYK True True");
    ASSERT_EQ(numbers.size(), 1u) << text;
    // A sample left inverted decodes as 255 - v: an ink of 20 would come back as 235, which is 215
    // codes off and far beyond compression loss.
    EXPECT_LE(numbers[0], 4) << "decoded far from the separation: the inversion is lost";
}

TEST(CmykConvert, PngIsRefusedAndInkLimitNeedsCmyk) {
    if (!HaveGhostscript()) GTEST_SKIP() << "libgs-common is not installed";
    const std::string in = RgbSource("rgb-for-png.tif", 8);
    std::string text;
    EXPECT_EQ(RunCli("convert " + in + " " + TempDir() + "/cmyk.png --to " + kGhostscriptSwop, &text), 1);
    EXPECT_NE(text.find("PNG cannot hold CMYK"), std::string::npos) << text;
    EXPECT_EQ(RunCli("convert " + in + " " + TempDir() + "/rgb.tif --to srgb --ink-limit 300", &text), 1);
    EXPECT_NE(text.find("--ink-limit limits the inks of CMYK output"), std::string::npos) << text;
    // Four full inks make 400 %, so 401 is out of range for the option and ends with status 2,
    // where the two refusals above end with 1.
    EXPECT_EQ(RunCli("convert " + in + " " + TempDir() + "/x.tif --to " + kGhostscriptSwop + " --ink-limit 401", &text), 2)
        << text;
}

TEST(CmykConvert, InkLimitHoldsOnEveryPixel) {
    if (!HaveGhostscript()) GTEST_SKIP() << "libgs-common is not installed";
    const std::string in = RgbSource("rgb-for-ink.tif", 8);
    const std::string out = TempDir() + "/limited.tif";
    std::string text;
    ASSERT_EQ(RunCli("convert " + in + " " + out + " --to " + kGhostscriptSwop + " --ink-limit 220", &text), 0) << text;
    TiffPixels got;
    ASSERT_TRUE(ReadTiff(out, &got));
    int heaviest = 0;
    // Samples are added as int, so four full inks reach 1020 without wrapping.
    for (std::size_t p = 0; p + 3 < got.bytes.size(); p += 4)
        heaviest = std::max(heaviest, got.bytes[p] + got.bytes[p + 1] + got.bytes[p + 2] + got.bytes[p + 3]);
    // 220 % of 255, a code of rounding per ink.
    EXPECT_LE(heaviest, 220 * 255 / 100 + 4);
    // The limit is 561 codes (220 * 255 / 100) and this floor is 459. Without it, an output with
    // hardly any ink would pass as well.
    EXPECT_GT(heaviest, 180 * 255 / 100) << "the darkest colours reach the limit";
}

// The ICM engine separates 8-bit images into the same inks; 16-bit CMYK it
// cannot have (the platform has no such bitmap), and says so.
TEST(CmykConvert, IcmEngineAgreesAt8BitsAndRefuses16) {
    if (!HaveGhostscript()) GTEST_SKIP() << "libgs-common is not installed";
    std::string text;
    const std::string in8 = RgbSource("rgb-icm8.tif", 8), in16 = RgbSource("rgb-icm16.tif", 16);
    const std::string lcms = TempDir() + "/lcms.tif", icm = TempDir() + "/icm.tif";
    ASSERT_EQ(RunCli("convert " + in8 + " " + lcms + " --to " + kGhostscriptSwop, &text), 0) << text;
    ASSERT_EQ(RunCli("convert " + in8 + " " + icm + " --to " + kGhostscriptSwop + " --engine icm", &text), 0) << text;
    TiffPixels a, b;
    ASSERT_TRUE(ReadTiff(lcms, &a) && ReadTiff(icm, &b));
    // No tolerance here: both engines have to give the same bytes.
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(RunCli("convert " + in16 + " " + TempDir() + "/icm16.tif --to " + kGhostscriptSwop + " --engine icm", &text),
              1);
    EXPECT_NE(text.find("engine icm cannot convert RGB 16-bit pixels into CMYK ones"), std::string::npos) << text;
}

}  // namespace
