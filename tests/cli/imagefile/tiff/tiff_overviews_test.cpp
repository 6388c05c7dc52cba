// Reduced-resolution overviews (NewSubfileType 1, the levels of a pyramid
// TIFF that libvips writes, and that tiffcp carries over): a TIFF output
// keeps them as overviews, converted; a format of one image takes the main
// image alone and says that the overviews were left out; info and --page
// count the images, not their overviews.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/imagefile/ImageBands.h"
#include "cli/imagefile/ImageFile.h"
#include "support/CommandOutput.h"
#include "support/TestSupport.h"
#include "support/ToolRuns.h"

using namespace vyr_test;

namespace {

// A PNG of `width` x `height` pixels, colours that tell pixels apart.
std::string GradientPng(const std::string& name, int width, int height, int shift) {
    VYRMemoryImage image(width, height, VYRPixelType(3, PixelSize_16U, PixelFormat_RGB));
    std::vector<uint16_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) rgb.push_back(uint16_t(((x * 5 + y * 3 + c * 70 + shift) % 256) * 257));
    FillRgb16(image, rgb);
    const std::string path = TempDir() + "/" + name + ".png";
    std::string error;
    EXPECT_TRUE(vyr_imagefile::WriteImageFile(path, image, {}, error)) << error;
    return path;
}

// libvips' pyramid of the PNG: tiles of 16, halved down to one tile.
std::string VipsPyramid(const std::string& name, int width, int height, int shift) {
    const std::string png = GradientPng(name, width, height, shift);
    const std::string tif = TempDir() + "/" + name + ".tif";
    std::string output;
    EXPECT_EQ(RunCommand("vips tiffsave " + png + " " + tif + " --pyramid --tile --tile-width 16 --tile-height 16",
                         &output),
              0)
        << output;
    return tif;
}

struct Directory {
    uint32_t width = 0, height = 0, subfileType = 0;
};

// Every directory of `path`, as libtiff reads them.
std::vector<Directory> Directories(const std::string& path) {
    std::vector<Directory> list;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return list;
    do {
        Directory d;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &d.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &d.height);
        TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &d.subfileType);
        list.push_back(d);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return list;
}

// The RGB rows of page `page` of `path`, as the tool reads them.
std::vector<unsigned char> PageRows(const std::string& path, int page) {
    vyr_imagefile::ImageFileInfo info;
    std::string error;
    auto reader = vyr_imagefile::OpenBandReader(path, vyr_imagefile::kMaxImagePixels, page, info, error);
    EXPECT_TRUE(reader) << error;
    if (!reader) return {};
    std::vector<unsigned char> rows(reader->RowBytes() * std::size_t(reader->Height()));
    EXPECT_TRUE(reader->ReadRows(rows.data(), reader->Height(), error)) << error;
    return rows;
}

// The largest difference between two images of 16-bit samples; 65536 when
// they are not of one size.
int MaxDifference16(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    if (a.size() != b.size() || a.empty()) return 65536;
    int most = 0;
    for (std::size_t i = 0; i + 1 < a.size(); i += 2) {
        const int x = a[i] | a[i + 1] << 8, y = b[i] | b[i + 1] << 8;
        most = std::max(most, std::abs(x - y));
    }
    return most;
}

// sRGB into sRGB at 16 bits, within a tenth of an 8-bit code.
constexpr int kSameColour = 26;

TEST(TiffOverviews, APyramidIsOnePageWithOverviews) {
    const std::string tif = VipsPyramid("pyramid-info", 256, 192, 0);
    const std::vector<Directory> in = Directories(tif);
    ASSERT_EQ(in.size(), 5u);
    for (std::size_t i = 0; i < in.size(); ++i) EXPECT_EQ(in[i].subfileType, i == 0 ? 0u : 1u) << i;
    std::string json, text;
    ASSERT_EQ(RunCli("info --json " + tif, &json), 0) << json;
    EXPECT_EQ(JsonMember(json, "pages"), "1") << json;
    EXPECT_EQ(JsonMember(json, "overviews"), "4") << json;
    ASSERT_EQ(RunCli("info " + tif, &text), 0) << text;
    EXPECT_NE(text.find("1 page and 4 overviews"), std::string::npos) << text;
}

