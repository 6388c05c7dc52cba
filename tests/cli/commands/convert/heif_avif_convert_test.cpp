// vyrcolor-cli and HEIF/AVIF: files made by the reference encoders
// (avifenc, heif-enc) read as their decoders (avifdec, heif-convert) read
// them, 8 to 12 bits, alpha, nclx code points; written files read back by
// those decoders with the destination profile, its code points and the bit
// depth asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/commands/convert/FixtureFolder.h"
#include "cli/commands/convert/ToolProcess.h"
#include "support/CommandOutput.h"
#include "support/FilePixels.h"
#include "support/TestSupport.h"

#ifdef VYR_CLI_PATH

using namespace vyr_test;

namespace {

std::string Fixtures() { return TempDir() + "/heif-avif"; }
std::string Fixture(const std::string& name) { return Fixtures() + "/" + name; }

class HeifAvifConvert : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!MakeFolderOnce(Fixtures())) return;
        const std::string d = Fixtures() + "/";
        ASSERT_TRUE(RunFixtureScript("code_point_fixtures.py", Fixtures()));
        ASSERT_TRUE(Succeeds("avifenc -s 9 -l " + d + "rgba.png " + d + "avifenc-lossless-rgba.avif"));
        ASSERT_TRUE(Succeeds("avifenc -s 9 -l -d 12 " + d + "base16.png " + d + "avifenc-lossless-12.avif"));
        ASSERT_TRUE(Succeeds("avifenc -s 9 -d 10 -y 444 --min 10 --max 10 " + d + "base16.png " + d + "avifenc-lossy-10.avif"));
        ASSERT_TRUE(Succeeds("avifenc -s 9 -l --cicp 12/13/0 " + d + "base.png " + d + "avifenc-p3-cicp.avif"));
        ASSERT_TRUE(Succeeds("heif-enc -q 90 -p chroma=444 " + d + "base.png -o " + d + "heifenc-8.heic"));
        ASSERT_TRUE(Succeeds("heif-enc -q 90 -b 10 -p chroma=444 " + d + "base16.png -o " + d + "heifenc-10.heic"));
        ASSERT_TRUE(Succeeds("heif-enc -q 90 -t 16 " + d + "base.png -o " + d + "heifenc-thumbnail.heic"));
    }
};

TEST_F(HeifAvifConvert, FilesReadAsTheReferenceDecodersReadThem) {
    struct Case {
        const char* file;
        const char* decode;  // the reference decoder's command, %in and %out replaced
        int bits;            // as stored
        bool alpha;
        int tolerance;       // in the samples' own units
    } cases[] = {
        // Lossless RGB: exactly the decoder's pixels.
        {"avifenc-lossless-rgba.avif", "avifdec IN OUT", 8, true, 0},
        // 12 bits widened to 16: avifdec -d 16 widens by its own rounding.
        {"avifenc-lossless-12.avif", "avifdec -d 16 IN OUT", 12, false, 16},
        // Lossy YCbCr: libheif's and libavif's conversions to RGB round apart.
        {"avifenc-lossy-10.avif", "avifdec -d 16 IN OUT", 10, false, 2 * 257},
        {"heifenc-8.heic", "heif-convert IN OUT", 8, false, 0},
        // heif-convert widens 10 bits to 16 by a shift (v << 6), the tool by
        // scaling full to full: up to 63 apart at the top, under one 10-bit step.
        {"heifenc-10.heic", "heif-convert IN OUT", 10, false, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string command = c.decode;
        const std::string reference = Fixture(std::string(c.file) + ".png");
        command.replace(command.find("IN"), 2, Fixture(c.file));
        command.replace(command.find("OUT"), 3, reference);
        ASSERT_TRUE(Succeeds(command)) << command;
        const FilePixels ours = ReadPixels(Fixture(c.file)), theirs = ReadPixels(reference);
        EXPECT_EQ(ours.info.bitsPerSample, c.bits);
        EXPECT_EQ(ours.info.hasAlpha, c.alpha);
        EXPECT_LE(WorstDifference(ours, theirs), c.tolerance);
    }
    // Lossless holds the source's pixels.
    EXPECT_EQ(WorstDifference(ReadPixels(Fixture("avifenc-lossless-rgba.avif")), ReadPixels(Fixture("rgba.png"))), 0);
}

TEST_F(HeifAvifConvert, NclxCodePointsAreTheSourceProfile) {
    const ToolResult info = RunTool({"info", Fixture("avifenc-p3-cicp.avif")});
    EXPECT_NE(info.output.find("AVIF image 64x8"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("code points 12/13/0/1"), std::string::npos) << info.output;
    // Like the same pixels with the matching profile.
    ASSERT_EQ(RunTool({"convert", Fixture("avifenc-p3-cicp.avif"), Fixture("p3-avif-to-srgb.png")}).exitCode, 0);
    ASSERT_EQ(RunTool({"convert", Fixture("base.png"), Fixture("p3-named-to-srgb.png"), "--from", "displayp3"}).exitCode, 0);
    EXPECT_EQ(WorstDifference(ReadPixels(Fixture("p3-avif-to-srgb.png")), ReadPixels(Fixture("p3-named-to-srgb.png"))), 0);
}

TEST_F(HeifAvifConvert, WrittenAvifHoldsProfileCodePointsAndDepth) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* depth;
    } cases[] = {{"p3-10.avif", {"--to", "displayp3"}, "Bit Depth      : 10"},
                 {"p3-12-lossless.avif", {"--to", "displayp3", "--bits", "12", "--lossless"}, "Bit Depth      : 12"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"convert", Fixture("base16.png"), Fixture(c.name)};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolResult r = RunTool(arguments);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::string avifInfo = OutputOf("avifdec --info " + Fixture(c.name));
        EXPECT_NE(avifInfo.find(c.depth), std::string::npos) << avifInfo;
        EXPECT_NE(avifInfo.find("Color Primaries: 12"), std::string::npos) << avifInfo;
        EXPECT_NE(avifInfo.find("Transfer Char. : 13"), std::string::npos) << avifInfo;
        EXPECT_NE(avifInfo.find("ICC Profile    : Present"), std::string::npos) << avifInfo;
        // avifdec decodes what the tool reads, and what it wrote as a 16-bit PNG.
        ASSERT_TRUE(Succeeds("avifdec -d 16 " + Fixture(c.name) + " " + Fixture(std::string(c.name) + ".png")));
        EXPECT_LE(WorstDifference(ReadPixels(Fixture(c.name)), ReadPixels(Fixture(std::string(c.name) + ".png"))), 2 * 257);
        ASSERT_EQ(RunTool({"convert", Fixture("base16.png"), Fixture(std::string(c.name) + ".direct.png"), "--to", "displayp3"})
                      .exitCode,
                  0);
        const int loss = WorstDifference(ReadPixels(Fixture(c.name)), ReadPixels(Fixture(std::string(c.name) + ".direct.png")));
        // Lossless 12 bits: only the narrowing to 12 bits; lossy: a few codes.
        EXPECT_LE(loss, c.options.size() > 2 ? 16 : 8 * 257);
    }
}

