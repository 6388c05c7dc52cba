// vyrcolor-cli and WebP: files made by libwebp's own tools (cwebp,
// img2webp, webpmux) read as its decoder dwebp reads them, with their
// profile; written files read back by dwebp and webpmux with the
// destination profile and the source's Exif in them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/commands/convert/ToolProcess.h"
#include "cli/imagefile/ImageFile.h"
#include "host/image/VYRImage.h"
#include "profile/VYRColorManagementProfile.h"
#include "support/TestSupport.h"

#ifdef VYR_CLI_PATH

using namespace vyr_test;

namespace {

std::string Fixtures() { return TempDir() + "/webp"; }
std::string Fixture(const std::string& name) { return Fixtures() + "/" + name; }

bool Shell(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

ToolResult Tool(std::vector<std::string> arguments) {
    ToolRun run;
    run.arguments = std::move(arguments);
    return RunTool(run);
}

class WebpConvert : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool made = false;
        if (made) return;
        made = true;
        ::mkdir(Fixtures().c_str(), 0755);
        const std::string d = Fixtures() + "/";
        ASSERT_TRUE(Shell("/usr/bin/python3 " VYR_SOURCE_DIR "/tests/cli/commands/convert/code_point_fixtures.py " + Fixtures()));
        ASSERT_TRUE(Shell("cwebp -quiet -lossless -exact " + d + "rgba.png -o " + d + "lossless-rgba.webp"));
        ASSERT_TRUE(Shell("cwebp -quiet -q 80 " + d + "base.png -o " + d + "lossy.webp"));
        ASSERT_TRUE(Shell("img2webp -loop 0 -lossless " + d + "base.png " + d + "rgba.png -o " + d + "animated.webp"));
        // A lossless WebP holding the Display P3 profile: the pattern written
        // as a PNG that embeds it, then cwebp with its metadata.
        ASSERT_EQ(Tool({"convert", d + "base.png", d + "p3.png", "--to", "displayp3"}).exitCode, 0);
        ASSERT_TRUE(Shell("cwebp -quiet -lossless -metadata icc " + d + "p3.png -o " + d + "p3-lossless.webp"));
    }
};

struct Pixels {
    int width = 0, height = 0, bits = 0;
    std::vector<std::vector<unsigned char>> planes;
    vyr_imagefile::ImageFileInfo info;
};

Pixels Read(const std::string& path) {
    Pixels pixels;
    VYRImage image;
    std::string error;
    EXPECT_TRUE(vyr_imagefile::ReadImageFile(path, image, pixels.info, error)) << path << ": " << error;
    pixels.width = image.GetWidth();
    pixels.height = image.GetHeight();
    pixels.bits = image.GetChannelBitCount();
    for (int p = 0; p < image.GetNbChannels() && image.GetChannelBufferAddress(0); ++p) {
        const auto* first = static_cast<const unsigned char*>(image.GetChannelBufferAddress(p));
        pixels.planes.emplace_back(first, first + std::size_t(image.GetRowByteSize()) * image.GetHeight());
    }
    return pixels;
}

int WorstDifference(const Pixels& a, const Pixels& b) {
    EXPECT_EQ(a.planes.size(), b.planes.size());
    int worst = 0;
    for (std::size_t p = 0; p < a.planes.size() && p < b.planes.size(); ++p) {
        EXPECT_EQ(a.planes[p].size(), b.planes[p].size());
        for (std::size_t i = 0; i < a.planes[p].size() && i < b.planes[p].size(); ++i)
            worst = std::max(worst, std::abs(int(a.planes[p][i]) - int(b.planes[p][i])));
    }
    return worst;
}