// Converted into a TIFF, every overview stays an overview of its size, its
// pixels converted as the main image's (sRGB into sRGB: as they were).
TEST(TiffOverviews, ATiffOutputKeepsThemAsOverviews) {
    const std::string tif = VipsPyramid("pyramid-keep", 256, 192, 0);
    const std::string out = TempDir() + "/pyramid-keep-out.tif";
    std::string output;
    ASSERT_EQ(RunCli("convert " + tif + " " + out + " --to srgb", &output), 0) << output;
    EXPECT_NE(output.find("1 page and 4 overviews"), std::string::npos) << output;
    const std::vector<Directory> in = Directories(tif), written = Directories(out);
    ASSERT_EQ(written.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(written[i].subfileType, in[i].subfileType) << i;
        EXPECT_EQ(written[i].width, in[i].width) << i;
        EXPECT_EQ(written[i].height, in[i].height) << i;
        EXPECT_LE(MaxDifference16(PageRows(out, int(i)), PageRows(tif, int(i))), kSameColour) << i;
    }
}

// Into a PNG or JPEG, the main image alone, with one line that says so.
TEST(TiffOverviews, AFormatOfOneImageTakesTheMainImageAndSaysSo) {
    const std::string tif = VipsPyramid("pyramid-one", 256, 192, 0);
    for (const char* ending : {"png", "jpg"}) {
        const std::string out = TempDir() + "/pyramid-one-out." + ending;
        std::string stdoutText, stderrText;
        ASSERT_EQ(RunCommand(std::string(VYR_CLI_PATH) + " convert " + tif + " " + out + " --to srgb", &stdoutText, &stderrText), 0)
            << stdoutText << stderrText;
        EXPECT_EQ(stderrText, "vyrcolor-cli: " + tif +
                                  ": the 4 reduced-resolution overviews (pyramid levels) are left out: only a TIFF "
                                  "holds them\n");
        vyr_imagefile::ImageFileInfo info;
        std::string error;
        auto reader = vyr_imagefile::OpenBandReader(out, vyr_imagefile::kMaxImagePixels, info, error);
        ASSERT_TRUE(reader) << error;
        EXPECT_EQ(reader->Width(), 256);
        EXPECT_EQ(reader->Height(), 192);
    }
}

// Two pyramids in one file (tiffcp carries NewSubfileType over): --page N
// is the Nth image, an output of one image must be told which.
TEST(TiffOverviews, PagesCountTheImagesNotTheirOverviews) {
    const std::string a = VipsPyramid("pyramid-a", 256, 192, 0), b = VipsPyramid("pyramid-b", 128, 96, 40);
    const std::string both = TempDir() + "/pyramid-both.tif";
    std::string output;
    ASSERT_EQ(RunCommand("tiffcp " + a + " " + b + " " + both, &output), 0) << output;
    const std::vector<Directory> in = Directories(both);
    ASSERT_EQ(in.size(), 9u);
    ASSERT_EQ(in[5].subfileType, 0u);
    const std::string png = TempDir() + "/pyramid-both-2.png";
    ASSERT_EQ(RunCli("convert " + both + " " + png + " --to srgb --page 2", &output), 0) << output;
    EXPECT_NE(output.find("overviews (pyramid levels) are left out with --page"), std::string::npos) << output;
    EXPECT_LE(MaxDifference16(PageRows(png, 0), PageRows(b, 0)), kSameColour);
    EXPECT_EQ(RunCli("convert " + both + " " + png + " --to srgb --page 3", &output), 1) << output;
    EXPECT_NE(output.find("no page 3 (the file has 2 pages and 7 overviews)"), std::string::npos) << output;
    EXPECT_EQ(RunCli("convert " + both + " " + png + " --to srgb", &output), 1) << output;
    EXPECT_NE(output.find("a TIFF of 2 pages and 7 overviews; a PNG or JPEG holds one"), std::string::npos) << output;
}

}  // namespace
