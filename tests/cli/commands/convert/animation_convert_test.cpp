// vyrcolor-cli and animations. Animated PNGs (APNG) written by Pillow: every frame
// converted into an animated PNG that Pillow reads back with the same
// frames, rectangles, timing, dispose and blend operations and loop count,
// each frame as Pillow shows it within 1 code of Little CMS converting
// Pillow's own decoding of the source; one page chosen with --page for any
// output; an animation refused by name for an output that holds one image;
// broken frame chunks refused before anything is written. Animated WebPs
// made by libwebp's img2webp: every frame into an animated WebP, as Pillow
// reads it back, and one page with --page.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands/convert/FixtureFolder.h"
#include "cli/commands/convert/ToolProcess.h"
#include "support/CommandOutput.h"
#include "support/TestSupport.h"

#ifdef VYR_CLI_PATH

using namespace vyr_test;

namespace {

std::string Fixtures() { return TempDir() + "/animation"; }
std::string Fixture(const std::string& name) { return Fixtures() + "/" + name; }

// What Pillow reads of a PNG: its fields, one line for the file and one a
// frame, and each frame as it shows it.
struct PillowView {
    std::vector<std::string> lines;
    std::vector<std::vector<unsigned char>> frames;  // RGBA
    std::vector<unsigned char> profile;
};

PillowView Dump(const std::string& png) {
    PillowView view;
    const std::string dir = png + ".pillow";
    std::string output;
    EXPECT_TRUE(RunFixtureScript("animation_fixtures.py", "dump " + png + " " + dir, &output)) << output;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) view.lines.push_back(line);
    for (std::size_t k = 0; k + 1 < view.lines.size(); ++k)
        view.frames.push_back(ReadFile(dir + "/frame-" + std::to_string(k) + ".rgba"));
    struct stat st;
    if (::stat((dir + "/profile.icc").c_str(), &st) == 0) view.profile = ReadFile(dir + "/profile.icc");
    return view;
}

// The largest difference between `converted` and `source` (sRGB) converted
// into `profile` by Little CMS, alpha copied.
int WorstAgainstLittleCms(const std::vector<unsigned char>& source, const std::vector<unsigned char>& converted,
                          const std::vector<unsigned char>& profile) {
    EXPECT_EQ(source.size(), converted.size());
    if (source.size() != converted.size() || source.empty()) return 256;
    cmsHPROFILE from = cmsCreate_sRGBProfile();
    cmsHPROFILE to = profile.empty() ? cmsCreate_sRGBProfile() : cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGBA_8, to, TYPE_RGBA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
    std::vector<unsigned char> expected(source.size());
    if (t) cmsDoTransform(t, source.data(), expected.data(), cmsUInt32Number(source.size() / 4));
    if (t) cmsDeleteTransform(t);
    cmsCloseProfile(from);
    if (to) cmsCloseProfile(to);
    int worst = 0;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const int d = std::abs(int(expected[i]) - int(converted[i]));
        // Alpha is copied as it is.
        if (i % 4 == 3) {
            EXPECT_EQ(source[i], converted[i]) << "alpha of pixel " << i / 4;
        }
        worst = std::max(worst, d);
    }
    return worst;
}

class AnimationConvert : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!HavePillowAndExiftool() || !MakeFolderOnce(Fixtures())) return;
        std::string output;
        ASSERT_TRUE(RunFixtureScript("animation_fixtures.py", "make " + Fixtures(), &output)) << output;
        const std::string d = Fixtures() + "/";
        ASSERT_EQ(RunCommand("img2webp -loop 3 -lossless -d 100 " + d + "frame0.png -d 250 " + d + "frame1.png -d 40 " + d +
                                 "frame2.png -d 500 " + d + "frame3.png -o " + d + "anim.webp",
                             &output),
                  0)
            << output;
    }
    void SetUp() override {
        if (!HavePillowAndExiftool()) GTEST_SKIP() << "python3-pil is not installed";
    }
};

