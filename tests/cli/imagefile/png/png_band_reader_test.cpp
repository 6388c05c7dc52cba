// PNG rows as the band reader gives them, against libpng's own png_read_row
// of the same file: through ReadRows and through ReadBand with DecodeBand
// on a thread per band, for every sample layout the reader inflates and
// unfilters itself under each of the five filters and libpng's adaptive
// choice, for one row, fewer rows than threads and many bands, for image
// data split into many IDAT chunks with a chunk after it, and for the
// layouts libpng expands (palette, 2-bit gray, tRNS, Adam7). Broken image
// data is refused with a message, never read past.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli/imagefile/ImageBands.h"
#include "support/TestSupport.h"

using namespace vyr_test;

namespace {

struct Layout {
    const char* name;
    int colorType, depth;
};

const Layout kPlain[] = {
    {"Gray8", PNG_COLOR_TYPE_GRAY, 8},        {"GrayAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
    {"Rgb8", PNG_COLOR_TYPE_RGB, 8},          {"Rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8},
    {"Gray16", PNG_COLOR_TYPE_GRAY, 16},      {"GrayAlpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
    {"Rgb16", PNG_COLOR_TYPE_RGB, 16},        {"Rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
};

struct Written {
    int filters = PNG_ALL_FILTERS;
    int interlace = PNG_INTERLACE_NONE;
    bool trns = false;
    std::size_t idatBytes = 8192;  // libpng's IDAT chunk size
    bool textAfter = false;        // a tEXt chunk between the image data and IEND
};

int Channels(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY: return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return colorType == PNG_COLOR_TYPE_PALETTE ? 1 : 3;
    }
}

// Writes a `width` x `height` PNG through libpng: smooth ramps with a
// pattern on them, so that every filter has something to predict and
// something to miss.
void WritePng(const std::string& path, int width, int height, const Layout& layout, const Written& how) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        FAIL() << "libpng could not write " << path;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), layout.depth, layout.colorType, how.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, how.filters);
    png_set_compression_buffer_size(png, how.idatBytes);
    if (layout.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[1 << 4];
        for (int i = 0; i < 16; ++i) palette[i] = {png_byte(i * 16), png_byte(255 - i * 8), png_byte(i * i)};
        png_set_PLTE(png, info, palette, 16);
    }
    if (how.trns) {
        png_color_16 colour{};
        colour.red = colour.green = colour.blue = colour.gray = 3;
        const png_byte alphas[4] = {0, 80, 160, 255};
        if (layout.colorType == PNG_COLOR_TYPE_PALETTE) png_set_tRNS(png, info, alphas, 4, nullptr);
        else png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    png_write_info(png, info);
    const int samples = width * Channels(layout.colorType);
    std::vector<unsigned char> row(std::size_t(samples) * 2 + 8);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            std::fill(row.begin(), row.end(), 0);
            for (int i = 0; i < samples; ++i) {
                unsigned v = unsigned(i * 7 + y * 5 + ((i ^ y) % 11) * 9);
                if (layout.colorType == PNG_COLOR_TYPE_PALETTE) v %= 16;  // the palette's entries
                if (layout.depth == 16) {
                    row[std::size_t(i) * 2] = (unsigned char)(v >> 2);
                    row[std::size_t(i) * 2 + 1] = (unsigned char)(v * 37);
                } else if (layout.depth == 8) {
                    row[std::size_t(i)] = (unsigned char)v;
                } else {
                    // packed samples of `depth` bits, most significant first
                    const int perByte = 8 / layout.depth, shift = 8 - layout.depth * (1 + i % perByte);
                    row[std::size_t(i / perByte)] |= (unsigned char)((v % (1u << layout.depth)) << shift);
                }
            }
            png_write_row(png, row.data());
        }
    }
    if (how.textAfter) {
        png_text text{};
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char*>("Comment");
        text.text = const_cast<char*>("after the image data");
        png_set_text(png, info, &text, 1);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    ASSERT_EQ(std::fclose(f), 0);
}

// The rows as libpng reads them with the reader's expansions: palette to
// RGB, low bit depths to 8, tRNS to alpha, 16-bit samples in host order.
std::vector<unsigned char> LibpngRows(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<unsigned char> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return {};
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_expand(png);
    if (png_get_bit_depth(png, info) == 16) png_set_swap(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    rows.resize(rowBytes * height);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, rows.data() + rowBytes * y, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return rows;
}

// The rows through ReadRows, `count` at a time.
std::vector<unsigned char> ReadInRows(const std::string& path, int count, std::string& error) {
    vyr_imagefile::ImageFileInfo info;
    std::unique_ptr<vyr_imagefile::BandReader> reader = vyr_imagefile::OpenBandReader(path, 1LL << 30, info, error);
    if (!reader) return {};
    std::vector<unsigned char> rows(reader->RowBytes() * std::size_t(reader->Height()));
    for (int y = 0; y < reader->Height(); y += count) {
        const int n = std::min(count, reader->Height() - y);
        if (!reader->ReadRows(rows.data() + reader->RowBytes() * std::size_t(y), n, error)) return {};
    }
    return rows;
}

// The rows through ReadBand in order, bands of `bandRows`, each decoded
// on a thread of its own, started last band first so that every band but
// the first waits for the one before it.
std::vector<unsigned char> ReadInBands(const std::string& path, int bandRows, std::string& error) {
    vyr_imagefile::ImageFileInfo info;
    std::unique_ptr<vyr_imagefile::BandReader> reader = vyr_imagefile::OpenBandReader(path, 1LL << 30, info, error);
    if (!reader) return {};
    std::vector<vyr_imagefile::Band> bands;
    for (int y = 0; y < reader->Height(); y += bandRows) {
        vyr_imagefile::Band band;
        band.firstRow = y;
        band.rows = std::min(bandRows, reader->Height() - y);
        if (!reader->ReadBand(band, error)) return {};
        bands.push_back(std::move(band));
    }
    std::vector<std::string> errors(bands.size());
    std::vector<char> decoded(bands.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t b = bands.size(); b-- > 0;)
        threads.emplace_back([&, b] { decoded[b] = reader->DecodeBand(bands[b], errors[b]); });
    for (std::thread& t : threads) t.join();
    std::vector<unsigned char> rows;
    for (std::size_t b = 0; b < bands.size(); ++b) {
        if (!decoded[b]) {
            error = errors[b];
            return {};
        }
        rows.insert(rows.end(), bands[b].input.begin(), bands[b].input.end());
    }
    return rows;
}

struct Size {
    const char* name;
    int width, height, bandRows;
};

const Size kSizes[] = {{"OneRow", 29, 1, 4}, {"FewerRowsThanThreads", 13, 3, 1}, {"ManyBands", 67, 41, 3}};

const std::pair<const char*, int> kFilters[] = {{"None", PNG_FILTER_NONE},   {"Sub", PNG_FILTER_SUB},
                                                {"Up", PNG_FILTER_UP},       {"Average", PNG_FILTER_AVG},
                                                {"Paeth", PNG_FILTER_PAETH}, {"Adaptive", PNG_ALL_FILTERS}};

void ExpectSameRows(const std::string& path, int bandRows) {
    const std::vector<unsigned char> expected = LibpngRows(path);
    ASSERT_FALSE(expected.empty());
    std::string error;
    EXPECT_EQ(ReadInRows(path, 2, error), expected) << error;
    EXPECT_EQ(ReadInBands(path, bandRows, error), expected) << error;
}

TEST(PngBandReader, PlainLayoutsReadAsLibpngReadsThemUnderEveryFilter) {
    for (const Layout& layout : kPlain) {
        for (const auto& filter : kFilters) {
            for (const Size& size : kSizes) {
                SCOPED_TRACE(std::string(layout.name) + " " + filter.first + " " + size.name);
                const std::string path = TempDir() + "/plain-" + layout.name + "-" + filter.first + ".png";
                Written how;
                how.filters = filter.second;
                WritePng(path, size.width, size.height, layout, how);
                ExpectSameRows(path, size.bandRows);
            }
        }
    }
}

TEST(PngBandReader, ManyIdatChunksAndAChunkAfterThem) {
    const std::string path = TempDir() + "/small-idats.png";
    Written how;
    how.idatBytes = 97;
    how.textAfter = true;
    WritePng(path, 53, 37, kPlain[3], how);
    ExpectSameRows(path, 5);
}

TEST(PngBandReader, LayoutsLibpngExpandsReadAsBefore) {
    struct Case {
        const char* name;
        Layout layout;
        Written how;
    };
    Written trns, adam7, plain;
    trns.trns = true;
    adam7.interlace = PNG_INTERLACE_ADAM7;
    const Case cases[] = {
        {"Palette4", {"", PNG_COLOR_TYPE_PALETTE, 4}, plain},
        {"PaletteWithAlpha", {"", PNG_COLOR_TYPE_PALETTE, 8}, trns},
        {"Gray2", {"", PNG_COLOR_TYPE_GRAY, 2}, plain},
        {"RgbWithTrns", {"", PNG_COLOR_TYPE_RGB, 8}, trns},
        {"Adam7Rgb8", {"", PNG_COLOR_TYPE_RGB, 8}, adam7},
        {"Adam7Rgba16", {"", PNG_COLOR_TYPE_RGB_ALPHA, 16}, adam7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TempDir() + "/expanded-" + c.name + ".png";
        WritePng(path, 31, 19, c.layout, c.how);
        ExpectSameRows(path, 4);
    }
}

// `bytes` with the byte at `at` changed (none when negative) and cut to
// `keep` bytes; with `fixCrc`, the CRC of the IDAT chunk whose data starts
// at `idat` made right again.
std::string Damaged(const std::string& name, std::vector<unsigned char> bytes, long at, int value, std::size_t keep,
                    long idat = -1) {
    if (at >= 0) bytes[std::size_t(at)] = (unsigned char)value;
    if (idat >= 0) {
        const unsigned char* length = &bytes[std::size_t(idat - 8)];
        const std::size_t size = std::size_t(length[0]) << 24 | std::size_t(length[1]) << 16 |
                                 std::size_t(length[2]) << 8 | std::size_t(length[3]);
        const uLong crc = crc32(0, &bytes[std::size_t(idat - 4)], uInt(size + 4));
        for (int i = 0; i < 4; ++i) bytes[std::size_t(idat) + size + std::size_t(i)] = (unsigned char)(crc >> (24 - 8 * i));
    }
    return WriteTempFile(name, bytes.data(), std::min(keep, bytes.size()));
}

TEST(PngBandReader, BrokenImageDataIsRefusedWithAMessage) {
    // Stored (level 0) deflate blocks, so that a byte of the file is a byte
    // of the filtered rows at a known place.
    const std::string good = TempDir() + "/stored.png";
    {
        FILE* f = std::fopen(good.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        ASSERT_FALSE(setjmp(png_jmpbuf(png)));
        png_init_io(png, f);
        png_set_IHDR(png, info, 8, 8, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png, 0);
        png_write_info(png, info);
        std::vector<unsigned char> row(24, 100);
        for (int y = 0; y < 8; ++y) png_write_row(png, row.data());
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        ASSERT_EQ(std::fclose(f), 0);
    }
    const std::vector<unsigned char> bytes = ReadFile(good);
    // The first IDAT's data: after the signature, IHDR (25 bytes) and the
    // IDAT's length and type.
    const long idat = 8 + 25 + 8;
    ASSERT_EQ(std::string(bytes.begin() + idat - 4, bytes.begin() + idat), "IDAT");
    // zlib header (2), stored block header (5), then row 0's filter byte.
    const long filterByte = idat + 2 + 5;
    ASSERT_EQ(bytes[std::size_t(filterByte)], 0);
    const std::vector<unsigned char> expected = LibpngRows(good);
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        // the CRC no longer matches the data
        {"DataChanged", Damaged("crc.png", bytes, filterByte + 40, 7, bytes.size())},
        {"CutInTheData", Damaged("cut.png", bytes, -1, 0, std::size_t(idat + 60))},
        {"CutBeforeIend", Damaged("no-iend.png", bytes, -1, 0, bytes.size() - 12)},
        {"NotZlib", Damaged("zlib.png", bytes, idat, 0x79, bytes.size(), idat)},
        // the zlib stream's Adler-32, after the last row
        {"AdlerChanged", Damaged("adler.png", bytes, long(bytes.size()) - 12 - 4 - 1, 0x55, bytes.size(), idat)},
        // row 4 (the second band's second row) of filter type 5
        {"FilterTypeOutOfRange", Damaged("filter.png", bytes, filterByte + 25 * 4, 5, bytes.size(), idat)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_TRUE(ReadInRows(c.path, 3, error).empty());
        EXPECT_EQ(error.rfind("PNG: ", 0), 0u) << error;
        error.clear();
        EXPECT_TRUE(ReadInBands(c.path, 3, error).empty());
        EXPECT_EQ(error.rfind("PNG: ", 0), 0u) << error;
    }
    std::string error;
    EXPECT_EQ(ReadInRows(good, 3, error), expected) << error;
    EXPECT_EQ(ReadInRows(Damaged("same.png", bytes, -1, 0, bytes.size(), idat), 3, error), expected) << error;
}

}  // namespace
