// The one profile chain, seen from every command: the same files (made by
// Pillow and exiftool) give the same source profile, for the same reason,
// with the same warnings, in info, convert, compare, plot --image and the
// gamut warning.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "support/ToolRuns.h"

#ifdef VYR_CLI_PATH

using namespace vyr_test;

namespace {

constexpr char kScript[] = VYR_SOURCE_DIR "/tests/cli/source/source_fixtures.py";

// The fixtures, made once for the build (each test runs in a process of its
// own): in a folder named by the script's size and time, made under a
// temporary name and renamed into place, so that processes that make it at
// once all end up reading one complete folder.
std::string Folder() {
    static const std::string folder = [] {
        struct stat st = {};
        ::stat(kScript, &st);
        return std::string(VYR_BINARY_DIR) + "/tests/source-chain-" + std::to_string(st.st_size) + "-" +
               std::to_string(static_cast<long long>(st.st_mtime));
    }();
    return folder;
}
std::string In(const std::string& name) { return Folder() + "/" + name; }

// False when Pillow or exiftool is missing or failed.
bool MakeFixtures() {
    static const bool made = [] {
        if (!HavePillowAndExiftool()) return false;
        struct stat st;
        if (::stat((Folder() + "/done").c_str(), &st) == 0) return true;
        const std::string making = Folder() + ".making-" + std::to_string(::getpid());
        ::mkdir((std::string(VYR_BINARY_DIR) + "/tests").c_str(), 0755);
        ::mkdir(making.c_str(), 0755);
        if (RunCommand(std::string("/usr/bin/python3 ") + kScript + " " + making + " && touch " + making + "/done") != 0)
            return false;
        // Another process may have put its folder in place first: either is whole.
        if (std::rename(making.c_str(), Folder().c_str()) != 0) RunCommand("rm -rf " + making);
        return ::stat((Folder() + "/done").c_str(), &st) == 0;
    }();
    return made;
}

struct SourceCase {
    const char* name;
    const char* file;
    const char* options;  // source options given to every command
    const char* label;    // the source profile's description
    const char* why;      // the reason every command gives
    const char* warning;  // a warning every command prints after "FILE: "; "" for none
    bool gray = false;    // no gamut warning (it judges RGB to RGB)
};

class SourceChain : public ::testing::TestWithParam<SourceCase> {
protected:
    void SetUp() override {
        if (!MakeFixtures()) GTEST_SKIP() << "needs Pillow and exiftool";
    }
};

// The line compare, plot and the gamut warning print for a source.
std::string SourceLineOf(const std::string& path, const SourceCase& c) {
    return path + ": source \"" + c.label + "\" (" + c.why + ")";
}

TEST_P(SourceChain, EveryCommandTakesTheSameSource) {
    const SourceCase& c = GetParam();
    const std::string file = In(c.file), options = c.options;
    const std::string warning = *c.warning ? "vyrcolor-cli: " + file + ": " + c.warning : std::string();
    std::string output;
    // The warning, once or more (compare reads the file twice), or none.
    auto warns = [&](const std::string& text, const std::string& command) {
        if (warning.empty()) {
            EXPECT_EQ(text.find("; trying "), std::string::npos) << command << "\n" << text;
        } else {
            EXPECT_NE(text.find(warning), std::string::npos) << command << "\n" << text;
        }
    };

    ASSERT_EQ(RunCli("info --json " + options + " " + file, &output), 0) << output;
    EXPECT_EQ(JsonMember(output, "profileSourceReason"), c.why) << output;
    EXPECT_EQ(JsonMember(output, "description"), c.label) << output;
    warns(output, "info");

    const std::string out = TempDir() + "/" + c.name + "-out.tif";
    ASSERT_EQ(RunCli("convert --quiet " + options + " " + file + " " + out, &output), 0) << output;
    EXPECT_NE(output.find(file + " (" + c.label + ") -> "), std::string::npos) << output;
    EXPECT_NE(output.find(", source: " + std::string(c.why) + "\n"), std::string::npos) << output;
    warns(output, "convert");

    for (const std::string& command :
         {"compare " + options + " " + file + " " + file,
          "plot gamut " + TempDir() + "/" + c.name + ".svg srgb --image " + file + " " + options,
          std::string(c.gray ? "" : "convert --quiet " + options + " " + file + " " + TempDir() + "/" + c.name +
                                        "-w.png --gamut-warning " + TempDir() + "/" + c.name + "-warning.png")}) {
        if (command.empty()) continue;
        ASSERT_EQ(RunCli(command, &output), 0) << command << "\n" << output;
        EXPECT_NE(output.find(SourceLineOf(file, c)), std::string::npos) << command << "\n" << output;
        warns(output, command);
    }
}

constexpr char kSRGB[] = "sRGB built-in (IEC 61966-2.1)";
constexpr char kAdobe[] = "Adobe RGB (1998) built-in";

INSTANTIATE_TEST_SUITE_P(
    Files, SourceChain,
    ::testing::Values(
        SourceCase{"Embedded", "embedded.jpg", "", "ProPhoto RGB", "embedded profile", ""},
        SourceCase{"ExifSRGB", "exif1.jpg", "", kSRGB, "Exif ColorSpace 1 (sRGB)", ""},
        SourceCase{"ExifAdobe", "exif2.jpg", "", kAdobe, "Exif ColorSpace 2 (Adobe RGB (1998))", ""},
        SourceCase{"CameraRule", "r03.jpg", "", kAdobe,
                   "the camera rule (Exif ColorSpace 0xFFFF, InteroperabilityIndex R03)", ""},
        SourceCase{"Untagged", "untagged.png", "", kSRGB, "untagged: assumed sRGB", ""},
        SourceCase{"Gray", "gray.png", "", "built-in gray, gamma 2.2", "untagged: assumed the built-in gray, gamma 2.2",
                   "", true},
        SourceCase{"ProfileThatDoesNotOpen", "refused.jpg", "", kSRGB, "Exif ColorSpace 1 (sRGB)",
                   "the embedded profile does not open on engine lcms; trying Exif ColorSpace 1 (sRGB)"},
        SourceCase{"ProfileOfTheWrongColourSpace", "wrong-space.png", "", kSRGB, "untagged: assumed sRGB",
                   "the embedded profile \"Gray\" is gray and the pixels are RGB; trying the built-in sRGB"},
        SourceCase{"PngCodePoints", "cicp.png", "", "Display P3 built-in (P3-D65, sRGB curve)", "code points 12/13/0/1",
                   ""},
        SourceCase{"PngSrgbChunk", "srgb-chunk.png", "", kSRGB, "PNG sRGB chunk", ""},
        // A declaration of the file outranks --from, which is for files that declare none.
        SourceCase{"PngSrgbChunkBeforeFrom", "srgb-chunk.png", "--from adobergb", kSRGB, "PNG sRGB chunk", ""},
        SourceCase{"PngGammaAndChromaticities", "gama-chrm.png", "", "PNG gAMA 0.45455, cHRM",
                   "PNG gAMA 0.45455, cHRM chunks", ""},
        SourceCase{"JpegChunksOutOfOrder", "chunks-shuffled.jpg", "", "ProPhoto RGB", "embedded profile", ""},
        SourceCase{"JpegChunkMissing", "chunks-missing.jpg", "", kSRGB, "untagged: assumed sRGB",
                   "the embedded profile is left out (JPEG ICC chunks: chunk 2 of 3 missing); trying the built-in sRGB"},
        SourceCase{"JpegChunkTwice", "chunks-twice.jpg", "", kSRGB, "untagged: assumed sRGB",
                   "the embedded profile is left out (JPEG ICC chunks: chunk 1 of 2 twice); trying the built-in sRGB"},
        SourceCase{"JpegChunkNumberedZero", "chunks-zero.jpg", "--from adobergb", kAdobe, "--from",
                   "the embedded profile is left out (JPEG ICC chunks: a chunk numbered 0); trying adobergb"},
        SourceCase{"PngProfileOverTheLimit", "iccp-bomb.png", "", kSRGB, "untagged: assumed sRGB",
                   "the embedded profile is left out (PNG: iCCP: profile 'ICC Profile': 4001000h: exceeds application "
                   "limits); trying the built-in sRGB"},
        SourceCase{"IgnoreEmbedded", "embedded.jpg", "--ignore-embedded", kSRGB, "untagged: assumed sRGB", ""},
        SourceCase{"IgnoreEmbeddedThenExif", "refused.jpg", "--ignore-embedded", kSRGB, "Exif ColorSpace 1 (sRGB)", ""},
        SourceCase{"Assign", "embedded.jpg", "--assign adobergb", kAdobe, "--assign", ""},
        SourceCase{"FromForUntagged", "untagged.png", "--from adobergb", kAdobe, "--from", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --assign of the other colour space is refused in every command, naming it.
TEST(SourceChainAssign, OfTheOtherColourSpaceIsRefused) {
    if (!MakeFixtures()) GTEST_SKIP() << "needs Pillow and exiftool";
    const std::string gray = In("gray.png");
    for (const std::string& command :
         {"info " + gray, "convert --quiet " + gray + " " + TempDir() + "/assign-out.png", "compare " + gray + " " + gray,
          "plot gamut " + TempDir() + "/assign.svg srgb --image " + gray}) {
        std::string output;
        EXPECT_EQ(RunCli(command + " --assign srgb", &output), 1) << command << "\n" << output;
        EXPECT_NE(output.find(gray + ": --assign profile \"sRGB built-in (IEC 61966-2.1)\" is RGB and the pixels are gray"),
                  std::string::npos)
            << command << "\n" << output;
    }
}

// extract writes the bytes the chain reads: whole, reassembled from chunks
// in any order; and nothing for a file without one.
TEST(Extract, SavesTheEmbeddedProfile) {
    if (!MakeFixtures()) GTEST_SKIP() << "needs Pillow and exiftool";
    const std::vector<unsigned char> prophoto = ReadFile("/usr/share/color/icc/colord/ProPhotoRGB.icc");
    for (const char* name : {"embedded.jpg", "chunks-shuffled.jpg"}) {
        const std::string out = TempDir() + "/extracted-" + name + ".icc";
        std::string output;
        ASSERT_EQ(RunCli(std::string("extract ") + In(name) + " " + out, &output), 0) << output;
        EXPECT_NE(output.find("\"ProPhoto RGB\""), std::string::npos) << output;
        EXPECT_EQ(ReadFile(out), prophoto) << name;
    }
    std::string output;
    EXPECT_EQ(RunCli("extract " + In("untagged.png") + " " + TempDir() + "/none.icc", &output), 1) << output;
    EXPECT_NE(output.find("untagged.png: no embedded profile"), std::string::npos) << output;
    EXPECT_TRUE(ReadFile(TempDir() + "/none.icc").empty());
    EXPECT_EQ(RunCli("extract " + In("chunks-missing.jpg") + " " + TempDir() + "/none.icc", &output), 1) << output;
    EXPECT_NE(output.find("chunk 2 of 3 missing"), std::string::npos) << output;
    EXPECT_EQ(RunCli("extract " + In("untagged.png"), &output), 2) << output;
}

}  // namespace

#endif