TEST_F(AnimationConvert, EveryFrameIntoAnAnimationAsPillowReadsIt) {
    // Frames of their own rectangles, every dispose and blend operation, a
    // loop count; a default image outside the animation; RGB without alpha.
    for (const char* name : {"anim", "hidden", "rgb"}) {
        SCOPED_TRACE(name);
        const std::string out = Fixture(std::string(name) + "-p3.png");
        const ToolResult r = RunTool({"convert", Fixture(std::string(name) + ".png"), out, "--to", "displayp3"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("an animation of"), std::string::npos) << r.output;
        const PillowView source = Dump(Fixture(std::string(name) + ".png")), converted = Dump(out);
        // Frame count, loop, default image, and each frame's duration,
        // disposal, blend and rectangle.
        EXPECT_EQ(converted.lines, source.lines);
        EXPECT_GT(source.frames.size(), 3u);
        EXPECT_FALSE(converted.profile.empty());
        for (std::size_t k = 0; k < source.frames.size() && k < converted.frames.size(); ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            EXPECT_LE(WorstAgainstLittleCms(source.frames[k], converted.frames[k], converted.profile), 1);
        }
    }
}

TEST_F(AnimationConvert, PageChoosesOneImageAsShownForAnyOutput) {
    struct Case {
        const char* file;
        int page;
        std::size_t pillowFrame;
    } cases[] = {{"anim.png", 1, 0}, {"anim.png", 3, 2}, {"anim.png", 4, 3}, {"hidden.png", 1, 0}, {"hidden.png", 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " page " + std::to_string(c.page));
        const std::string out = Fixture(std::string(c.file) + "-page" + std::to_string(c.page) + ".png");
        const ToolResult r = RunTool({"convert", Fixture(c.file), out, "--page", std::to_string(c.page), "--to", "displayp3"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const PillowView source = Dump(Fixture(c.file)), converted = Dump(out);
        ASSERT_EQ(converted.frames.size(), 1u);
        EXPECT_NE(converted.lines[0].find("animated 0"), std::string::npos) << converted.lines[0];
        EXPECT_LE(WorstAgainstLittleCms(source.frames[c.pillowFrame], converted.frames[0], converted.profile), 1);
    }
    // Into a JPEG too; a page the file does not hold is refused.
    EXPECT_EQ(RunTool({"convert", Fixture("anim.png"), Fixture("page2.jpg"), "--page", "2"}).exitCode, 0);
    const ToolResult beyond = RunTool({"convert", Fixture("anim.png"), Fixture("page9.png"), "--page", "9"});
    EXPECT_EQ(beyond.exitCode, 1);
    EXPECT_NE(beyond.output.find("no page 9 (the animated PNG holds 4 frames)"), std::string::npos) << beyond.output;
}

TEST_F(AnimationConvert, AnAnimationIntoOneImageIsRefusedByName) {
    for (const char* out : {"refused.jpg", "refused.tif", "refused.webp"}) {
        const ToolResult r = RunTool({"convert", Fixture("anim.png"), Fixture(out)});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.output.find("an animated PNG of 4 frames: give --page N (from 1 to 4), or write a .png"),
                  std::string::npos)
            << r.output;
        EXPECT_NE(::access(Fixture(out).c_str(), F_OK), 0);
    }
    const ToolResult hidden = RunTool({"convert", Fixture("hidden.png"), Fixture("hidden.jpg")});
    EXPECT_NE(hidden.output.find("an animated PNG of 3 frames after a default image: give --page N (from 1 to 4)"),
              std::string::npos)
        << hidden.output;
    const ToolResult info = RunTool({"info", Fixture("anim.png")});
    EXPECT_NE(info.output.find("an animated PNG of 4 frames, played 2 times"), std::string::npos) << info.output;
}

TEST_F(AnimationConvert, BrokenFrameChunksAreRefusedCleanly) {
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"outside.png", "the fcTL of frame 2: its rectangle 10x8 at 36,4 lies outside the 40x30 canvas"},
        {"swapped.png", "has sequence number 3 where 1 comes next: the chunks are out of order"},
        {"cut.png", "the fcTL of frame 3 holds 20 bytes (26 expected)"},
        {"short.png", "the acTL chunk declares 4 frames and the file holds 3"},
        {"badcrc.png", "an fdAT chunk has a bad CRC"},
    };
    for (const Case& c : cases) {
        for (const char* page : {"", "4"}) {
            SCOPED_TRACE(std::string(c.file) + " page " + page);
            const std::string out = Fixture(std::string("broken-") + c.file);
            std::vector<std::string> arguments = {"convert", Fixture(c.file), out};
            if (*page) arguments.insert(arguments.end(), {"--page", page});
            const ToolResult r = RunTool(arguments);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
            EXPECT_NE(::access(out.c_str(), F_OK), 0);
            EXPECT_TRUE(FilesContaining(Fixtures(), "broken-").empty());
        }
    }
}

TEST_F(AnimationConvert, AnimatedWebpFrameByFrame) {
    const ToolResult r = RunTool({"convert", Fixture("anim.webp"), Fixture("anim-p3.webp"), "--to", "displayp3", "--lossless"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const PillowView source = Dump(Fixture("anim.webp")), converted = Dump(Fixture("anim-p3.webp"));
    // Frame count, loop count and durations.
    EXPECT_EQ(converted.lines, source.lines);
    ASSERT_EQ(source.frames.size(), 4u);
    EXPECT_NE(source.lines[0].find("loop 3"), std::string::npos) << source.lines[0];
    for (std::size_t k = 0; k < source.frames.size() && k < converted.frames.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        EXPECT_LE(WorstAgainstLittleCms(source.frames[k], converted.frames[k], converted.profile), 1);
    }
    // One page as shown, into a PNG; the animation into a PNG is refused by name.
    ASSERT_EQ(RunTool({"convert", Fixture("anim.webp"), Fixture("webp-page3.png"), "--page", "3"}).exitCode, 0);
    EXPECT_LE(WorstAgainstLittleCms(source.frames[2], Dump(Fixture("webp-page3.png")).frames.at(0), {}), 1);
    const ToolResult refused = RunTool({"convert", Fixture("anim.webp"), Fixture("anim-webp.png")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find("an animated WebP of 4 frames: give --page N (from 1 to 4), or write a .webp"),
              std::string::npos)
        << refused.output;
}

}  // namespace

#endif  // VYR_CLI_PATH
