// vyrcolor-cli and JPEG XL: files made by cjxl read as djxl decodes them
// (lossless exactly, 8 and 16 bits, alpha), JPEG XL's own colour encoding
// taken as code points and an embedded profile as the profile; written files
// read back by djxl and jxlinfo with the destination profile and the bit
// depth kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/commands/convert/FixtureFolder.h"
#include "cli/commands/convert/ToolProcess.h"
#include "cli/imagefile/ImageFile.h"
#include "support/CommandOutput.h"
#include "support/FilePixels.h"
#include "support/TestSupport.h"

#ifdef VYR_CLI_PATH

using namespace vyr_test;

namespace {

std::string Fixtures() { return TempDir() + "/jxl"; }
std::string Fixture(const std::string& name) { return Fixtures() + "/" + name; }

class JxlConvert : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!MakeFolderOnce(Fixtures())) return;
        const std::string d = Fixtures() + "/";
        ASSERT_TRUE(RunFixtureScript("code_point_fixtures.py", Fixtures()));
        ASSERT_TRUE(Succeeds("cjxl -d 0 " + d + "rgba.png " + d + "lossless-rgba.jxl"));
        ASSERT_TRUE(Succeeds("cjxl -d 0 " + d + "base16.png " + d + "lossless-16.jxl"));
        ASSERT_TRUE(Succeeds("cjxl -d 1 " + d + "base.png " + d + "lossy.jxl"));
        ASSERT_TRUE(Succeeds("cjxl -q 90 " + d + "base.png " + d + "cjxl-q90.jxl"));
        ASSERT_TRUE(Succeeds("djxl " + d + "cjxl-q90.jxl " + d + "cjxl-q90.png"));
        ASSERT_EQ(RunTool({"convert", d + "base.png", d + "p3.png", "--to", "displayp3"}).exitCode, 0);
        ASSERT_TRUE(Succeeds("cjxl -d 0 " + d + "p3.png " + d + "p3.jxl"));
    }
};

