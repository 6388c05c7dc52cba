// vyrcolor-cli convert on compressed TIFFs made by libtiff's tiffcp (LZW,
// Deflate with the horizontal predictor, Zstandard, PackBits; strips
// shorter and taller than the tool's bands, tiles, separate planes; 8 and
// 16 bits, odd sizes): on one thread and on six, the pixels written are
// those of the same image uncompressed. A strip that does not decode stops
// the conversion with a message naming it, and leaves no output behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands/convert/ToolProcess.h"
#include "cli/imagefile/ImageBands.h"
#include "support/TestSupport.h"
#include "support/TiffSamples.h"

#ifdef VYR_CLI_PATH

using namespace vyr_test;

namespace {

constexpr uint32_t kWidth = 1203, kHeight = 457;  // bands of a few dozen rows at 8 and 16 bits

std::string Folder() { return TempDir() + "/compressed-tiff"; }

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// An uncompressed RGB TIFF of one strip, gradients with a fine texture.
bool WriteSource(const std::string& path, int bits) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
    std::vector<uint16_t> row(kWidth * 3);
    bool ok = true;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x)
            for (uint32_t k = 0; k < 3; ++k) {
                const uint32_t v = (x * 54 + y * 143 + k * 9000 + (x * y) % 29 * 37) & 0xFFFF;
                row[x * 3 + k] = uint16_t(bits == 8 ? v >> 8 : v);
            }
        std::vector<unsigned char> bytes(row.size() * std::size_t(bits / 8));
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (bits == 8) bytes[i] = uint8_t(row[i]);
            else std::memcpy(&bytes[i * 2], &row[i], 2);
        }
        ok = ok && TIFFWriteScanline(tif, bytes.data(), y, 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

// Every row of an image as the tool's reader hands it out.
std::vector<unsigned char> RowsOf(const std::string& path) {
    vyr_imagefile::ImageFileInfo info;
    std::string error;
    auto reader = vyr_imagefile::OpenBandReader(path, vyr_imagefile::kMaxImagePixels, info, error);
    if (!reader) return {};
    std::vector<unsigned char> rows(reader->RowBytes() * std::size_t(reader->Height()));
    return reader->ReadRows(rows.data(), reader->Height(), error) ? rows : std::vector<unsigned char>();
}

ToolResult Convert(const std::string& input, const std::string& output, const std::string& threads) {
    ToolRun run;
    run.arguments = {"convert", input, output, "--quiet", "--to", "adobergb", "--compress", "none", "--threads", threads};
    return RunTool(run);
}

struct CompressedCase {
    const char* name;
    int bits;
    const char* tiffcp;  // tiffcp's options
};
void PrintTo(const CompressedCase& c, std::ostream* os) { *os << c.name; }

class CompressedTiffConvert : public ::testing::TestWithParam<CompressedCase> {
protected:
    static void SetUpTestSuite() {
        ::mkdir(Folder().c_str(), 0755);
        ASSERT_TRUE(WriteSource(Folder() + "/source8.tif", 8));
        ASSERT_TRUE(WriteSource(Folder() + "/source16.tif", 16));
    }
};

TEST_P(CompressedTiffConvert, WritesThePixelsOfTheUncompressedImage) {
    const CompressedCase& c = GetParam();
    const std::string d = Folder() + "/", source = d + "source" + std::to_string(c.bits) + ".tif";
    const std::string input = d + c.name + ".tif";
    ASSERT_TRUE(Shell(std::string("tiffcp ") + c.tiffcp + " " + source + " " + input));
    const std::string expected = d + c.name + "-expected.tif";
    ASSERT_EQ(Convert(source, expected, "1").exitCode, 0);
    const std::vector<unsigned char> want = RowsOf(expected);
    ASSERT_FALSE(want.empty());
    for (const char* threads : {"1", "6"}) {
        const std::string output = d + c.name + "-" + threads + ".tif";
        const ToolResult result = Convert(input, output, threads);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_TRUE(RowsOf(output) == want) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CompressedTiffConvert,
                         ::testing::Values(CompressedCase{"lzw8_short_strips", 8, "-c lzw -r 3"},
                                           CompressedCase{"deflate8_predictor_tall_strips", 8, "-c zip:2 -r 64"},
                                           CompressedCase{"deflate16_predictor", 16, "-c zip:2 -r 20"},
                                           CompressedCase{"zstd16_tall_strips", 16, "-c zstd -r 100"},
                                           CompressedCase{"packbits8", 8, "-c packbits -r 9"},
                                           CompressedCase{"lzw16_predictor_tiles", 16, "-c lzw:2 -t -w 128 -l 64"},
                                           CompressedCase{"deflate8_separate", 8, "-c zip -p separate -r 17"}),
                         [](const ::testing::TestParamInfo<CompressedCase>& info) { return std::string(info.param.name); });

TEST(CompressedTiffRefusal, ACorruptStripStopsTheConversionNamingIt) {
    ::mkdir(Folder().c_str(), 0755);
    const std::string d = Folder() + "/", source = d + "corrupt-source.tif", input = d + "corrupt.tif";
    ASSERT_TRUE(WriteSource(source, 8));
    ASSERT_TRUE(Shell("tiffcp -c zip:2 -r 16 " + source + " " + input));
    // Past the zlib header: the deflate data itself.
    ASSERT_TRUE(SpoilTiffStrip(input, 7, 2, 0xFF));
    for (const char* threads : {"1", "6"}) {
        const std::string output = d + "corrupt-out-" + threads + ".tif";
        const ToolResult result = Convert(input, output, threads);
        EXPECT_EQ(result.exitCode, 1) << result.output;
        // Read in order (one converting thread) libtiff's words name the
        // row; decoded on the converting threads, the message names the strip.
        EXPECT_NE(result.output.find("corrupt.tif: TIFF: corrupt or truncated image data"), std::string::npos)
            << result.output;
        EXPECT_NE(result.output.find("ZIPDecode: Decoding error at scanline 112"), std::string::npos) << result.output;
        if (std::string(threads) != "1") {
            EXPECT_NE(result.output.find("(strip 7, rows 112 to 127)"), std::string::npos) << result.output;
        }
        struct stat st;
        EXPECT_NE(::stat(output.c_str(), &st), 0) << output << " exists";
        EXPECT_TRUE(FilesContaining(Folder(), "corrupt-out-" + std::string(threads) + ".tif.vyrtmp").empty());
    }
}

}  // namespace

#endif
