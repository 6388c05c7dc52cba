// The command-line tool, run as a person would: files in, files out, exit codes.
#include <gtest/gtest.h>

#include <lcms2.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/icc/BuiltinProfiles.h"
#include "cli/imagefile/ImageFile.h"
#include "support/ExactReference.h"
#include "support/TestSupport.h"
#include "host/image/VYRImage.h"

#ifdef VYR_CLI_PATH

using namespace vyr_test;

namespace {

// Runs the tool through the shell with both output streams in one log, which the next run
// overwrites, so two runs must not overlap in the same temporary directory. The arguments are not
// quoted: a path with a space would be split.
int RunCli(const std::string& arguments, std::string* output = nullptr) {
    const std::string log = TempDir() + "/cli-output.txt";
    const std::string command = std::string(VYR_CLI_PATH) + " " + arguments + " > " + log + " 2>&1";
    const int status = std::system(command.c_str());
    if (output) {
        std::vector<unsigned char> bytes = ReadFile(log);
        output->assign(bytes.begin(), bytes.end());
    }
    // system() returns a wait status, not an exit code. A process that did not exit normally gives
    // -1, which none of the expected codes equals.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The row size is in bytes, so the row is found on a byte pointer and only then read as 16-bit
// samples. Valid only for images with 16 bits per channel.
uint16_t At(const VYRImage& image, int plane, int x, int y) {
    return reinterpret_cast<const uint16_t*>(static_cast<const unsigned char*>(image.GetChannelBufferAddress(plane)) +
                                             std::size_t(y) * image.GetRowByteSize())[x];
}

// A 16-bit file with the built-in sRGB embedded, converted to Adobe RGB
// (1998) on either engine: every pixel equals what Little CMS gives on the
// same samples.
class CliOnEngine : public ::testing::TestWithParam<const char*> {};

TEST_P(CliOnEngine, ConvertMatchesLittleCms) {
    VYRMemoryImage image(64, 8, VYRPixelType(3, PixelSize_16U, PixelFormat_RGB));
    // A spread of values that wraps at 16 bits: in plane 0, row 0, x = 5 gives 5 * 1031 * 13 =
    // 67015, stored as 1479. Each plane starts at another offset, so swapped planes would show.
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 64; ++x)
                reinterpret_cast<uint16_t*>(static_cast<unsigned char*>(image.GetChannelBufferAddress(p)) +
                                            std::size_t(y) * image.GetRowByteSize())[x] =
                    uint16_t((x * 1031 + y * 7919 + p * 20011) * 13 % 65536);
    std::string error;
    const std::string in = TempDir() + "/cli-in.png", out = TempDir() + "/cli-out.tif";
    // The embedded profile is what tells the tool the source colours: the command below names only
    // the destination.
    ASSERT_TRUE(vyr_imagefile::WriteImageFile(in, image, std::vector<unsigned char>(sRGB_ICC, sRGB_ICC + kSRGBProfileBytes), error));
    std::string output;
    ASSERT_EQ(RunCli("convert " + in + " " + out + " --to adobergb --engine " + GetParam(), &output), 0) << output;

    VYRImage result;
    vyr_imagefile::ImageFileInfo info;
    ASSERT_TRUE(vyr_imagefile::ReadImageFile(out, result, info, error)) << error;
    // The result must carry the destination profile byte for byte, not merely an equivalent one.
    EXPECT_EQ(info.iccProfile, std::vector<unsigned char>(AdobeRGB_ICC, AdobeRGB_ICC + kAdobeRGBProfileBytes));
    // Has to hold before the samples are read, since At takes them as 16-bit.
    ASSERT_EQ(result.GetChannelBitCount(), 16);

    cmsHPROFILE from = cmsOpenProfileFromMem(sRGB_ICC, kSRGBProfileBytes);
    cmsHPROFILE to = cmsOpenProfileFromMem(AdobeRGB_ICC, kAdobeRGBProfileBytes);
    // A matrix/TRC pair: the reference is Little CMS's exact evaluation, not
    // its stock 16-bit path (a resampled table), which the tool does not take.
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGB_16, to, TYPE_RGB_16, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    ASSERT_NE(t, nullptr);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x) {
            // The image keeps its colours in separate planes, while TYPE_RGB_16 wants the three
            // samples side by side.
            uint16_t in3[3] = {At(image, 0, x, y), At(image, 1, x, y), At(image, 2, x, y)}, out3[3];
            cmsDoTransform(t, in3, out3, 1);
            for (int p = 0; p < 3; ++p)
                ASSERT_NEAR(At(result, p, x, y), out3[p], kExactTolerance16) << x << "," << y << " plane " << p;
        }
    cmsDeleteTransform(t);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
}

