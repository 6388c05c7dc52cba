// vyrcolor-cli convert on many small files in one process: files that share
// a conversion share its transform, and every output is the file converting
// it alone would write, whichever files it shares the batch with. The
// batches mix 8- and 16-bit samples, RGB and gray, and two different
// embedded profiles of each on the same pixels, whose outputs must differ,
// and the pages of one TIFF under those two profiles.
// The renames are made durable by one sync of the output folder after the
// files are written; a folder that cannot be synced fails the command.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands/Commands.h"
#include "cli/commands/convert/FixtureFolder.h"
#include "cli/commands/convert/ToolProcess.h"
#include "cli/imagefile/ImageFile.h"
#include "cli/output/FolderSyncForTesting.h"
#include "host/image/VYRImage.h"
#include "support/CommandOutput.h"
#include "support/TestSupport.h"

#ifdef VYR_CLI_PATH

using namespace vyr_test;

namespace {

const std::string kSRGB = kColordSRGB, kOther = kColordProPhoto;
const std::string kOtherGray = "/usr/share/color/icc/Gray-CIE_L.icc";

// Each kind of file, by the name it is written under; the batch holds a few
// copies of each, so that several threads convert files of one conversion
// at once.
const std::vector<std::string> kKinds = {"srgb.jpg",      "other.jpg",  "srgb.png",       "other.png",
                                         "srgb16.tif",    "other16.tif", "gray.png",      "othergray.png",
                                         "gray16.png",    "othergray16.png"};
constexpr int kCopies = 3;

std::string Fixtures() { return TempDir() + "/batch"; }

std::string CopyName(const std::string& kind, int copy) {
    const std::size_t dot = kind.rfind('.');
    return kind.substr(0, dot) + "-" + std::to_string(copy) + kind.substr(dot);
}

std::string NewFolder(const std::string& name) {
    const std::string folder = Fixtures() + "/" + name;
    Succeeds("rm -rf '" + folder + "'");
    ::mkdir(folder.c_str(), 0755);
    return folder;
}

class Batch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!MakeFolderOnce(Fixtures())) return;
        const std::string d = Fixtures() + "/";
        ASSERT_TRUE(RunFixtureScript("batch_fixtures.py",
                                     Fixtures() + " " + kSRGB + " " + kOther + " " + kFreeGray + " " + kOtherGray));
        // 16-bit RGB as Little CMS's tificc writes it, its profile embedded;
        // the same samples with the other profile put in by exiftool.
        ASSERT_TRUE(Succeeds("tificc -w16 -e -i " + kSRGB + " -o " + kSRGB + " " + d + "rgb8.tif " + d +
                          "srgb16.tif > /dev/null 2>&1"));
        ASSERT_TRUE(Succeeds("cp " + d + "srgb16.tif " + d + "other16.tif && exiftool -q -overwrite_original "
                          "'-icc_profile<=" + kOther + "' " + d + "other16.tif"));
        ASSERT_TRUE(Succeeds("mkdir -p " + d + "in"));
        for (const std::string& kind : kKinds)
            for (int copy = 0; copy < kCopies; ++copy)
                ASSERT_TRUE(Succeeds("cp " + d + kind + " " + d + "in/" + CopyName(kind, copy)));
    }

    static std::vector<std::string> Inputs() {
        std::vector<std::string> inputs;
        for (int copy = 0; copy < kCopies; ++copy)
            for (const std::string& kind : kKinds) inputs.push_back(Fixtures() + "/in/" + CopyName(kind, copy));
        return inputs;
    }
};

// Every sample of a file, plane after plane.
std::vector<unsigned char> Samples(const std::string& path, int& bits) {
    VYRImage image;
    vyr_imagefile::ImageFileInfo info;
    std::string error;
    EXPECT_TRUE(vyr_imagefile::ReadImageFile(path, image, info, error)) << path << ": " << error;
    bits = image.GetChannelBitCount();
    std::vector<unsigned char> samples;
    for (int p = 0; p < image.GetNbChannels() && image.GetChannelBufferAddress(0); ++p) {
        const auto* first = static_cast<const unsigned char*>(image.GetChannelBufferAddress(p));
        samples.insert(samples.end(), first, first + std::size_t(image.GetRowByteSize()) * image.GetHeight());
    }
    return samples;
}

struct BatchCase {
    const char* name;
    std::vector<std::string> arguments;  // beside the inputs and the folder
};
void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

class BatchAgainstSingles : public Batch, public ::testing::WithParamInterface<BatchCase> {};

