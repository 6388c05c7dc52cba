// compare, run as a person would: its figures against ΔE computed directly
// with Little CMS on the same files, its messages and its exit status.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/imagefile/ImageFile.h"
#include "host/icc/BuiltinProfiles.h"
#include "support/TestSupport.h"
#include "support/ToolRuns.h"
#include "host/image/VYRImage.h"

#ifdef VYR_CLI_PATH

using namespace vyr_test;

namespace {

// A 16-bit sRGB TIFF of 96x40 pixels over the whole cube, saturated corners
// included.
std::string SrgbTiff(const std::string& name, bool embed = true) {
    // The callers rely on this size: it appears in the expected size message, and 3840 pixels set
    // the percentile ranks.
    const int w = 96, h = 40;
    VYRMemoryImage image(w, h, VYRPixelType(3, PixelSize_16U, PixelFormat_RGB));
    std::vector<uint16_t> rgb;
    // Samples go row by row, three a pixel, and wrap at 65536: at x=1, y=0 the first is 4099 * 3 =
    // 12297 and the second (4099 + 17711) * 4 = 87240, kept as 21704.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int p = 0; p < 3; ++p) rgb.push_back(uint16_t((x * 4099 + y * 28657 + p * 17711) * (p + 3) % 65536));
    // The formula gives 0, 5308, 46038 at 0,0; pure red is put there so that one fully saturated
    // corner is certain to be present.
    rgb[0] = 65535, rgb[1] = 0, rgb[2] = 0;
    FillRgb16(image, rgb);
    const std::string path = TempDir() + "/" + name;
    std::string error;
    // EXPECT rather than ASSERT, since a GoogleTest ASSERT needs a function returning void.
    // Without `embed` the profile is empty and the file is written untagged.
    EXPECT_TRUE(vyr_imagefile::WriteImageFile(path, image,
                                  embed ? std::vector<unsigned char>(sRGB_ICC, sRGB_ICC + kSRGBProfileBytes)
                                        : std::vector<unsigned char>(),
                                  error))
        << error;
    return path;
}

// Looks for two spaces, the name and one space, then reads the number after them; atof skips any
// further padding. A missing name gives -1, which no ΔE or percentage can equal, so the caller's
// check fails.
double Figure(const std::string& output, const std::string& name) {
    const std::size_t at = output.find("  " + name + " ");
    return at == std::string::npos ? -1 : std::atof(output.c_str() + at + name.size() + 3);
}

struct Direct {
    // Row by row, so pixel x,y is at y * width + x until a caller sorts a copy.
    std::vector<double> delta;
    double mean = 0, max = 0;
    int maxX = 0, maxY = 0;
};

// ΔE between two files, computed here pixel by pixel with Little CMS from
// the profiles the files embed.
Direct DirectDelta(const std::string& a, const std::string& b, bool de2000) {
    Direct d;
    VYRImage images[2];
    vyr_imagefile::ImageFileInfo infos[2];
    std::string error;
    EXPECT_TRUE(vyr_imagefile::ReadImageFile(a, images[0], infos[0], error)) << error;
    EXPECT_TRUE(vyr_imagefile::ReadImageFile(b, images[1], infos[1], error)) << error;
    // Both files are taken to this one Lab space, which makes their pixels comparable although
    // their embedded profiles may differ.
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t[2];
    for (int i = 0; i < 2; ++i) {
        cmsHPROFILE p = cmsOpenProfileFromMem(infos[i].iccProfile.data(), cmsUInt32Number(infos[i].iccProfile.size()));
        EXPECT_NE(p, nullptr);
        // NOOPTIMIZE keeps Little CMS from replacing the exact pipeline with a resampled table,
        // whose interpolation error would blur the reference.
        t[i] = cmsCreateTransform(p, TYPE_RGB_16, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
        // A transform stays usable after its profiles are closed, so they can go at once.
        cmsCloseProfile(p);
    }
    cmsCloseProfile(lab);
    // The first image sets the range for both, so the second must be at least as large; the caller
    // passes two conversions of one source.
    const int w = images[0].GetWidth(), h = images[0].GetHeight();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            cmsCIELab l[2];
            for (int i = 0; i < 2; ++i) {
                const uint16_t in[3] = {Sample16(images[i], 0, x, y), Sample16(images[i], 1, x, y),
                                        Sample16(images[i], 2, x, y)};
                cmsDoTransform(t[i], in, &l[i], 1);
            }
            // The three ones are the lightness, chroma and hue weights of CIEDE2000; the other
            // branch is the plain Euclidean distance in Lab.
            const double e = de2000 ? cmsCIE2000DeltaE(&l[0], &l[1], 1, 1, 1) : cmsDeltaE(&l[0], &l[1]);
            d.delta.push_back(e);
            d.mean += e;
            // The strict comparison keeps the first pixel in row order when several share the
            // maximum, and the test looks for that position in the tool's output.
            if (e > d.max) d.max = e, d.maxX = x, d.maxY = y;
        }
    d.mean /= double(d.delta.size());
    cmsDeleteTransform(t[0]);
    cmsDeleteTransform(t[1]);
    return d;
}

double NearestRank(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::size_t(std::ceil(p * double(v.size()))) - 1];
}