TEST_F(HeifAvifConvert, WrittenHeicHoldsTheProfileAndReadsBack) {
    const ToolResult r = RunTool({"convert", Fixture("base.png"), Fixture("rec2020.heic"), "--to", "rec2020", "--lossless"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string heifInfo = OutputOf("heif-info " + Fixture("rec2020.heic"));
    EXPECT_NE(heifInfo.find("color profile: prof"), std::string::npos) << heifInfo;
    const ToolResult info = RunTool({"info", Fixture("rec2020.heic")});
    EXPECT_NE(info.output.find("HEIF image 64x8"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("\"Rec. ITU-R BT.2020 built-in\""), std::string::npos) << info.output;
    ASSERT_TRUE(Succeeds("heif-convert " + Fixture("rec2020.heic") + " " + Fixture("rec2020.heic.png")));
    ASSERT_EQ(RunTool({"convert", Fixture("base.png"), Fixture("rec2020.png"), "--to", "rec2020"}).exitCode, 0);
    EXPECT_EQ(WorstDifference(ReadPixels(Fixture("rec2020.heic")), ReadPixels(Fixture("rec2020.heic.png"))), 0);
    // libheif's RGB path through HEVC keeps the pixels within one code.
    EXPECT_LE(WorstDifference(ReadPixels(Fixture("rec2020.heic")), ReadPixels(Fixture("rec2020.png"))), 1);
}

TEST_F(HeifAvifConvert, MetadataAndWhatIsLeftOut) {
    const ToolResult info = RunTool({"info", Fixture("heifenc-thumbnail.heic")});
    EXPECT_NE(info.output.find("the primary image is read; a thumbnail left out"), std::string::npos) << info.output;
    // The source's Exif goes into the AVIF and the HEIC as their Exif items.
    const std::string jpeg = VYR_SOURCE_DIR "/fuzz/corpus/image_file/exiftool-rgb8-colorspace-srgb.jpg";
    ASSERT_EQ(RunTool({"convert", jpeg, Fixture("from-jpeg.avif"), "--to", "displayp3"}).exitCode, 0);
    ASSERT_EQ(RunTool({"convert", jpeg, Fixture("from-jpeg.heic"), "--to", "displayp3"}).exitCode, 0);
    EXPECT_NE(OutputOf("avifdec --info " + Fixture("from-jpeg.avif")).find("Exif Metadata  : Present"), std::string::npos);
    EXPECT_NE(OutputOf("heif-info " + Fixture("from-jpeg.heic")).find("Exif: "), std::string::npos);
    const std::string gray = VYR_SOURCE_DIR "/fuzz/corpus/image_file/pillow-gray8-gray.png";
    const ToolResult g = RunTool({"convert", gray, Fixture("gray.heic")});
    EXPECT_EQ(g.exitCode, 1);
    EXPECT_NE(g.output.find("not gray: name an RGB destination"), std::string::npos) << g.output;
}

}  // namespace

#endif