// One batch on 8 threads, then each file converted alone: the same bytes.
TEST_P(BatchAgainstSingles, SameBytesAsEachFileAlone) {
    const std::string together = NewFolder(std::string("together-") + GetParam().name);
    const std::string alone = NewFolder(std::string("alone-") + GetParam().name);
    std::vector<std::string> arguments = {"convert"};
    const std::vector<std::string> inputs = Inputs();
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    arguments.insert(arguments.end(), {"--out-dir", together, "--threads", "8", "--quiet"});
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const ToolResult batch = RunTool(arguments);
    ASSERT_EQ(batch.exitCode, 0) << batch.output;
    for (const std::string& input : inputs) {
        const std::string name = input.substr(input.rfind('/') + 1);
        std::vector<std::string> single = {"convert", input, alone + "/" + name, "--quiet"};
        single.insert(single.end(), GetParam().arguments.begin(), GetParam().arguments.end());
        const ToolResult one = RunTool(single);
        ASSERT_EQ(one.exitCode, 0) << one.output;
        const std::vector<unsigned char> a = ReadFile(together + "/" + name), b = ReadFile(alone + "/" + name);
        ASSERT_FALSE(a.empty()) << name;
        EXPECT_EQ(a, b) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Destinations, BatchAgainstSingles,
                         ::testing::Values(BatchCase{"into_adobergb", {"--to", "adobergb"}},
                                           BatchCase{"gray_kept", {}},
                                           BatchCase{"black_point", {"--to", "adobergb", "--bpc"}},
                                           BatchCase{"relative_on_icm",
                                                     {"--to", "adobergb", "--intent", "relative", "--engine", "icm"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same pixels under two different profiles, converted in one batch into
// one destination: their outputs differ (the cache tells the profiles apart
// by their bytes), and two copies of one file are converted alike.
TEST_F(Batch, FilesDifferingOnlyInProfileConvertApart) {
    const std::string out = NewFolder("apart");
    std::vector<std::string> arguments = {"convert"};
    const std::vector<std::string> inputs = Inputs();
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    arguments.insert(arguments.end(), {"--out-dir", out, "--threads", "8", "--quiet", "--to", "adobergb"});
    const ToolResult result = RunTool(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const struct {
        const char* a;
        const char* b;
    } pairs[] = {{"srgb-0.jpg", "other-0.jpg"},
                 {"srgb-0.png", "other-0.png"},
                 {"srgb16-0.tif", "other16-0.tif"},
                 {"gray-0.png", "othergray-0.png"},
                 {"gray16-0.png", "othergray16-0.png"}};
    for (const auto& pair : pairs) {
        int bitsA = 0, bitsB = 0, bitsCopy = 0;
        const std::vector<unsigned char> a = Samples(out + "/" + pair.a, bitsA);
        const std::vector<unsigned char> b = Samples(out + "/" + pair.b, bitsB);
        std::string copy = pair.a;
        copy.replace(copy.find("-0."), 3, "-2.");
        EXPECT_EQ(Samples(out + "/" + copy, bitsCopy), a) << copy;
        EXPECT_EQ(bitsA, bitsB) << pair.a;
        ASSERT_EQ(a.size(), b.size()) << pair.a;
        EXPECT_NE(a, b) << pair.a << " and " << pair.b << " converted alike";
    }
}

// A TIFF whose pages go sRGB, the other profile, sRGB again (tiffcp keeps
// each page's profile): the third page converts with the first page's
// transform, and each page as the page converted alone (split by tiffsplit).
TEST_F(Batch, PagesOfOneFileConvertAsTheyDoAlone) {
    const std::string out = NewFolder("pages");
    const std::string d = Fixtures() + "/";
    ASSERT_TRUE(Succeeds("tiffcp -c none " + d + "srgb16.tif " + d + "other16.tif " + d + "srgb16.tif " + out +
                      "/pages.tif"));
    const ToolResult pages = RunTool({"convert", out + "/pages.tif", out + "/converted.tif", "--to", "adobergb", "--quiet"});
    ASSERT_EQ(pages.exitCode, 0) << pages.output;
    const ToolResult first = RunTool({"convert", d + "srgb16.tif", out + "/first.tif", "--to", "adobergb", "--quiet"});
    const ToolResult second = RunTool({"convert", d + "other16.tif", out + "/second.tif", "--to", "adobergb", "--quiet"});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    ASSERT_EQ(second.exitCode, 0) << second.output;
    ASSERT_TRUE(Succeeds("cd " + out + " && tiffsplit converted.tif page- > /dev/null"));
    int bits = 0;
    const std::vector<unsigned char> a = Samples(out + "/first.tif", bits), b = Samples(out + "/second.tif", bits);
    EXPECT_NE(a, b);
    EXPECT_EQ(Samples(out + "/page-aaa.tif", bits), a);
    EXPECT_EQ(Samples(out + "/page-aab.tif", bits), b);
    EXPECT_EQ(Samples(out + "/page-aac.tif", bits), a);
}

int FailingSync(const char*) { return EIO; }

// A folder whose sync fails fails the command, naming the folder; the
// files renamed into it are not reported converted.
TEST_F(Batch, FolderThatCannotBeSyncedFailsTheCommand) {
    const std::string out = NewFolder("unsynced");
    std::vector<std::string> words = {Fixtures() + "/in/srgb-0.jpg", Fixtures() + "/in/gray-0.png", "--out-dir", out,
                                      "--quiet", "--json"};
    vyr_cli::Options options;
    bool help = false;
    std::string error;
    ASSERT_TRUE(vyr_cli::ParseCommandWords(*vyr_cli::FindCommand("convert"), words, options, help, error)) << error;
    const vyr_cli::FolderSync before = vyr_cli::SetFolderSyncForTesting(FailingSync);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = vyr_cli::RunConvert(options);
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string told = testing::internal::GetCapturedStderr();
    vyr_cli::SetFolderSyncForTesting(before);
    EXPECT_EQ(status, 1);
    EXPECT_NE(told.find(out), std::string::npos) << told;
    EXPECT_NE(told.find(std::strerror(EIO)), std::string::npos) << told;
    EXPECT_EQ(printed.find("\"converted\": true"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\"converted\": false"), std::string::npos) << printed;
}

}  // namespace

#endif
