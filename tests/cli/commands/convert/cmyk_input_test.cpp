// CMYK sources: TIFF (8 and 16 bit; contiguous, separate planes and tiled,
// made by tificc and tiffcp) against tificc's exact evaluation; JPEG with
// Photoshop's inverted samples (Adobe marker, made by Pillow) as Pillow
// decodes it; a CMYK image without a profile takes --from, else
// Ghostscript's SWOP profile; a --from that is not CMYK is refused.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/CommandOutput.h"
#include "support/TestSupport.h"
#include "support/TiffSamples.h"
#include "support/ToolRuns.h"

using namespace vyr_test;

namespace {

bool HaveGhostscript() { return bool(std::ifstream(kGhostscriptSwop)); }

int MaxDifference(const TiffPixels& a, const TiffPixels& b) {
    if (a.bytes.size() != b.bytes.size() || a.bits != b.bits) return 1 << 20;
    int worst = 0;
    const int step = a.bits / 8;
    for (std::size_t i = 0; i + step - 1 < a.bytes.size(); i += step) {
        uint16_t x = a.bytes[i], y = b.bytes[i];
        if (step == 2) std::memcpy(&x, &a.bytes[i], 2), std::memcpy(&y, &b.bytes[i], 2);
        worst = std::max(worst, std::abs(int(x) - int(y)));
    }
    return worst;
}

// A CMYK TIFF of random inks without a profile, `bits` deep.
std::string CmykTiff(const std::string& name, int bits, bool separate = false) {
    TiffPixels p;
    p.separate = separate;
    p.width = 36, p.height = 20, p.samples = 4, p.bits = bits, p.photometric = PHOTOMETRIC_SEPARATED;
    std::mt19937 random(17);
    p.bytes.resize(std::size_t(p.width) * p.height * 4 * (bits / 8));
    for (auto& b : p.bytes) b = uint8_t(random());
    const std::string path = TempDir() + "/" + name;
    return WriteTiff(path, p) ? path : std::string();
}

TEST(CmykInput, TiffLayoutsMatchTificc) {
    if (!HaveGhostscript()) GTEST_SKIP() << "libgs-common is not installed";
    for (int bits : {8, 16}) {
        const std::string contiguous = CmykTiff("cmyk" + std::to_string(bits) + ".tif", bits);
        ASSERT_FALSE(contiguous.empty());
        const std::string ref = TempDir() + "/ref" + std::to_string(bits) + ".tif";
        std::string text;
        ASSERT_EQ(RunCommand(std::string("tificc -c0 -w") + std::to_string(bits) + " -i" + kGhostscriptSwop + " -o" +
                                 kColordSRGB + " " + contiguous + " " + ref, &text), 0) << text;
        TiffPixels expected;
        ASSERT_TRUE(ReadTiff(ref, &expected));
        // The same inks in separate planes (libtiff), and tiled by tiffcp:
        // contiguous tiles, and at 8 bits separate ones (its tiling of 16-bit
        // separate planes does not keep their samples).
        const std::string planar = CmykTiff("planar" + std::to_string(bits) + ".tif", bits, true);
        const std::string tiled = TempDir() + "/tiled" + std::to_string(bits) + ".tif";
        const std::string tiledPlanes = TempDir() + "/tiled-planes" + std::to_string(bits) + ".tif";
        ASSERT_EQ(RunCommand("tiffcp -t -w 16 -l 16 " + contiguous + " " + tiled, &text), 0) << text;
        std::vector<std::string> inputs = {contiguous, planar, tiled};
        if (bits == 8) {
            ASSERT_EQ(RunCommand("tiffcp -t -w 16 -l 16 " + planar + " " + tiledPlanes, &text), 0) << text;
            inputs.push_back(tiledPlanes);
        }
        for (const std::string& in : inputs) {
            const std::string out = in + "-srgb.tif";
            ASSERT_EQ(RunCli("convert " + in + " " + out + " --from " + kGhostscriptSwop + " --to " + kColordSRGB, &text), 0)
                << text;
            TiffPixels got;
            ASSERT_TRUE(ReadTiff(out, &got)) << in;
            EXPECT_EQ(got.samples, 3);
            EXPECT_LE(MaxDifference(got, expected), bits == 8 ? 1 : 2) << in;
        }
    }
}

// Pillow's decoding of a CMYK JPEG (its Adobe-marker inversion) saved as a
// plain CMYK TIFF, through tificc's exact evaluation, against the tool's
// conversion of the JPEG itself.
void ExpectAsPillowDecodes(const std::string& jpeg, const std::string& name) {
    const std::string decoded = TempDir() + "/" + name + "-pillow.tif", ref = TempDir() + "/" + name + "-ref.tif";
    const std::string out = TempDir() + "/" + name + "-srgb.tif";
    const std::string script =
        "import sys\nfrom PIL import Image\nj = Image.open(sys.argv[1])\n"
        "assert j.mode == 'CMYK' and 'adobe' in j.info, j.info\nj.save(sys.argv[2], compression=None)\n";
    std::string text;
    ASSERT_EQ(RunPython(script, jpeg + " " + decoded, &text), 0) << text;
    ASSERT_EQ(RunCommand(std::string("tificc -c0 -i") + kGhostscriptSwop + " -o" + kColordSRGB + " " + decoded + " " + ref,
                         &text), 0) << text;
    ASSERT_EQ(RunCli("convert " + jpeg + " " + out + " --from " + kGhostscriptSwop + " --to " + kColordSRGB, &text), 0)
        << text;
    TiffPixels got, expected;
    ASSERT_TRUE(ReadTiff(out, &got) && ReadTiff(ref, &expected));
    EXPECT_LE(MaxDifference(got, expected), 1) << name << ": the inversion is not Pillow's";
}

TEST(CmykInput, AdobeJpegIsReadInvertedBackAsPillowReadsIt) {
    if (!HaveGhostscript() || !HavePillowAndExiftool()) GTEST_SKIP() << "libgs-common or Pillow is not installed";
    // Pillow writes CMYK JPEGs inverted with an Adobe marker, as Photoshop does.
    const std::string tiff = CmykTiff("for-pillow.tif", 8);
    const std::string jpeg = TempDir() + "/pillow-cmyk.jpg";
    std::string text;
    ASSERT_EQ(RunPython("import sys\nfrom PIL import Image\n"
                        "Image.open(sys.argv[1]).save(sys.argv[2], quality=100, subsampling=0)\n",
                        tiff + " " + jpeg, &text), 0) << text;
    ExpectAsPillowDecodes(jpeg, "pillow");

    // The tool's own CMYK JPEG, with its embedded profile used when read.
    const std::string again = TempDir() + "/tool-cmyk.jpg";
    ASSERT_EQ(RunCli("convert " + tiff + " " + TempDir() + "/tool-rgb.tif --from " + kGhostscriptSwop, &text), 0) << text;
    ASSERT_EQ(RunCli("convert " + TempDir() + "/tool-rgb.tif " + again + " --to " + kGhostscriptSwop +
                         " --quality 100 --subsampling 444", &text), 0) << text;
    ExpectAsPillowDecodes(again, "tool");
    ASSERT_EQ(RunCli("convert " + again + " " + TempDir() + "/tool-back.tif", &text), 0) << text;
    EXPECT_NE(text.find("Artifex CMYK SWOP"), std::string::npos) << "its embedded profile is used: " << text;
}

TEST(CmykInput, WithoutAProfileTakesFromElseSwopAndRefusesAnRgbFrom) {
    if (!HaveGhostscript()) GTEST_SKIP() << "libgs-common is not installed";
    const std::string in = CmykTiff("bare.tif", 8);
    std::string text;
    ASSERT_EQ(RunCli("convert " + in + " " + TempDir() + "/bare-swop.tif", &text), 0) << text;
    EXPECT_NE(text.find("Artifex CMYK SWOP"), std::string::npos) << text;
    ASSERT_EQ(RunCli("convert " + in + " " + TempDir() + "/bare-ps.tif --from " + kGhostscriptPsCmyk, &text), 0) << text;
    EXPECT_NE(text.find("Artifex PS CMYK"), std::string::npos) << text;
    EXPECT_EQ(RunCli("convert " + in + " " + TempDir() + "/bare-rgb.tif --from srgb", &text), 1);
    EXPECT_NE(text.find("is not CMYK and the pixels are CMYK"), std::string::npos) << text;
    // The whole-image commands do not take CMYK for RGB.
    EXPECT_NE(RunCli("compare " + in + " " + in, &text), 0);
    EXPECT_NE(text.find("a CMYK image"), std::string::npos) << text;
}

}  // namespace
