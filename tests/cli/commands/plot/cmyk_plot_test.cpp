// plot gamut with a CMYK printer profile beside an RGB one: the printer's
// outline from its C, M, Y cube, its overprints as primaries, the share of
// an image's colours it cannot print, in both views.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/CommandOutput.h"
#include "support/TestSupport.h"
#include "support/TiffSamples.h"
#include "support/ToolRuns.h"

using namespace vyr_test;

namespace {

TEST(CmykPlot, PrinterGamutBesideSrgbInBothViews) {
    if (!std::ifstream(kGhostscriptSwop)) GTEST_SKIP() << "libgs-common is not installed";
    TiffPixels p;
    p.width = 16, p.height = 2, p.samples = 3, p.bits = 8, p.photometric = 2;  // RGB
    for (int i = 0; i < 16 * 2; ++i) {
        // Pure sRGB primaries (no press holds them) and mid grays (every press does).
        const uint8_t px[3] = {uint8_t(i % 4 == 0 ? 0 : 128), uint8_t(i % 4 == 1 ? 255 : 128), uint8_t(128)};
        p.bytes.insert(p.bytes.end(), px, px + 3);
    }
    const std::string image = TempDir() + "/plot-rgb.tif";
    ASSERT_TRUE(WriteTiff(image, p));
    std::string text;
    const std::string svg = TempDir() + "/cmyk-xy.svg";
    ASSERT_EQ(RunCli("plot gamut " + svg + " srgb " + kGhostscriptSwop + " --image " + image, &text), 0) << text;
    EXPECT_NE(text.find("\"Artifex CMYK SWOP Profile\" (table)"), std::string::npos) << text;
    // The magenta + yellow overprint is a red short of sRGB's.
    const std::size_t red = text.find("red ", text.find("Artifex CMYK SWOP"));
    ASSERT_NE(red, std::string::npos) << text;
    const std::vector<double> xy = Numbers(text.substr(red + 4, 13));
    ASSERT_EQ(xy.size(), 2u) << text;
    EXPECT_GT(xy[0], 0.55);
    EXPECT_LT(xy[0], 0.64);
    EXPECT_NE(text.find("outside /usr/share/color/icc/ghostscript/default_cmyk.icc"), std::string::npos) << text;
    EXPECT_FALSE(ReadFile(svg).empty());
    ASSERT_EQ(RunCli("plot gamut " + TempDir() + "/cmyk-ab.svg " + kGhostscriptSwop + " --view ab", &text), 0) << text;
}

}  // namespace