TEST_P(CliOnEngine, LutFileHasEveryNodeWithRedFastest) {
    const std::string cube = TempDir() + "/cli.cube";
    std::string output;
    ASSERT_EQ(RunCli("lut " + cube + " --from srgb --to srgb --grid 5 --engine " + GetParam(), &output), 0) << output;
    std::ifstream f(cube);
    std::string line;
    std::vector<std::vector<double>> nodes;
    bool sized = false;
    while (std::getline(f, line)) {
        if (line == "LUT_3D_SIZE 5") sized = true;
        double r, g, b;
        // Only lines that begin with a digit are nodes; keywords and blank lines are skipped. A
        // negative value would be skipped too and show as a node count below 125.
        if (line.empty() || !(std::isdigit((unsigned char)line[0]))) continue;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf", &r, &g, &b), 3);
        nodes.push_back({r, g, b});
    }
    EXPECT_TRUE(sized);
    // 5 * 5 * 5 nodes. It must be an ASSERT, as the loop below indexes all of them.
    ASSERT_EQ(nodes.size(), 125u);
    // sRGB to itself: the identity, red changing first.
    for (int i = 0; i < 125; ++i) {
        // Node 37 is red 37 % 5 = 2, green 37 / 5 % 5 = 2 and blue 37 / 25 = 1, so 0.5, 0.5 and
        // 0.25.
        const double expected[3] = {(i % 5) / 4.0, (i / 5 % 5) / 4.0, (i / 25) / 4.0};
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(nodes[i][c], expected[c], 0.002) << "node " << i << " " << c;
    }
}

// A profile searched to hash like the built-in sRGB (tests/data/forged):
// `info` does not call it the built-in bytes, and an image converted to it
// is tagged with its own bytes (in TIFF: libpng refuses a profile longer
// than its declared size).
TEST_P(CliOnEngine, ForgedHashProfileIsNeitherNamedNorWrittenAsBuiltinSRGB) {
    const std::string forged = std::string(VYR_TEST_DATA_DIR) + "/forged/swapped-primaries-with-srgb-hash.icc";
    std::string output;
    ASSERT_EQ(RunCli("info " + forged + " --engine " + GetParam(), &output), 0) << output;
    EXPECT_NE(output.find("id file"), std::string::npos) << output;
    EXPECT_EQ(output.find("built-in"), std::string::npos) << output;

    VYRMemoryImage image(4, 2, VYRPixelType(3, PixelSize_8U, PixelFormat_RGB));
    // Flat planes of 60, 120 and 180 will do: this test looks at the tag of the result and not at
    // its colours.
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < 2; ++y)
            std::memset(static_cast<unsigned char*>(image.GetChannelBufferAddress(p)) +
                            std::size_t(y) * image.GetRowByteSize(), 60 * (p + 1), 4);
    std::string error;
    const std::string in = TempDir() + "/cli-forged-in.png", out = TempDir() + "/cli-forged-out.tif";
    ASSERT_TRUE(vyr_imagefile::WriteImageFile(in, image, std::vector<unsigned char>(sRGB_ICC, sRGB_ICC + kSRGBProfileBytes), error));
    ASSERT_EQ(RunCli("convert " + in + " " + out + " --to " + forged + " --engine " + GetParam(), &output), 0)
        << output;
    // The report of the conversion must not call the destination built-in either; the search
    // includes the output path so that a remark about the source, which is the built-in sRGB, does
    // not count.
    EXPECT_EQ(output.find("-> " + out + " (built-in"), std::string::npos) << output;
    VYRImage result;
    vyr_imagefile::ImageFileInfo info;
    ASSERT_TRUE(vyr_imagefile::ReadImageFile(out, result, info, error)) << error;
    // Compares whole files: had the tool picked the profile to embed by hash alone, the built-in
    // bytes would be here.
    EXPECT_EQ(info.iccProfile, ReadFile(forged));
}

// The parameter is the very word passed to --engine.
INSTANTIATE_TEST_SUITE_P(Engines, CliOnEngine, ::testing::Values("lcms", "icm"));

// Exit code 1 stands for work that failed and 2 for a command line that was refused; the message
// has to name the file or the option concerned.
TEST(Cli, FailuresAreClear) {
    std::string output;
    EXPECT_EQ(RunCli("convert /nonexistent.png " + TempDir() + "/x.png", &output), 1);
    EXPECT_NE(output.find("/nonexistent.png"), std::string::npos) << output;
    // The test makes neither file, yet the code is 2 and not 1: the unknown engine is reported
    // ahead of any missing input.
    EXPECT_EQ(RunCli("convert a.png b.png --engine nope", &output), 2);
    EXPECT_NE(output.find("--engine"), std::string::npos) << output;
    const std::string text = WriteTempFile("cli-not-a-profile.icc", "hello", 5);
    EXPECT_EQ(RunCli("lut " + TempDir() + "/y.cube --to " + text, &output), 1);
    EXPECT_NE(output.find("not an ICC profile"), std::string::npos) << output;
    EXPECT_EQ(RunCli("info " + text, &output), 1);
}

TEST(Cli, SampleRuns) {
    std::string output;
    ASSERT_EQ(RunCli("sample --out " + TempDir() + "/sample", &output), 0) << output;
    EXPECT_NE(output.find("sRGB built-in"), std::string::npos) << output;
    VYRImage image;
    vyr_imagefile::ImageFileInfo info;
    std::string error;
    // Reading one of the charts back shows that the run left a decodable image in the directory,
    // not just a good exit code.
    EXPECT_TRUE(vyr_imagefile::ReadImageFile(TempDir() + "/sample/chart-adobergb-lcms.png", image, info, error)) << error;
}

}  // namespace

#endif
