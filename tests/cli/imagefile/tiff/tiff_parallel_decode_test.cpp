// Compressed TIFF pages decoded band by band on several threads at once
// (ReadBand in order, DecodeBand on four threads, bands taken from the last
// to the first) give the very rows that the reading in order gives, and the
// samples written: for LZW, Deflate, Zstandard and PackBits, with and
// without the horizontal predictor, 8 and 16 bits, either byte order,
// contiguous and separate planes, strips and tiles shorter and taller than
// the bands, sizes that fit neither, and samples that are widened (4-bit
// gray). A corrupt strip fails the band that holds it, naming the strip.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cli/imagefile/ImageBands.h"
#include "support/TestSupport.h"
#include "support/TiffSamples.h"

using namespace vyr_test;

namespace {

struct DecodeCase {
    const char* name;
    uint16_t compression;
    int predictor;  // 1 none, 2 horizontal
    int bits;       // 4 (gray, widened to 8), 8 or 16
    bool tiled, separate, bigEndian;
    uint32_t groupRows;  // rows per strip, or the tiles' side
    uint32_t width, height;
    int bandRows;
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

int Channels(const DecodeCase& c) { return c.bits == 4 ? 1 : 3; }

uint16_t SampleAt(const DecodeCase& c, uint32_t x, uint32_t y, int k) {
    const uint32_t v = (x * 7 + y * 131 + uint32_t(k) * 4099 + (x * y) % 17) & 0xFFFF;
    return uint16_t(c.bits == 4 ? v & 0xF : c.bits == 8 ? v & 0xFF : v);
}

std::string WriteCase(const DecodeCase& c) {
    const std::string path = TempDir() + "/parallel-" + c.name + ".tif";
    TIFF* tif = TIFFOpen(path.c_str(), c.bigEndian ? "wb" : "wl");
    if (!tif) return "";
    const int channels = Channels(c);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, c.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, c.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, c.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, c.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
    if (c.predictor != 1) TIFFSetField(tif, TIFFTAG_PREDICTOR, c.predictor);
    const int planes = c.separate ? channels : 1, perPixel = c.separate ? 1 : channels;
    // One sample at (x, y) of plane s into `out` as the file lays it.
    auto put = [&](unsigned char* line, uint32_t x, int k, uint16_t v) {
        if (c.bits == 4) {
            line[x / 2] = uint8_t(line[x / 2] | (x % 2 ? v : v << 4));
        } else if (c.bits == 8) {
            line[x * uint32_t(perPixel) + uint32_t(k)] = uint8_t(v);
        } else {
            std::memcpy(line + (x * uint32_t(perPixel) + uint32_t(k)) * 2, &v, 2);
        }
    };
    bool ok = true;
    if (!c.tiled) {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, c.groupRows);
        std::vector<unsigned char> line(std::size_t(TIFFScanlineSize(tif)));
        for (int s = 0; s < planes; ++s)
            for (uint32_t y = 0; y < c.height; ++y) {
                std::fill(line.begin(), line.end(), 0);
                for (uint32_t x = 0; x < c.width; ++x)
                    for (int k = 0; k < perPixel; ++k) put(line.data(), x, k, SampleAt(c, x, y, c.separate ? s : k));
                ok = ok && TIFFWriteScanline(tif, line.data(), y, uint16_t(s)) == 1;
            }
    } else {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, c.groupRows);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, c.groupRows);
        const std::size_t lineBytes = std::size_t(c.groupRows) * std::size_t(perPixel * c.bits / 8);
        std::vector<unsigned char> tile(lineBytes * c.groupRows);
        for (int s = 0; s < planes; ++s)
            for (uint32_t y0 = 0; y0 < c.height; y0 += c.groupRows)
                for (uint32_t x0 = 0; x0 < c.width; x0 += c.groupRows) {
                    std::fill(tile.begin(), tile.end(), 0);
                    for (uint32_t y = 0; y < c.groupRows; ++y)
                        for (uint32_t x = 0; x < c.groupRows; ++x)
                            for (int k = 0; k < perPixel; ++k)
                                put(tile.data() + lineBytes * y, x, k, SampleAt(c, x0 + x, y0 + y, c.separate ? s : k));
                    ok = ok && TIFFWriteTile(tif, tile.data(), x0, y0, 0, uint16_t(s)) > 0;
                }
    }
    TIFFClose(tif);
    return ok ? path : "";
}

std::unique_ptr<vyr_imagefile::BandReader> Open(const std::string& path, std::string& error) {
    vyr_imagefile::ImageFileInfo info;
    return vyr_imagefile::OpenBandReader(path, vyr_imagefile::kMaxImagePixels, info, error);
}

// Every row, read in order a band at a time.
std::vector<unsigned char> ReadInOrder(const std::string& path, int bandRows, std::string& error) {
    auto reader = Open(path, error);
    if (!reader) return {};
    std::vector<unsigned char> all(reader->RowBytes() * std::size_t(reader->Height()));
    for (int y = 0; y < reader->Height(); y += bandRows)
        if (!reader->ReadRows(all.data() + reader->RowBytes() * std::size_t(y), std::min(bandRows, reader->Height() - y),
                              error))
            return {};
    return all;
}

