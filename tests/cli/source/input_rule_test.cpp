// The one rule for every file the tool reads, in every command: a FIFO, a
// device or a folder, as an image or as a profile, is refused at once with
// one line naming it; a profile file over the size limit is refused before
// it is read. Each command runs under `timeout`, so that one that blocks
// fails instead of hanging the suite.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/imagefile/InputFile.h"
#include "support/TestSupport.h"
#include "support/ToolRuns.h"

#ifdef VYR_CLI_PATH

using namespace vyr_test;

namespace {

struct Hostile {
    const char* name;
    const char* arguments;  // FIFO, BIG, IMAGE, OUT replaced by paths
    const char* names;      // what the one line names
    const char* says;
};

class InputRule : public ::testing::TestWithParam<Hostile> {};

// Each `word` replaced once, the search going on after what replaced it: a
// path that holds the word itself (a temporary folder's random name may) is
// not searched again.
std::string Replaced(std::string text, const std::string& word, const std::string& by) {
    for (std::size_t at = 0; (at = text.find(word, at)) != std::string::npos; at += by.size())
        text.replace(at, word.size(), by);
    return text;
}

TEST_P(InputRule, RefusedAtOnceWithOneLine) {
    const Hostile& h = GetParam();
    const std::string dir = TempDir() + "/input-rule";
    ::mkdir(dir.c_str(), 0755);
    const std::string fifo = dir + "/f.png", big = dir + "/big.icc", image = dir + "/image.png";
    if (::access(fifo.c_str(), F_OK) != 0) {
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    }
    // A profile's header in a sparse file one byte over the profile limit:
    // refused by its size, so no byte of it is read.
    ASSERT_EQ(RunCommand("head -c 132 /usr/share/color/icc/colord/sRGB.icc > " + big + " && truncate -s " +
                         std::to_string(vyr_imagefile::kMaxProfileBytes + 1) + " " + big),
              0);
    ASSERT_EQ(RunCli("sample --out " + dir + "/sample", nullptr), 0);
    ASSERT_EQ(RunCommand("cp " + dir + "/sample/chart-srgb.png " + image), 0);
    std::string arguments = h.arguments;
    for (const auto& word : {std::make_pair("FIFO", fifo), std::make_pair("BIG", big), std::make_pair("IMAGE", image),
                             std::make_pair("OUT", dir + "/out")})
        arguments = Replaced(arguments, word.first, word.second);
    std::string output;
    // 124: timeout ended it.
    const int status = RunCommand("timeout 20 " VYR_CLI_PATH " " + arguments, &output);
    EXPECT_EQ(status, 1) << arguments << "\n" << output;
    const std::string names = Replaced(Replaced(h.names, "FIFO", fifo), "BIG", big);
    EXPECT_NE(output.find(names), std::string::npos) << output;
    EXPECT_NE(output.find(h.says), std::string::npos) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, InputRule,
    ::testing::Values(
        Hostile{"InfoFifo", "info FIFO", "FIFO", "not a regular file (a FIFO)"},
        Hostile{"InfoFolder", "info /tmp", "/tmp", "not a regular file (a folder)"},
        Hostile{"ConvertFifo", "convert --quiet FIFO OUT.png", "FIFO", "not a regular file (a FIFO)"},
        Hostile{"CompareFifo", "compare IMAGE FIFO", "FIFO", "not a regular file (a FIFO)"},
        Hostile{"PlotImageFifo", "plot gamut OUT.svg srgb --image FIFO", "FIFO", "not a regular file (a FIFO)"},
        Hostile{"ExtractFifo", "extract FIFO OUT.icc", "FIFO", "not a regular file (a FIFO)"},
        Hostile{"ConvertToDevice", "convert --quiet IMAGE OUT.png --to /dev/zero", "profile /dev/zero",
                "not a regular file (a character device)"},
        Hostile{"ConvertToFifo", "convert --quiet IMAGE OUT.png --to FIFO", "profile FIFO", "not a regular file (a FIFO)"},
        Hostile{"ConvertToBig", "convert --quiet IMAGE OUT.png --to BIG", "profile BIG", "over the limit of 64 MB"},
        Hostile{"ConvertAssignFifo", "convert --quiet IMAGE OUT.png --assign FIFO", "profile FIFO",
                "not a regular file (a FIFO)"},
        Hostile{"LutFromDevice", "lut OUT.cube --from /dev/zero", "profile /dev/zero",
                "not a regular file (a character device)"},
        Hostile{"LutToBig", "lut OUT.cube --to BIG", "profile BIG", "over the limit of 64 MB"},
        Hostile{"InfoBig", "info BIG", "BIG", "over the limit of 64 MB"},
        Hostile{"PlotProfileFifo", "plot gamut OUT.svg FIFO", "profile FIFO", "not a regular file (a FIFO)"},
        Hostile{"CompareAssignDevice", "compare IMAGE IMAGE --assign /dev/zero", "profile /dev/zero",
                "not a regular file (a character device)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A FIFO swapped in for a file is judged by the descriptor the tool opened:
// InputFile opens without waiting and refuses it by fstat.
TEST(InputFile, RefusesWhatIsNotARegularFile) {
    const std::string fifo = TempDir() + "/input-file.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    vyr_imagefile::InputFile file;
    std::string error;
    EXPECT_FALSE(file.Open(fifo, error));
    EXPECT_EQ(error, "not a regular file (a FIFO)");
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Open(TempDir() + "/missing", error));
    EXPECT_EQ(error, "cannot open (No such file or directory)");
    const std::string path = WriteTempFile("input-file.bin", "abcdef", 6);
    ASSERT_TRUE(file.Open(path, error)) << error;
    EXPECT_EQ(file.Size(), 6);
    std::vector<unsigned char> bytes;
    EXPECT_FALSE(file.ReadAll(5, bytes, error));
    EXPECT_NE(error.find("over the limit"), std::string::npos);
    ASSERT_TRUE(file.ReadAll(6, bytes, error)) << error;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcdef");
    // Two streams on the one open file each read it from the start.
    std::string ignored;
    FILE* a = file.NewStream(ignored);
    FILE* b = file.NewStream(ignored);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(std::fgetc(a), 'a');
    std::fclose(a);
    EXPECT_EQ(std::fgetc(b), 'a');
    std::fclose(b);
}

}  // namespace

#endif