TEST(Compare, AnImageWithItselfIsZero) {
    const std::string a = SrgbTiff("same.tif");
    std::string output;
    // A limit of 0 still passes here, because the gate trips only on a figure above the limit, not
    // equal to it.
    ASSERT_EQ(RunCli("compare " + a + " " + a + " --fail-above 0", &output), 0) << output;
    for (const char* name : {"mean", "median", "p95", "p99", "max"}) EXPECT_EQ(Figure(output, name), 0.0) << name;
    EXPECT_NE(output.find("above 1: 0.0000%"), std::string::npos) << output;
}

// The parameter is the metric's name exactly as given to --metric; it also picks the formula for
// the direct computation.
class AgainstTificc : public ::testing::TestWithParam<const char*> {};

// Our 16-bit conversion (Little CMS resampled into a table) against tificc's
// exact one of the same file: the figures equal ΔE computed directly.
TEST_P(AgainstTificc, FiguresEqualADirectComputation) {
    const bool de2000 = std::string(GetParam()) == "de2000";
    const std::string in = SrgbTiff("source.tif");
    const std::string ours = TempDir() + "/ours.tif", theirs = TempDir() + "/tificc.tif";
    std::string output;
    ASSERT_EQ(RunCli("convert " + in + " " + ours + " --to " + kColordAdobeRGB, &output), 0) << output;
    // -c0 turns off tificc's precalculated table, and -e embeds the output profile, which
    // DirectDelta needs to open the file.
    ASSERT_EQ(RunCommand("tificc -w16 -c0 -e -o" + std::string(kColordAdobeRGB) + " " + in + " " + theirs, &output), 0)
        << output;
    const std::string map = TempDir() + "/map.png";
    ASSERT_EQ(RunCli("compare " + ours + " " + theirs + " --metric " + GetParam() + " --map " + map, &output), 0)
        << output;
    const Direct d = DirectDelta(ours, theirs, de2000);
    // Two identical results would make every figure 0 and let the comparisons below pass without
    // proving anything.
    ASSERT_GT(d.max, 0.0) << "the two conversions should differ somewhere";
    EXPECT_NEAR(Figure(output, "mean"), d.mean, 1e-4) << output;
    EXPECT_NEAR(Figure(output, "max"), d.max, 1e-4) << output;
    EXPECT_NEAR(Figure(output, "median"), NearestRank(d.delta, 0.5), 1e-4) << output;
    EXPECT_NEAR(Figure(output, "p95"), NearestRank(d.delta, 0.95), 1e-4) << output;
    EXPECT_NEAR(Figure(output, "p99"), NearestRank(d.delta, 0.99), 1e-4) << output;
    char where[64];
    std::snprintf(where, sizeof where, "at %d,%d", d.maxX, d.maxY);
    EXPECT_NE(output.find(where), std::string::npos) << output << " expected " << where;
    // One pixel of 3840 is about 0.026 percent, far more than the 1e-3 tolerance, so a single
    // miscounted pixel fails the test.
    const double above1 = 100.0 * std::count_if(d.delta.begin(), d.delta.end(), [](double e) { return e > 1; }) /
                          double(d.delta.size());
    EXPECT_NEAR(Figure(output, "above 1:"), above1, 1e-3) << output;

    // The gate: above the 99th percentile passes, below it fails.
    const double p99 = Figure(output, "p99");
    // The limit is built from the tool's own printed figure; the 0.01 margin outweighs its
    // rounding.
    EXPECT_EQ(RunCli("compare " + ours + " " + theirs + " --metric " + GetParam() + " --fail-above " +
                         std::to_string(p99 + 0.01), &output), 0) << output;
    // Clamped so that a percentile under 0.01 does not produce a negative limit.
    EXPECT_EQ(RunCli("compare " + ours + " " + theirs + " --metric " + GetParam() + " --fail-above " +
                         std::to_string(std::max(0.0, p99 - 0.01)), &output), 1) << output;
    EXPECT_NE(output.find("99th percentile"), std::string::npos) << output;

    std::string check;
    // Image.open reads little more than the header; load() makes Pillow decode all the pixels, so
    // a damaged map fails here.
    ASSERT_EQ(RunPython("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]); im.load(); print(im.size)\n",
                        map, &check), 0) << check;
}

