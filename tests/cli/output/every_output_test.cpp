// Every output of every command goes through the output room: written beside
// the target under a temporary name, renamed over it once complete. A table
// of the commands' outputs, each tried three ways with the tool as a child
// process:
// - through a symbolic link at the target: the link's own file is left
//   alone, the target becomes a file of its own;
// - on a full disk, made by a file size limit (ulimit -f, SIGXFSZ ignored,
//   so that a write fails with EFBIG as it fails with ENOSPC): the command
//   fails with one line, an existing target keeps its bytes and nothing
//   else is left in its folder;
// - with a 250-character target name, which leaves no room in a 255-byte
//   file name for the target's name and a temporary ending.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cli/imagefile/ImageFile.h"
#include "host/icc/BuiltinProfiles.h"
#include "host/image/VYRImage.h"
#include "support/TestSupport.h"
#include "support/ToolRuns.h"

using namespace vyr_test;

namespace {

struct OutputCase {
    const char* name;
    const char* ending;     // of the target
    const char* arguments;  // {OUT} the target, {IN} a 2x2 sRGB PNG, {SIDE} a folder for other outputs
};
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

const OutputCase kOutputs[] = {
    {"Lut", ".cube", "lut {OUT} --to adobergb --grid 9"},
    {"PlotSvg", ".svg", "plot gamut {OUT} srgb adobergb"},
    {"PlotPng", ".png", "plot gamut {OUT} srgb adobergb --view ab"},
    {"CompareMapPng", ".png", "compare {IN} {IN} --map {OUT}"},
    {"CompareMapSvg", ".svg", "compare {IN} {IN} --map {OUT}"},
    {"GamutWarning", ".png", "convert {IN} {SIDE}/converted.png --to adobergb --gamut-warning {OUT}"},
    {"Convert", ".tif", "convert {IN} {OUT} --to srgb"},  // embeds the 3 KB sRGB profile
    {"ConvertWebp", ".webp", "convert {IN} {OUT} --to srgb"},
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class EveryOutput : public ::testing::TestWithParam<OutputCase> {
protected:
    void SetUp() override {
        static int made = 0;
        folder = TempDir() + "/outputs-" + GetParam().name + "-" + std::to_string(made++);
        side = folder + "-side";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(side.c_str(), 0755), 0);
        input = side + "/in.png";
        VYRMemoryImage image(2, 2, VYRPixelType(3, PixelSize_8U, PixelFormat_RGB));
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < 2; ++y)
                std::memset(static_cast<unsigned char*>(image.GetChannelBufferAddress(p)) + y * image.GetRowByteSize(),
                            p == 1 ? 250 : 10, 2);
        std::string error;
        ASSERT_TRUE(vyr_imagefile::WriteImageFile(input, image, std::vector<unsigned char>(sRGB_ICC, sRGB_ICC + kSRGBProfileBytes), error))
            << error;
    }
    // Runs the case's command for `target` under an optional shell prefix.
    int Run(const std::string& target, const std::string& prefix, std::string* output) {
        const std::string arguments =
            Replace(Replace(Replace(GetParam().arguments, "{OUT}", target), "{IN}", input), "{SIDE}", side);
        return RunCommand("bash -c '" + prefix + " exec " + VYR_CLI_PATH + " " + arguments + "'", output);
    }
    std::string folder, side, input;
};

TEST_P(EveryOutput, ThroughALinkLeavesTheLinkedFileAlone) {
    const std::string victim = side + "/victim", target = folder + "/out" + GetParam().ending;
    WriteText(victim, "the victim's bytes\n");
    ASSERT_EQ(symlink(victim.c_str(), target.c_str()), 0);
    std::string output;
    ASSERT_EQ(Run(target, "", &output), 0) << output;
    EXPECT_EQ(ReadText(victim), "the victim's bytes\n");
    struct stat s;
    ASSERT_EQ(lstat(target.c_str(), &s), 0);
    EXPECT_TRUE(S_ISREG(s.st_mode));
    EXPECT_GT(s.st_size, 0);
    EXPECT_EQ(FolderNames(folder), (std::set<std::string>{"out" + std::string(GetParam().ending)}));
}

TEST_P(EveryOutput, OnAFullDiskLeavesTheTargetAndNothingBehind) {
    const std::string target = folder + "/out" + GetParam().ending;
    WriteText(target, "the old bytes\n");
    std::string output;
    // 1 KB: the input and a small conversion were written before; each
    // output here is larger.
    const int status = Run(target, "ulimit -f 1; trap \"\" XFSZ;", &output);
    EXPECT_NE(status, 0) << output;
    EXPECT_NE(output.find("vyrcolor-cli: "), std::string::npos) << output;
    EXPECT_EQ(ReadText(target), "the old bytes\n");
    EXPECT_EQ(FolderNames(folder), (std::set<std::string>{"out" + std::string(GetParam().ending)}));
}

TEST_P(EveryOutput, TakesATargetNameOf250Characters) {
    const std::string name = std::string(250 - std::string(GetParam().ending).size(), 'n') + GetParam().ending;
    const std::string target = folder + "/" + name;
    WriteText(target, "the old bytes\n");
    std::string output;
    ASSERT_EQ(Run(target, "", &output), 0) << output;
    EXPECT_NE(ReadText(target), "the old bytes\n");
    EXPECT_EQ(FolderNames(folder), (std::set<std::string>{name}));
}

INSTANTIATE_TEST_SUITE_P(Commands, EveryOutput, ::testing::ValuesIn(kOutputs),
                         [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

}  // namespace
