// vyrcolor-cli and WebP: files made by libwebp's own tools (cwebp,
// img2webp, webpmux) read as its decoder dwebp reads them, with their
// profile; written files read back by dwebp and webpmux with the
// destination profile and the source's Exif in them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "cli/commands/convert/FixtureFolder.h"
#include "cli/commands/convert/ToolProcess.h"
#include "cli/imagefile/ImageFile.h"
#include "profile/VYRColorManagementProfile.h"
#include "support/CommandOutput.h"
#include "support/FilePixels.h"
#include "support/TestSupport.h"

#ifdef VYR_CLI_PATH

using namespace vyr_test;

namespace {

std::string Fixtures() { return TempDir() + "/webp"; }
std::string Fixture(const std::string& name) { return Fixtures() + "/" + name; }

class WebpConvert : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!MakeFolderOnce(Fixtures())) return;
        const std::string d = Fixtures() + "/";
        ASSERT_TRUE(RunFixtureScript("code_point_fixtures.py", Fixtures()));
        ASSERT_TRUE(Succeeds("cwebp -quiet -lossless -exact " + d + "rgba.png -o " + d + "lossless-rgba.webp"));
        ASSERT_TRUE(Succeeds("cwebp -quiet -q 80 " + d + "base.png -o " + d + "lossy.webp"));
        ASSERT_TRUE(Succeeds("img2webp -loop 0 -lossless " + d + "base.png " + d + "rgba.png -o " + d + "animated.webp"));
        // A lossless WebP holding the Display P3 profile: the pattern written
        // as a PNG that embeds it, then cwebp with its metadata.
        ASSERT_EQ(RunTool({"convert", d + "base.png", d + "p3.png", "--to", "displayp3"}).exitCode, 0);
        ASSERT_TRUE(Succeeds("cwebp -quiet -lossless -metadata icc " + d + "p3.png -o " + d + "p3-lossless.webp"));
    }
};

