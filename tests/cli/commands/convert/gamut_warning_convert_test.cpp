// convert --gamut-warning: the picture written beside the conversion, from
// the rows the conversion reads, is what PaintGamutWarning makes of the
// whole source (8 and 16 bits, with alpha, more bands than threads, one
// thread, a TIFF decoded on the converting threads, a warning whose bands
// differ from the conversion's), with the count it gives; and the two
// outputs are replaced together or not at all: when either fails (its
// folder missing, or a write failing half-way), both targets keep their
// bytes and no temporary file is left in either folder.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cli/imagefile/ImageFile.h"
#include "cli/plot/GamutWarning.h"
#include "host/icc/BuiltinProfiles.h"
#include "host/image/VYRImage.h"
#include "support/TestSupport.h"
#include "support/ToolRuns.h"

using namespace vyr_test;

namespace {

constexpr const char* kSmpteC = "/usr/share/color/icc/colord/SMPTE-C-RGB.icc";

// Samples of every kind of colour, saturated ones that SMPTE-C cannot hold
// among them; smooth ramps, or a scramble that no encoder compresses much.
enum class Pattern { Scrambled, Smooth };

unsigned SampleAt(int x, int y, int c, int width, int height, unsigned full, Pattern pattern) {
    if (pattern == Pattern::Smooth) {
        const unsigned ramps[3] = {unsigned(x) * full / unsigned(width - 1), unsigned(y) * full / unsigned(height - 1),
                                   unsigned(x + y) * full / unsigned(width + height - 2)};
        return c < 3 ? ramps[c] : full - ramps[0] / 2;
    }
    uint32_t h = uint32_t(x) * 2654435761u ^ (uint32_t(y) * 40503u + uint32_t(c) * 977u);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h % (full + 1);
}

std::string WriteSource(const std::string& path, int width, int height, int bits, bool alpha, Pattern pattern) {
    const int planes = alpha ? 4 : 3;
    VYRMemoryImage image(width, height, VYRPixelType(planes, bits == 16 ? PixelSize_16U : PixelSize_8U, PixelFormat_RGB));
    const unsigned full = bits == 16 ? 65535u : 255u;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < height; ++y) {
            unsigned char* row = static_cast<unsigned char*>(image.GetChannelBufferAddress(p)) + std::size_t(y) * image.GetRowByteSize();
            for (int x = 0; x < width; ++x) {
                const unsigned v = SampleAt(x, y, p, width, height, full, pattern);
                if (bits == 16) reinterpret_cast<uint16_t*>(row)[x] = uint16_t(v);
                else row[x] = uint8_t(v);
            }
        }
    std::string error;
    if (!vyr_imagefile::WriteImageFile(path, image, std::vector<unsigned char>(sRGB_ICC, sRGB_ICC + kSRGBProfileBytes),
                                       error))
        return error.empty() ? "not written" : error;
    return "";
}

std::string NewFolder(const std::string& name) {
    static int made = 0;
    const std::string folder = TempDir() + "/gamut-warning-" + name + "-" + std::to_string(made++);
    mkdir(folder.c_str(), 0755);
    return folder;
}

long long SizeOf(const std::string& path) {
    struct stat s;
    return ::stat(path.c_str(), &s) == 0 ? (long long)s.st_size : -1;
}

