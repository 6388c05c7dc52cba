// vyrcolor-cli's --threads and the codecs that encode and decode whole
// images on threads of their own (libjxl, libwebp, x265, aom, libheif): a
// file written on eight threads decodes to the pixels of the one written on
// one (the same bytes, but for aom's lossy AVIF, which is as close to the
// source), and files made by the reference encoders read the same on eight
// threads as on one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/commands/convert/FixtureFolder.h"
#include "cli/commands/convert/ToolProcess.h"
#include "cli/imagefile/ImageFile.h"
#include "host/image/VYRImage.h"
#include "support/CommandOutput.h"
#include "support/TestSupport.h"

#ifdef VYR_CLI_PATH

using namespace vyr_test;

namespace {

std::string Fixtures() { return TempDir() + "/codec-threads"; }
std::string Fixture(const std::string& name) { return Fixtures() + "/" + name; }

// Converts `from` into `to` on `threads` threads; its output when it fails.
std::string Convert(const std::string& from, const std::string& to, const char* threads,
                    const std::vector<std::string>& options = {}) {
    ToolRun run;
    run.arguments = {"convert", from, to, "--threads", threads};
    run.arguments.insert(run.arguments.end(), options.begin(), options.end());
    const ToolResult r = RunTool(run);
    return r.exitCode == 0 ? std::string() : "exit " + std::to_string(r.exitCode) + ": " + r.output;
}

class CodecThreadsConvert : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!MakeFolderOnce(Fixtures())) return;
        const std::string d = Fixtures() + "/";
        ASSERT_TRUE(RunFixtureScript("photo_fixtures.py", Fixtures()));
        ASSERT_TRUE(Succeeds("cjxl -d 1 " + d + "photo.png " + d + "cjxl-lossy.jxl"));
        ASSERT_TRUE(Succeeds("cjxl -d 0 " + d + "photo16.png " + d + "cjxl-lossless-16.jxl"));
        ASSERT_TRUE(Succeeds("cwebp -quiet -q 80 " + d + "photo-rgba.png -o " + d + "cwebp-lossy-rgba.webp"));
        ASSERT_TRUE(Succeeds("cwebp -quiet -lossless " + d + "photo.png -o " + d + "cwebp-lossless.webp"));
        ASSERT_TRUE(Succeeds("heif-enc -q 90 " + d + "photo.png -o " + d + "heifenc.heic"));
        ASSERT_TRUE(Succeeds("avifenc -s 9 -d 10 " + d + "photo16.png " + d + "avifenc-10.avif"));
        // What a lossless file decodes to: the sources as the tool converts
        // them to sRGB (16-bit samples move by a few units on the way).
        for (const char* source : {"photo.png", "photo-rgba.png", "photo16.png"})
            ASSERT_EQ(Convert(d + source, d + "srgb-" + source, "1"), "");
    }
};

struct Pixels {
    int bits = 0;
    std::vector<std::vector<unsigned char>> planes;
};

Pixels Read(const std::string& path) {
    Pixels pixels;
    VYRImage image;
    vyr_imagefile::ImageFileInfo info;
    std::string error;
    EXPECT_TRUE(vyr_imagefile::ReadImageFile(path, image, info, error)) << path << ": " << error;
    pixels.bits = image.GetChannelBitCount();
    for (int p = 0; p < image.GetNbChannels() && image.GetChannelBufferAddress(0); ++p) {
        const auto* first = static_cast<const unsigned char*>(image.GetChannelBufferAddress(p));
        pixels.planes.emplace_back(first, first + std::size_t(image.GetRowByteSize()) * image.GetHeight());
    }
    return pixels;
}

// The worst and the mean difference of two images' samples, in their own
// units (8 or 16 bits).
struct Difference {
    int worst = 0;
    double mean = 0;
};

Difference Compare(const Pixels& a, const Pixels& b) {
    Difference d;
    EXPECT_EQ(a.bits, b.bits);
    EXPECT_EQ(a.planes.size(), b.planes.size());
    if (a.bits != b.bits || a.planes.size() != b.planes.size() || a.planes.empty()) return {1 << 20, 1e9};
    const std::size_t step = std::size_t(a.bits / 8);
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t p = 0; p < a.planes.size(); ++p) {
        EXPECT_EQ(a.planes[p].size(), b.planes[p].size());
        for (std::size_t i = 0; i + step <= a.planes[p].size() && i + step <= b.planes[p].size(); i += step) {
            const int x = step == 1 ? a.planes[p][i] : a.planes[p][i] | (a.planes[p][i + 1] << 8);
            const int y = step == 1 ? b.planes[p][i] : b.planes[p][i] | (b.planes[p][i + 1] << 8);
            d.worst = std::max(d.worst, std::abs(x - y));
            sum += std::abs(x - y);
            ++count;
        }
    }
    d.mean = count ? sum / double(count) : 0;
    return d;
}

