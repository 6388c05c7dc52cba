// Old-style JPEG TIFFs (compression 6) in the layout scanners write them
// (a Kofax storage filter's among them): the strip is a whole JFIF stream
// that JPEGInterchangeFormat points at as well. The JPEG is Pillow's (4:2:0
// YCbCr), the TIFF directory around it is written here byte by byte; the
// tool reads it as libtiff's tiff2rgba decodes it, pixel for pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/imagefile/ImageBands.h"
#include "support/CommandOutput.h"
#include "support/TestSupport.h"
#include "support/ToolRuns.h"

using namespace vyr_test;

namespace {

constexpr uint32_t kWidth = 53, kHeight = 37;  // not multiples of the 16x16 JPEG blocks

void Put16(std::vector<unsigned char>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A little-endian TIFF of one directory whose one strip is `jpeg`, with
// `photometric` and `samples` as the directory declares them.
std::vector<unsigned char> OldJpegTiff(const std::vector<unsigned char>& jpeg, uint16_t photometric = 6,
                                       uint16_t samples = 3) {
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const uint32_t jpegAt = 8;
    const uint32_t directoryAt = jpegAt + uint32_t(jpeg.size()) + (jpeg.size() & 1);
    const std::vector<Entry> entries = {
        {256, 4, 1, kWidth},        {257, 4, 1, kHeight},       {258, 3, 1, 8},         {259, 3, 1, 6},
        {262, 3, 1, photometric},   {273, 4, 1, jpegAt},        {277, 3, 1, samples},   {278, 4, 1, kHeight},
        {279, 4, 1, uint32_t(jpeg.size())}, {284, 3, 1, 1},     {513, 4, 1, jpegAt},
        {514, 4, 1, uint32_t(jpeg.size())}, {530, 3, 2, 2u | 2u << 16},
    };
    std::vector<unsigned char> out = {'I', 'I', 42, 0};
    Put32(out, directoryAt);
    out.insert(out.end(), jpeg.begin(), jpeg.end());
    if (jpeg.size() & 1) out.push_back(0);
    Put16(out, uint16_t(entries.size()));
    for (const Entry& e : entries) {
        Put16(out, e.tag);
        Put16(out, e.type);
        Put32(out, e.count);
        Put32(out, e.value);
    }
    Put32(out, 0);
    return out;
}

std::vector<unsigned char> PillowJpeg(const std::string& dir) {
    std::string output;
    EXPECT_EQ(RunPython("import sys\nfrom PIL import Image\n"
                        "im = Image.new('RGB', (53, 37))\n"
                        "im.putdata([(x * 4, y * 6, (x * y) // 8) for y in range(37) for x in range(53)])\n"
                        "im.save(sys.argv[1], quality=90, subsampling=2)\n",
                        dir + "/old-jpeg.jpg", &output),
              0)
        << output;
    return ReadFile(dir + "/old-jpeg.jpg");
}

// Every row of page 0 of `path`, with the reader's channels.
std::vector<unsigned char> Rows(const std::string& path, int* channels) {
    vyr_imagefile::ImageFileInfo info;
    std::string error;
    auto reader = vyr_imagefile::OpenBandReader(path, vyr_imagefile::kMaxImagePixels, info, error);
    EXPECT_TRUE(reader) << error;
    if (!reader) return {};
    *channels = reader->Channels();
    EXPECT_EQ(reader->Width(), int(kWidth));
    EXPECT_EQ(reader->Height(), int(kHeight));
    EXPECT_EQ(reader->Bits(), 8);
    std::vector<unsigned char> rows(reader->RowBytes() * kHeight);
    EXPECT_TRUE(reader->ReadRows(rows.data(), int(kHeight), error)) << error;
    return rows;
}

TEST(TiffOldJpeg, ReadAsTiff2rgbaDecodesIt) {
    const std::string dir = TempDir();
    const std::vector<unsigned char> jpeg = PillowJpeg(dir);
    ASSERT_FALSE(jpeg.empty());
    const std::vector<unsigned char> tiff = OldJpegTiff(jpeg);
    const std::string path = WriteTempFile("old-jpeg.tif", tiff.data(), tiff.size());
    std::string output;
    ASSERT_EQ(RunCommand("tiff2rgba -n " + path + " " + dir + "/old-jpeg-rgba.tif", &output), 0) << output;
    int channels = 0, peerChannels = 0;
    const std::vector<unsigned char> ours = Rows(path, &channels), peer = Rows(dir + "/old-jpeg-rgba.tif", &peerChannels);
    ASSERT_EQ(channels, 3);
    ASSERT_EQ(peerChannels, 3);
    EXPECT_EQ(ours, peer);
    // The colours are the JPEG's, not a blank raster's: the first row's
    // red runs from 0 to 208, the last column's green from 0 to 216.
    ASSERT_EQ(ours.size(), std::size_t(kWidth) * kHeight * 3);
    EXPECT_NEAR(ours[0], 0, 8);
    EXPECT_NEAR(ours[(kWidth - 1) * 3], 208, 8);
    EXPECT_NEAR(ours[((kHeight - 1) * kWidth + kWidth - 1) * 3 + 1], 216, 8);
    ASSERT_EQ(RunCli("convert " + path + " " + dir + "/old-jpeg.png --to srgb", &output), 0) << output;
}

// A layout the RGBA interface does not take is named as the kind it is.
TEST(TiffOldJpeg, OtherLayoutsAreRefusedByName) {
    const std::vector<unsigned char> jpeg = PillowJpeg(TempDir());
    const std::vector<unsigned char> tiff = OldJpegTiff(jpeg, 1, 1);
    const std::string path = WriteTempFile("old-jpeg-gray.tif", tiff.data(), tiff.size());
    std::string output;
    EXPECT_EQ(RunCli("info " + path, &output), 1) << output;
    EXPECT_NE(output.find("TIFF: an old-style JPEG TIFF (compression 6) of 1 8-bit samples"), std::string::npos)
        << output;
}

}  // namespace