struct MarkCase {
    const char* name;
    int bits;
    bool alpha;
    const char* source;   // the source file's ending
    const char* output;   // the conversion's
    const char* warning;  // the warning's: lossless, to compare it sample by sample
    int threads;
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

// 700 x 1000 pixels: 8 bands of 124 rows for 8-bit RGB, 22 of 46 for 16-bit
// RGBA, 11 of 93 for 8-bit RGBA (the conversion's bands are 256 KB).
constexpr int kWidth = 700, kHeight = 1000;

const MarkCase kMarkCases[] = {
    {"Rgb8OneThread", 8, false, ".png", ".png", ".png", 1},
    {"Rgb8", 8, false, ".png", ".png", ".png", 3},
    {"Rgba16", 16, true, ".png", ".png", ".png", 3},
    {"Rgba16OneThread", 16, true, ".png", ".tif", ".png", 1},
    {"Rgba8EightThreads", 8, true, ".png", ".tif", ".tif", 8},
    {"Rgb16Tiffs", 16, false, ".png", ".tif", ".tif", 2},
    // A JPEG's bands are whole MCU rows, a TIFF's its strips: the warning's
    // bands are gathered to its own height.
    {"JpegBesideTiff", 8, false, ".png", ".jpg", ".tif", 3},
    {"JpegBesideTiffOneThread", 8, false, ".png", ".jpg", ".tif", 1},
    // A compressed TIFF source is decoded on the converting threads, several
    // bands at a time.
    {"TiffSource", 8, true, ".tif", ".png", ".png", 4},
};

class GamutWarningConvert : public ::testing::TestWithParam<MarkCase> {};

TEST_P(GamutWarningConvert, MarksWhatPaintGamutWarningMarksOnTheWholeImage) {
    const MarkCase& c = GetParam();
    const std::string folder = NewFolder(c.name);
    const std::string source = folder + "/in" + c.source, output = folder + "/out" + c.output,
                      warning = folder + "/warning" + c.warning;
    ASSERT_EQ(WriteSource(source, kWidth, kHeight, c.bits, c.alpha, Pattern::Scrambled), "");
    std::string text;
    ASSERT_EQ(RunCli("convert " + source + " " + output + " --to " + kSmpteC + " --threads " +
                         std::to_string(c.threads) + " --gamut-warning " + warning,
                     &text),
              0)
        << text;

    VYRImage whole, written;
    vyr_imagefile::ImageFileInfo sourceInfo, warningInfo;
    std::string error;
    ASSERT_TRUE(vyr_imagefile::ReadImageFile(source, whole, sourceInfo, error)) << error;
    ASSERT_TRUE(vyr_imagefile::ReadImageFile(warning, written, warningInfo, error)) << error;
    EXPECT_EQ(warningInfo.iccProfile, std::vector<unsigned char>(sRGB_ICC, sRGB_ICC + kSRGBProfileBytes));
    cmsHPROFILE from = cmsOpenProfileFromMem(sRGB_ICC, kSRGBProfileBytes);
    cmsHPROFILE to = cmsOpenProfileFromFile(kSmpteC, "r");
    ASSERT_TRUE(from && to);
    VYRMemoryImage painted(kWidth, kHeight, whole);
    vyr_cli::GamutWarningCount count;
    ASSERT_TRUE(vyr_cli::PaintGamutWarning(whole, from, to, painted, count, error)) << error;
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    ASSERT_GT(count.outside, 0);
    ASSERT_LT(count.outside, count.pixels);

    ASSERT_EQ(written.GetWidth(), kWidth);
    ASSERT_EQ(written.GetHeight(), kHeight);
    ASSERT_EQ(written.GetNbChannels(), painted.GetNbChannels());
    ASSERT_EQ(written.GetPixelSize(), painted.GetPixelSize());
    const std::size_t rowBytes = std::size_t(kWidth) * (c.bits == 16 ? 2 : 1);
    int differingRows = 0;
    for (int p = 0; p < painted.GetNbChannels(); ++p)
        for (int y = 0; y < kHeight; ++y)
            differingRows += std::memcmp(static_cast<const unsigned char*>(written.GetChannelBufferAddress(p)) +
                                             std::size_t(y) * written.GetRowByteSize(),
                                         static_cast<const unsigned char*>(painted.GetChannelBufferAddress(p)) +
                                             std::size_t(y) * painted.GetRowByteSize(),
                                         rowBytes) != 0;
    EXPECT_EQ(differingRows, 0);
    EXPECT_NE(text.find(warning + ": " + std::to_string(count.outside) + " of " + std::to_string(count.pixels) +
                        " pixels outside SMPTE-C RGB"),
              std::string::npos)
        << text;
}

INSTANTIATE_TEST_SUITE_P(Cases, GamutWarningConvert, ::testing::ValuesIn(kMarkCases),
                         [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    Pattern pattern;
    const char* output;   // the conversion's ending and options
    const char* warning;  // the warning's ending
    // Which output fails: its folder is missing, or, with a file size
    // limit between the two outputs' sizes, the larger one's writing.
    bool warningFails;
    bool missingFolder;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

const FailureCase kFailures[] = {
    {"WarningFolderMissing", Pattern::Scrambled, ".png", ".png", true, true},
    {"OutputFolderMissing", Pattern::Scrambled, ".png", ".png", false, true},
    // A scramble: its JPEG at quality 10 is a fraction of its Deflate TIFF.
    {"WarningWriteFails", Pattern::Scrambled, ".jpg --quality 10", ".tif", true, false},
    // Ramps: their JPEG is a fraction of their uncompressed TIFF.
    {"OutputWriteFails", Pattern::Smooth, ".tif --compress none", ".jpg", false, false},
};

class GamutWarningFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(GamutWarningFailure, LeavesBothTargetsAndNothingBehind) {
    const FailureCase& c = GetParam();
    const std::string folder = NewFolder(c.name), outputs = folder + "/outputs", warnings = folder + "/warnings";
    ASSERT_EQ(mkdir(outputs.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(warnings.c_str(), 0755), 0);
    const std::string source = folder + "/in.png";
    ASSERT_EQ(WriteSource(source, 600, 400, 8, false, c.pattern), "");
    const std::string outputEnding = std::string(c.output).substr(0, 4), outputOptions = std::string(c.output).substr(4);
    const std::string outputName = "out" + outputEnding, warningName = std::string("warning") + c.warning;
    const auto command = [&](const std::string& output, const std::string& warning) {
        return std::string(VYR_CLI_PATH) + " convert " + source + " " + output + outputOptions + " --to " + kSmpteC +
               " --threads 3 --gamut-warning " + warning;
    };
    std::string prefix, text;
    if (!c.missingFolder) {
        // Both written once without a limit, to place one between their sizes.
        ASSERT_EQ(RunCommand(command(folder + "/" + outputName, folder + "/" + warningName), &text), 0) << text;
        const long long outputSize = SizeOf(folder + "/" + outputName), warningSize = SizeOf(folder + "/" + warningName);
        const long long small = c.warningFails ? outputSize : warningSize, large = c.warningFails ? warningSize : outputSize;
        ASSERT_GT(large, 3 * small) << outputSize << " " << warningSize;
        prefix = "ulimit -f " + std::to_string((small + large) / 2 / 1024) + "; trap \"\" XFSZ; exec ";
    }
    const std::string output = (!c.warningFails && c.missingFolder ? folder + "/none" : outputs) + "/" + outputName;
    const std::string warning = (c.warningFails && c.missingFolder ? folder + "/none" : warnings) + "/" + warningName;
    WriteText(outputs + "/" + outputName, "the old output\n");
    WriteText(warnings + "/" + warningName, "the old warning\n");
    EXPECT_NE(RunCommand("bash -c '" + prefix + command(output, warning) + "'", &text), 0) << text;
    EXPECT_NE(text.find(c.warningFails ? warning : output), std::string::npos) << text;
    EXPECT_EQ(text.find("vyrtmp"), std::string::npos) << text;
    EXPECT_EQ(ReadText(outputs + "/" + outputName), "the old output\n");
    EXPECT_EQ(ReadText(warnings + "/" + warningName), "the old warning\n");
    EXPECT_EQ(FolderNames(outputs), (std::set<std::string>{outputName}));
    EXPECT_EQ(FolderNames(warnings), (std::set<std::string>{warningName}));
}

INSTANTIATE_TEST_SUITE_P(Cases, GamutWarningFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