// Every band fetched in order, then decoded on `threads` threads at once,
// the last band first; the errors of the bands that failed.
std::vector<unsigned char> DecodeOnThreads(const std::string& path, int bandRows, int threads,
                                           std::vector<std::string>& errors) {
    std::string error;
    auto reader = Open(path, error);
    if (!reader) {
        errors.push_back(error);
        return {};
    }
    std::vector<vyr_imagefile::Band> bands;
    for (int y = 0; y < reader->Height(); y += bandRows) {
        bands.emplace_back();
        bands.back().firstRow = y;
        bands.back().rows = std::min(bandRows, reader->Height() - y);
        if (!reader->ReadBand(bands.back(), error)) {
            errors.push_back(error);
            return {};
        }
    }
    std::atomic<int> next{int(bands.size()) - 1};
    std::vector<std::string> failed(bands.size());
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i; (i = next--) >= 0;)
                if (!reader->DecodeBand(bands[std::size_t(i)], failed[std::size_t(i)]) && failed[std::size_t(i)].empty())
                    failed[std::size_t(i)] = "failed without a message";
        });
    for (std::thread& t : pool) t.join();
    std::vector<unsigned char> all;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (!failed[i].empty()) errors.push_back(failed[i]);
        all.insert(all.end(), bands[i].input.begin(), bands[i].input.end());
    }
    return all;
}

class TiffParallelDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TiffParallelDecode, GivesTheRowsReadInOrderAndTheSamplesWritten) {
    const DecodeCase& c = GetParam();
    const std::string path = WriteCase(c);
    ASSERT_FALSE(path.empty());
    std::string error;
    const std::vector<unsigned char> inOrder = ReadInOrder(path, c.bandRows, error);
    ASSERT_FALSE(inOrder.empty()) << error;
    std::vector<std::string> errors;
    const std::vector<unsigned char> parallel = DecodeOnThreads(path, c.bandRows, 4, errors);
    ASSERT_TRUE(errors.empty()) << errors.front();
    ASSERT_TRUE(parallel == inOrder);
    // And on the thread that fetches, one band after another.
    ASSERT_TRUE(DecodeOnThreads(path, c.bandRows, 1, errors) == inOrder);
    const int channels = Channels(c), bytes = c.bits == 16 ? 2 : 1;
    for (uint32_t y = 0; y < c.height; ++y)
        for (uint32_t x = 0; x < c.width; ++x)
            for (int k = 0; k < channels; ++k) {
                const unsigned char* at = inOrder.data() + ((y * c.width + x) * uint32_t(channels) + uint32_t(k)) * uint32_t(bytes);
                uint16_t v = *at;
                if (bytes == 2) std::memcpy(&v, at, 2);
                const uint16_t written = SampleAt(c, x, y, k);
                const uint16_t expected = c.bits == 4 ? uint16_t(written * 17) : written;
                if (v != expected) {
                    ADD_FAILURE() << "at " << x << "," << y << " sample " << k << ": " << v << " not " << expected;
                    return;
                }
            }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TiffParallelDecode,
    ::testing::Values(
        DecodeCase{"lzw8_strips1", COMPRESSION_LZW, 1, 8, false, false, false, 1, 61, 53, 7},
        DecodeCase{"lzw8_pred_strips5", COMPRESSION_LZW, 2, 8, false, false, false, 5, 97, 131, 16},
        DecodeCase{"deflate8_pred_tall_strips", COMPRESSION_ADOBE_DEFLATE, 2, 8, false, false, false, 40, 97, 131, 6},
        DecodeCase{"deflate16_pred_strips", COMPRESSION_ADOBE_DEFLATE, 2, 16, false, false, false, 9, 83, 100, 20},
        DecodeCase{"deflate16_pred_bigendian", COMPRESSION_ADOBE_DEFLATE, 2, 16, false, false, true, 7, 83, 100, 10},
        DecodeCase{"zstd16_strips", COMPRESSION_ZSTD, 1, 16, false, false, false, 16, 50, 99, 16},
        DecodeCase{"zstd8_pred_separate", COMPRESSION_ZSTD, 2, 8, false, true, false, 11, 77, 90, 8},
        DecodeCase{"packbits8_strips", COMPRESSION_PACKBITS, 1, 8, false, false, false, 3, 101, 67, 9},
        DecodeCase{"packbits16_separate_bigendian", COMPRESSION_PACKBITS, 1, 16, false, true, true, 13, 45, 70, 4},
        DecodeCase{"lzw4_gray_widened", COMPRESSION_LZW, 1, 4, false, false, false, 6, 99, 77, 10},
        DecodeCase{"deflate8_pred_tiles", COMPRESSION_ADOBE_DEFLATE, 2, 8, true, false, false, 16, 100, 70, 7},
        DecodeCase{"lzw16_pred_tiles_bigendian", COMPRESSION_LZW, 2, 16, true, false, true, 32, 70, 100, 64},
        DecodeCase{"zstd16_separate_tiles", COMPRESSION_ZSTD, 1, 16, true, true, false, 16, 61, 83, 5},
        DecodeCase{"packbits8_separate_tiles", COMPRESSION_PACKBITS, 1, 8, true, true, false, 16, 40, 47, 33}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// Strip 5 of a Deflate TIFF overwritten with bytes that do not inflate: the
// band that holds it fails with a message naming the strip and its rows,
// on the threads and in order; the bands without it decode.
TEST(TiffParallelDecodeFailures, ACorruptStripFailsItsBandNamingIt) {
    const DecodeCase c{"corrupt", COMPRESSION_ADOBE_DEFLATE, 2, 8, false, false, false, 4, 64, 40, 8};
    const std::string path = WriteCase(c);
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(SpoilTiffStrip(path, 5, 0, 0xA5));
    for (int threads : {1, 4}) {
        std::vector<std::string> errors;
        DecodeOnThreads(path, c.bandRows, threads, errors);
        ASSERT_EQ(errors.size(), 1u) << threads << " threads";
        EXPECT_NE(errors[0].find("TIFF: corrupt or truncated image data (strip 5, rows 20 to 23)"), std::string::npos)
            << errors[0];
    }
}

}  // namespace
