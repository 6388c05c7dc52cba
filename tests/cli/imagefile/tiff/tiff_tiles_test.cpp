// Tiled TIFFs: a band of whole rows of tiles is decoded tile by tile
// straight into the band (memory: the band and one tile, whatever the
// width); a band that ends inside a row of tiles takes its rows from that
// row kept decoded. Both ways give the pixels written, for contiguous and
// separate planes, 8 and 16 bits, whole and partial tiles, bands of any
// height. A tile, or a row of tiles, declared larger than any image needs
// is refused before it is allocated.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli/imagefile/ImageBands.h"
#include "support/TestSupport.h"

using namespace vyr_test;

namespace {

struct TileCase {
    const char* name;
    int bits;
    bool separate;
    int bandRows;
};
void PrintTo(const TileCase& c, std::ostream* os) { *os << c.name; }

constexpr uint32_t kWidth = 100, kHeight = 70, kTile = 16;

uint16_t SampleAt(uint32_t x, uint32_t y, int c) { return uint16_t((x * 7 + y * 131 + uint32_t(c) * 4099) & 0xFFFF); }

// A kWidth x kHeight RGB image in kTile x kTile tiles, Deflate-compressed;
// the right and bottom tiles are partial.
std::string TiledTiff(const TileCase& c) {
    const std::string path = TempDir() + "/tiles-" + c.name + ".tif";
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return "";
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, c.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, c.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTile);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, kTile);
    const int planes = c.separate ? 3 : 1, perPixel = c.separate ? 1 : 3, bytes = c.bits / 8;
    std::vector<unsigned char> tile(kTile * kTile * std::size_t(perPixel * bytes));
    for (int s = 0; s < planes; ++s)
        for (uint32_t y0 = 0; y0 < kHeight; y0 += kTile)
            for (uint32_t x0 = 0; x0 < kWidth; x0 += kTile) {
                for (uint32_t y = 0; y < kTile; ++y)
                    for (uint32_t x = 0; x < kTile; ++x)
                        for (int k = 0; k < perPixel; ++k) {
                            const uint16_t v = SampleAt(x0 + x, y0 + y, c.separate ? s : k);
                            unsigned char* at = tile.data() + ((y * kTile + x) * std::size_t(perPixel) + std::size_t(k)) * std::size_t(bytes);
                            if (bytes == 1) *at = uint8_t(v);
                            else std::memcpy(at, &v, 2);
                        }
                TIFFWriteTile(tif, tile.data(), x0, y0, 0, uint16_t(s));
            }
    TIFFClose(tif);
    return path;
}

std::vector<unsigned char> ReadAll(const std::string& path, int bandRows, std::string& error) {
    vyr_imagefile::ImageFileInfo info;
    auto reader = vyr_imagefile::OpenBandReader(path, vyr_imagefile::kMaxImagePixels, info, error);
    std::vector<unsigned char> all;
    if (!reader) return all;
    all.resize(reader->RowBytes() * std::size_t(reader->Height()));
    for (int y = 0; y < reader->Height(); y += bandRows) {
        const int rows = std::min(bandRows, reader->Height() - y);
        if (!reader->ReadRows(all.data() + reader->RowBytes() * std::size_t(y), rows, error)) return {};
    }
    return all;
}

class TiffTiles : public ::testing::TestWithParam<TileCase> {};

TEST_P(TiffTiles, BandsOfAnyHeightGiveThePixelsWritten) {
    const TileCase& c = GetParam();
    const std::string path = TiledTiff(c);
    ASSERT_FALSE(path.empty());
    std::string error;
    const std::vector<unsigned char> rows = ReadAll(path, c.bandRows, error);
    ASSERT_EQ(rows.size(), std::size_t(kWidth) * kHeight * 3 * std::size_t(c.bits / 8)) << error;
    const int bytes = c.bits / 8;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            for (int k = 0; k < 3; ++k) {
                const unsigned char* at = rows.data() + ((y * kWidth + x) * 3 + uint32_t(k)) * uint32_t(bytes);
                uint16_t v = bytes == 1 ? *at : 0;
                if (bytes == 2) std::memcpy(&v, at, 2);
                const uint16_t expected = bytes == 1 ? uint8_t(SampleAt(x, y, k)) : SampleAt(x, y, k);
                if (v != expected) {
                    ADD_FAILURE() << "at " << x << "," << y << " sample " << k << ": " << v << " not " << expected;
                    return;
                }
            }
}

INSTANTIATE_TEST_SUITE_P(Layouts, TiffTiles,
                         ::testing::Values(TileCase{"contig8_band1", 8, false, 1}, TileCase{"contig8_band7", 8, false, 7},
                                           TileCase{"contig8_band16", 8, false, 16},
                                           TileCase{"contig16_band32", 16, false, 32},
                                           TileCase{"separate8_band5", 8, true, 5},
                                           TileCase{"separate8_band48", 8, true, 48},
                                           TileCase{"separate16_band70", 16, true, 70}),
                         [](const ::testing::TestParamInfo<TileCase>& info) { return std::string(info.param.name); });

// A tile of 65536 x 65536 RGB16 pixels (24 GB) is refused at the header,
// before any of it is allocated.
TEST(TiffTilesLimits, AHugeDeclaredTileIsRefusedBeforeAllocation) {
    const std::string path = TempDir() + "/huge-tile.tif";
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 65536u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 16u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 65536u);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 65536u);
    std::vector<unsigned char> small(16);
    TIFFWriteRawTile(tif, 0, small.data(), tmsize_t(small.size()));
    TIFFClose(tif);
    vyr_imagefile::ImageFileInfo info;
    std::string error;
    EXPECT_FALSE(vyr_imagefile::OpenBandReader(path, vyr_imagefile::kMaxImagePixels, info, error));
    EXPECT_NE(error.find("tiles of 65536x65536 pixels, more than 64 MB a tile"), std::string::npos) << error;
}

}  // namespace