TEST_F(JxlConvert, FilesReadAsDjxlDecodesThem) {
    struct Case {
        const char* file;
        int bits;
        bool alpha;
        int tolerance;
    } cases[] = {{"lossless-rgba.jxl", 8, true, 0}, {"lossless-16.jxl", 16, false, 0}, {"lossy.jxl", 8, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string reference = Fixture(std::string(c.file) + ".png");
        ASSERT_TRUE(Succeeds("djxl " + Fixture(c.file) + " " + reference));
        const FilePixels ours = ReadPixels(Fixture(c.file)), theirs = ReadPixels(reference);
        EXPECT_EQ(ours.info.kind, vyr_imagefile::ImageFile_JXL);
        EXPECT_EQ(ours.info.bitsPerSample, c.bits);
        EXPECT_EQ(ours.info.hasAlpha, c.alpha);
        EXPECT_LE(WorstDifference(ours, theirs), c.tolerance);
        // cjxl recognised the untagged PNGs as sRGB: JPEG XL's own encoding,
        // handed on as code points.
        EXPECT_TRUE(ours.info.hasCodePoints);
        EXPECT_EQ(ours.info.codePoints[0], 1);
        EXPECT_EQ(ours.info.codePoints[1], 13);
    }
    EXPECT_EQ(WorstDifference(ReadPixels(Fixture("lossless-rgba.jxl")), ReadPixels(Fixture("rgba.png"))), 0);
    EXPECT_EQ(WorstDifference(ReadPixels(Fixture("lossless-16.jxl")), ReadPixels(Fixture("base16.png"))), 0);
}

TEST_F(JxlConvert, TheEmbeddedProfileIsTheSourceProfile) {
    const ToolResult info = RunTool({"info", Fixture("p3.jxl")});
    EXPECT_NE(info.output.find("JPEG XL image 64x8"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Display P3"), std::string::npos) << info.output;
    ASSERT_EQ(RunTool({"convert", Fixture("p3.jxl"), Fixture("p3-jxl-to-srgb.png")}).exitCode, 0);
    ASSERT_EQ(RunTool({"convert", Fixture("p3.png"), Fixture("p3-png-to-srgb.png")}).exitCode, 0);
    EXPECT_LE(WorstDifference(ReadPixels(Fixture("p3-jxl-to-srgb.png")), ReadPixels(Fixture("p3-png-to-srgb.png"))), 1);
}

TEST_F(JxlConvert, WrittenFilesKeepDepthProfileAndPixels) {
    struct Case {
        const char* source;
        const char* out;
        std::vector<std::string> options;
        const char* jxlinfo;
        const char* colour;  // what jxlinfo says of the colour
        int tolerance;       // against the same conversion written as PNG; -1: lossy
    } cases[] = {
        // Destinations with code points: JPEG XL's own colour encoding, not ICC.
        {"base16.png", "p3-16-lossless.jxl", {"--to", "displayp3", "--lossless"}, "lossless, 16-bit RGB",
         "RGB, D65, P3 primaries, sRGB transfer function", 0},
        {"rgba.png", "rgba-lossless.jxl", {"--lossless"}, "lossless, 8-bit RGBA",
         "RGB, D65, sRGB primaries, sRGB transfer function", 0},
        // One without: its ICC profile.
        {"base16.png", "prophoto-16-lossless.jxl", {"--to", "prophoto", "--lossless"}, "lossless, 16-bit RGB",
         "ICC profile", 0},
        {"base.png", "lossy-90.jxl", {"--quality", "90"}, "lossy, 8-bit RGB", "sRGB transfer function", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        std::vector<std::string> arguments = {"convert", Fixture(c.source), Fixture(c.out)};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolResult r = RunTool(arguments);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::string info = OutputOf("jxlinfo " + Fixture(c.out));
        EXPECT_NE(info.find(c.jxlinfo), std::string::npos) << info;
        EXPECT_NE(info.find(c.colour), std::string::npos) << info;
        const std::string decoded = Fixture(std::string(c.out) + ".png");
        ASSERT_TRUE(Succeeds("djxl " + Fixture(c.out) + " " + decoded));
        std::vector<std::string> asPng = {"convert", Fixture(c.source), Fixture(std::string(c.out) + ".direct.png")};
        for (const std::string& o : c.options)
            if (o != "--lossless" && o != "--quality" && o != "90") asPng.push_back(o);
        ASSERT_EQ(RunTool(asPng).exitCode, 0);
        const int loss = WorstDifference(ReadPixels(decoded), ReadPixels(Fixture(std::string(c.out) + ".direct.png")));
        // Lossy: no further off than cjxl at the same quality.
        if (c.tolerance < 0) EXPECT_LE(loss, WorstDifference(ReadPixels(Fixture("cjxl-q90.png")), ReadPixels(Fixture("base.png"))) + 8);
        else EXPECT_LE(loss, c.tolerance);
        // djxl's PNG holds the destination profile.
        const ToolResult back = RunTool({"info", decoded});
        EXPECT_NE(back.output.find("(embedded profile)"), std::string::npos) << back.output;
    }
}

TEST_F(JxlConvert, TheSourceExifGoesIntoTheExifBox) {
    const std::string jpeg = VYR_SOURCE_DIR "/fuzz/corpus/image_file/exiftool-rgb8-colorspace-srgb.jpg";
    ASSERT_EQ(RunTool({"convert", jpeg, Fixture("from-jpeg.jxl"), "--to", "displayp3"}).exitCode, 0);
    const std::string boxes = OutputOf("jxlinfo -v " + Fixture("from-jpeg.jxl"));
    EXPECT_NE(boxes.find("box: type: \"Exif\""), std::string::npos) << boxes;
    // exiftool reads the Exif there: the colour space is no longer sRGB.
    const std::string exif = OutputOf("exiftool -s3 -n -ColorSpace " + Fixture("from-jpeg.jxl"));
    EXPECT_EQ(exif, "65535\n");
}

}  // namespace

#endif