TEST_F(CodecThreadsConvert, EightThreadsWriteWhatOneWrites) {
    struct Case {
        const char* source;
        const char* out;
        std::vector<std::string> options;
        bool sameBytes;  // else: lossy, as close to the source as on one thread
        bool lossless;   // the decoded pixels are the source's
    } cases[] = {
        {"photo.png", "lossy.jxl", {"--quality", "90"}, true, false},
        {"photo-rgba.png", "lossless-rgba.jxl", {"--lossless"}, true, true},
        {"photo16.png", "lossless-16.jxl", {"--lossless"}, true, true},
        {"photo.png", "lossy.webp", {"--quality", "80"}, true, false},
        {"photo-rgba.png", "lossless-rgba.webp", {"--lossless"}, true, true},
        {"photo-rgba.png", "lossy-rgba.heic", {"--quality", "90"}, true, false},
        {"photo16.png", "lossy-10.heic", {"--quality", "90"}, true, false},
        {"photo-rgba.png", "lossless-rgba.avif", {"--lossless"}, false, true},
        // aom's threads code the blocks of a lossy AV1 image a little
        // differently from one thread.
        {"photo16.png", "lossy-10.avif", {"--quality", "90"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const std::string one = Fixture(std::string("1-") + c.out), eight = Fixture(std::string("8-") + c.out);
        ASSERT_EQ(Convert(Fixture(c.source), one, "1", c.options), "");
        ASSERT_EQ(Convert(Fixture(c.source), eight, "8", c.options), "");
        if (c.sameBytes) {
            EXPECT_TRUE(ReadFile(one) == ReadFile(eight));
        }
        const Pixels source = Read(Fixture(std::string("srgb-") + c.source)), fromOne = Read(one), fromEight = Read(eight);
        if (c.lossless) {
            EXPECT_EQ(Compare(fromEight, source).worst, 0);
            EXPECT_EQ(Compare(fromOne, source).worst, 0);
        } else if (c.sameBytes) {
            EXPECT_EQ(Compare(fromEight, fromOne).worst, 0);
        } else {
            // As far from the source as one thread's, within a tenth.
            const Difference lossOne = Compare(fromOne, source), lossEight = Compare(fromEight, source);
            EXPECT_GT(lossOne.mean, 0);
            EXPECT_LE(lossEight.mean, lossOne.mean * 1.1);
            EXPECT_LE(lossEight.worst, lossOne.worst + lossOne.worst / 4);
        }
    }
}

// --threads at its most, more than aom takes.
TEST_F(CodecThreadsConvert, TheMostThreadsStillWriteAndRead) {
    for (const char* out : {"most.jxl", "most.webp", "most.heic", "most.avif"}) {
        SCOPED_TRACE(out);
        ASSERT_EQ(Convert(Fixture("photo.png"), Fixture(out), "256", {"--quality", "90"}), "");
        ASSERT_EQ(Convert(Fixture(out), Fixture(std::string(out) + ".png"), "256"), "");
        const Pixels read = Read(Fixture(std::string(out) + ".png"));
        EXPECT_EQ(Compare(read, Read(Fixture(out))).worst, 0);
        // Quality 90 over grain of about 13 units: a few units off on
        // average, where a broken file is tens off.
        EXPECT_LE(Compare(read, Read(Fixture("srgb-photo.png"))).mean, 8.0);
    }
}

TEST_F(CodecThreadsConvert, EightThreadsReadWhatOneReads) {
    const char* const files[] = {"cjxl-lossy.jxl",  "cjxl-lossless-16.jxl", "cwebp-lossy-rgba.webp",
                                 "cwebp-lossless.webp", "heifenc.heic",   "avifenc-10.avif"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const std::string one = Fixture(std::string(file) + "-1.png"), eight = Fixture(std::string(file) + "-8.png");
        ASSERT_EQ(Convert(Fixture(file), one, "1"), "");
        ASSERT_EQ(Convert(Fixture(file), eight, "8"), "");
        EXPECT_EQ(Compare(Read(eight), Read(one)).worst, 0);
    }
    // Lossless, on eight threads: the source, as converted from the PNG.
    EXPECT_EQ(Compare(Read(Fixture("cjxl-lossless-16.jxl-8.png")), Read(Fixture("srgb-photo16.png"))).worst, 0);
    EXPECT_EQ(Compare(Read(Fixture("cwebp-lossless.webp-8.png")), Read(Fixture("srgb-photo.png"))).worst, 0);
}

}  // namespace

#endif