TEST_F(WebpConvert, FilesReadAsDwebpDecodesThem) {
    struct Case {
        const char* file;
        bool alpha;
    } cases[] = {{"lossless-rgba.webp", true}, {"lossy.webp", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(Succeeds("dwebp -quiet " + Fixture(c.file) + " -o " + Fixture(std::string(c.file) + ".dwebp.png")));
        const FilePixels ours = ReadPixels(Fixture(c.file)), theirs = ReadPixels(Fixture(std::string(c.file) + ".dwebp.png"));
        EXPECT_EQ(ours.info.kind, vyr_imagefile::ImageFile_WebP);
        EXPECT_EQ(ours.info.hasAlpha, c.alpha);
        EXPECT_EQ(ours.planes.size(), c.alpha ? 4u : 3u);
        EXPECT_EQ(WorstDifference(ours, theirs), 0);
    }
    // Lossless holds the source's pixels, alpha included.
    EXPECT_EQ(WorstDifference(ReadPixels(Fixture("lossless-rgba.webp")), ReadPixels(Fixture("rgba.png"))), 0);
}

TEST_F(WebpConvert, TheEmbeddedProfileIsTheSourceProfile) {
    const ToolResult info = RunTool({"info", Fixture("p3-lossless.webp")});
    EXPECT_NE(info.output.find("WebP image 64x8"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("(embedded profile)"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("\"Display P3 built-in"), std::string::npos) << info.output;
    // Converted back to sRGB like the PNG that holds the same pixels and profile.
    ASSERT_EQ(RunTool({"convert", Fixture("p3-lossless.webp"), Fixture("p3-webp-to-srgb.png")}).exitCode, 0);
    ASSERT_EQ(RunTool({"convert", Fixture("p3.png"), Fixture("p3-png-to-srgb.png")}).exitCode, 0);
    EXPECT_EQ(WorstDifference(ReadPixels(Fixture("p3-webp-to-srgb.png")), ReadPixels(Fixture("p3-png-to-srgb.png"))), 0);
}

TEST_F(WebpConvert, WrittenFilesHoldTheProfileAndTheExif) {
    const std::string jpeg = VYR_SOURCE_DIR "/fuzz/corpus/image_file/exiftool-rgb8-colorspace-srgb.jpg";
    const std::string out = Fixture("with-exif.webp");
    const ToolResult r = RunTool({"convert", jpeg, out, "--to", "displayp3", "--lossless"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_TRUE(Succeeds("webpmux -get icc " + out + " -o " + Fixture("with-exif.icc")));
    ASSERT_TRUE(Succeeds("webpmux -get exif " + out + " -o " + Fixture("with-exif.exif")));
    VYRColorManagementProfile p3(API_LCMS), embedded(API_LCMS);
    ASSERT_TRUE(p3.Create_DisplayP3());
    ASSERT_TRUE(embedded.CreateFromFile(Fixture("with-exif.icc").c_str()));
    EXPECT_TRUE(embedded.IsSameAs(p3));
    EXPECT_FALSE(ReadFile(Fixture("with-exif.exif")).empty());
    // dwebp decodes it to what the tool writes as a PNG (8 bits, lossless).
    ASSERT_TRUE(Succeeds("dwebp -quiet " + out + " -o " + Fixture("with-exif.dwebp.png")));
    ASSERT_EQ(RunTool({"convert", jpeg, Fixture("with-exif.png"), "--to", "displayp3"}).exitCode, 0);
    EXPECT_EQ(WorstDifference(ReadPixels(Fixture("with-exif.dwebp.png")), ReadPixels(Fixture("with-exif.png"))), 0);
}

TEST_F(WebpConvert, SixteenBitsAlphaAndQuality) {
    // 16-bit sources are rounded to WebP's 8 bits; alpha is kept.
    ASSERT_EQ(RunTool({"convert", Fixture("base16.png"), Fixture("from16.webp"), "--lossless"}).exitCode, 0);
    EXPECT_LE(WorstDifference(ReadPixels(Fixture("from16.webp")), ReadPixels(Fixture("base.png"))), 1);
    ASSERT_EQ(RunTool({"convert", Fixture("rgba.png"), Fixture("rgba-out.webp"), "--lossless"}).exitCode, 0);
    EXPECT_EQ(WorstDifference(ReadPixels(Fixture("rgba-out.webp")), ReadPixels(Fixture("rgba.png"))), 0);
    // Lossy at two qualities: the lower one is smaller and further off.
    ASSERT_EQ(RunTool({"convert", Fixture("base.png"), Fixture("q10.webp"), "--quality", "10"}).exitCode, 0);
    ASSERT_EQ(RunTool({"convert", Fixture("base.png"), Fixture("q95.webp"), "--quality", "95"}).exitCode, 0);
    EXPECT_LT(ReadFile(Fixture("q10.webp")).size(), ReadFile(Fixture("q95.webp")).size());
    EXPECT_GT(WorstDifference(ReadPixels(Fixture("q10.webp")), ReadPixels(Fixture("base.png"))),
              WorstDifference(ReadPixels(Fixture("q95.webp")), ReadPixels(Fixture("base.png"))));
}

TEST_F(WebpConvert, AnimatedAndGrayAreRefusedWithAReason) {
    const ToolResult animated = RunTool({"convert", Fixture("animated.webp"), Fixture("animated.png")});
    EXPECT_EQ(animated.exitCode, 1);
    EXPECT_NE(animated.output.find("an animated WebP of 2 frames"), std::string::npos) << animated.output;
    const std::string gray = VYR_SOURCE_DIR "/fuzz/corpus/image_file/pillow-gray8-gray.png";
    const ToolResult g = RunTool({"convert", gray, Fixture("gray.webp")});
    EXPECT_EQ(g.exitCode, 1);
    EXPECT_NE(g.output.find("WebP holds RGB or RGBA pixels, not gray"), std::string::npos) << g.output;
    struct stat st;
    EXPECT_NE(::stat(Fixture("gray.webp").c_str(), &st), 0);
}

}  // namespace

#endif