TEST_F(WebpConvert, FilesReadAsDwebpDecodesThem) {
    struct Case {
        const char* file;
        bool alpha;
    } cases[] = {{"lossless-rgba.webp", true}, {"lossy.webp", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(Shell("dwebp -quiet " + Fixture(c.file) + " -o " + Fixture(std::string(c.file) + ".dwebp.png")));
        const Pixels ours = Read(Fixture(c.file)), theirs = Read(Fixture(std::string(c.file) + ".dwebp.png"));
        EXPECT_EQ(ours.info.kind, vyr_imagefile::ImageFile_WebP);
        EXPECT_EQ(ours.info.hasAlpha, c.alpha);
        EXPECT_EQ(ours.planes.size(), c.alpha ? 4u : 3u);
        EXPECT_EQ(WorstDifference(ours, theirs), 0);
    }
    // Lossless holds the source's pixels, alpha included.
    EXPECT_EQ(WorstDifference(Read(Fixture("lossless-rgba.webp")), Read(Fixture("rgba.png"))), 0);
}

TEST_F(WebpConvert, TheEmbeddedProfileIsTheSourceProfile) {
    const ToolResult info = Tool({"info", Fixture("p3-lossless.webp")});
    EXPECT_NE(info.output.find("WebP image 64x8"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("(embedded profile)"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("\"Display P3 built-in"), std::string::npos) << info.output;
    // Converted back to sRGB like the PNG that holds the same pixels and profile.
    ASSERT_EQ(Tool({"convert", Fixture("p3-lossless.webp"), Fixture("p3-webp-to-srgb.png")}).exitCode, 0);
    ASSERT_EQ(Tool({"convert", Fixture("p3.png"), Fixture("p3-png-to-srgb.png")}).exitCode, 0);
    EXPECT_EQ(WorstDifference(Read(Fixture("p3-webp-to-srgb.png")), Read(Fixture("p3-png-to-srgb.png"))), 0);
}

TEST_F(WebpConvert, WrittenFilesHoldTheProfileAndTheExif) {
    const std::string jpeg = VYR_SOURCE_DIR "/fuzz/corpus/image_file/exiftool-rgb8-colorspace-srgb.jpg";
    const std::string out = Fixture("with-exif.webp");
    const ToolResult r = Tool({"convert", jpeg, out, "--to", "displayp3", "--lossless"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_TRUE(Shell("webpmux -get icc " + out + " -o " + Fixture("with-exif.icc")));
    ASSERT_TRUE(Shell("webpmux -get exif " + out + " -o " + Fixture("with-exif.exif")));
    VYRColorManagementProfile p3(API_LCMS), embedded(API_LCMS);
    ASSERT_TRUE(p3.Create_DisplayP3());
    ASSERT_TRUE(embedded.CreateFromFile(Fixture("with-exif.icc").c_str()));
    EXPECT_TRUE(embedded.IsSameAs(p3));
    EXPECT_FALSE(ReadFile(Fixture("with-exif.exif")).empty());
    // dwebp decodes it to what the tool writes as a PNG (8 bits, lossless).
    ASSERT_TRUE(Shell("dwebp -quiet " + out + " -o " + Fixture("with-exif.dwebp.png")));
    ASSERT_EQ(Tool({"convert", jpeg, Fixture("with-exif.png"), "--to", "displayp3"}).exitCode, 0);
    EXPECT_EQ(WorstDifference(Read(Fixture("with-exif.dwebp.png")), Read(Fixture("with-exif.png"))), 0);
}

TEST_F(WebpConvert, SixteenBitsAlphaAndQuality) {
    // 16-bit sources are rounded to WebP's 8 bits; alpha is kept.
    ASSERT_EQ(Tool({"convert", Fixture("base16.png"), Fixture("from16.webp"), "--lossless"}).exitCode, 0);
    EXPECT_LE(WorstDifference(Read(Fixture("from16.webp")), Read(Fixture("base.png"))), 1);
    ASSERT_EQ(Tool({"convert", Fixture("rgba.png"), Fixture("rgba-out.webp"), "--lossless"}).exitCode, 0);
    EXPECT_EQ(WorstDifference(Read(Fixture("rgba-out.webp")), Read(Fixture("rgba.png"))), 0);
    // Lossy at two qualities: the lower one is smaller and further off.
    ASSERT_EQ(Tool({"convert", Fixture("base.png"), Fixture("q10.webp"), "--quality", "10"}).exitCode, 0);
    ASSERT_EQ(Tool({"convert", Fixture("base.png"), Fixture("q95.webp"), "--quality", "95"}).exitCode, 0);
    EXPECT_LT(ReadFile(Fixture("q10.webp")).size(), ReadFile(Fixture("q95.webp")).size());
    EXPECT_GT(WorstDifference(Read(Fixture("q10.webp")), Read(Fixture("base.png"))),
              WorstDifference(Read(Fixture("q95.webp")), Read(Fixture("base.png"))));
}

TEST_F(WebpConvert, AnimatedAndGrayAreRefusedWithAReason) {
    const ToolResult animated = Tool({"convert", Fixture("animated.webp"), Fixture("animated.png")});
    EXPECT_EQ(animated.exitCode, 1);
    EXPECT_NE(animated.output.find("an animated WebP of 2 frames"), std::string::npos) << animated.output;
    const std::string gray = VYR_SOURCE_DIR "/fuzz/corpus/image_file/pillow-gray8-gray.png";
    const ToolResult g = Tool({"convert", gray, Fixture("gray.webp")});
    EXPECT_EQ(g.exitCode, 1);
    EXPECT_NE(g.output.find("WebP holds RGB or RGBA pixels, not gray"), std::string::npos) << g.output;
    struct stat st;
    EXPECT_NE(::stat(Fixture("gray.webp").c_str(), &st), 0);
}

}  // namespace

#endif