INSTANTIATE_TEST_SUITE_P(Metrics, AgainstTificc, ::testing::Values("de2000", "de76"));

TEST(Compare, FailuresAreClear) {
    const std::string a = SrgbTiff("a.tif");
    std::string output;
    // Another size.
    VYRMemoryImage small(8, 8, VYRPixelType(3, PixelSize_16U, PixelFormat_RGB));
    FillRgb16(small, std::vector<uint16_t>(8 * 8 * 3, 1000));
    std::string error;
    const std::string b = TempDir() + "/small.png";
    ASSERT_TRUE(vyr_imagefile::WriteImageFile(b, small, std::vector<unsigned char>(sRGB_ICC, sRGB_ICC + kSRGBProfileBytes), error));
    EXPECT_EQ(RunCli("compare " + a + " " + b, &output), 1);
    EXPECT_NE(output.find("96x40 and 8x8"), std::string::npos) << output;
    // No profile: sRGB, as in convert, and said so; --from names another.
    const std::string bare = SrgbTiff("bare.tif", false);
    // Both files hold the same pixels and differ only in the embedded profile, so a correct sRGB
    // assumption gives exactly 0.
    EXPECT_EQ(RunCli("compare " + a + " " + bare + " --fail-above 0", &output), 0) << output;
    EXPECT_NE(output.find(bare + ": source \"sRGB built-in (IEC 61966-2.1)\" (untagged: assumed sRGB)"),
              std::string::npos)
        << output;
    EXPECT_EQ(Figure(output, "max"), 0.0) << output;
    // The same numbers read as Adobe RGB are other colours, so the gate trips. Exit 1 also shows
    // that --from leaves the tagged file alone: applied to both, it would give 0 again.
    EXPECT_EQ(RunCli("compare " + a + " " + bare + " --from adobergb --fail-above 0", &output), 1) << output;
    EXPECT_NE(output.find(bare + ": source \"Adobe RGB (1998) built-in\" (--from)"), std::string::npos) << output;
    // Words the command does not take.
    EXPECT_EQ(RunCli("compare " + a, &output), 2);
    EXPECT_EQ(RunCli("compare " + a + " " + a + " --metric de94", &output), 2);
    EXPECT_NE(output.find("--metric"), std::string::npos) << output;
    EXPECT_EQ(RunCli("compare " + a + " " + a + " --fail-above much", &output), 2);
    // The words are well formed and only the file is absent, hence 1 and not 2.
    EXPECT_EQ(RunCli("compare " + a + " /nonexistent.tif", &output), 1);
    EXPECT_NE(output.find("/nonexistent.tif"), std::string::npos) << output;
}

}  // namespace

#endif
