// The TIFF kinds that are widened into 8- or 16-bit rows (palette with and
// without alpha, 1-, 2- and 4-bit gray, bilevel fax images, min-is-white,
// 12-bit), read as libtiff's own RGBA decoding (tiff2rgba's) and Pillow read
// them; the kinds that are refused are named by what they are.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/imagefile/ImageBands.h"
#include "support/CommandOutput.h"
#include "support/TestSupport.h"

using namespace vyr_test;

namespace {

// Writes small TIFFs in many sample layouts, reads them back through OpenBandReader and compares
// the rows sample by sample with a reference. WriteKind turns one kKinds entry into a file,
// ReadRows returns its rows with their channels and depth, and the parameterized test compares
// them with libtiff's RGBA raster or, where libtiff gives none, with values recomputed from the
// formulas WriteKind used. The colour map and alpha formulas stand in both places, so they have to
// change together. A second test takes both the files and the expected pixels from Pillow.
constexpr uint32_t kWidth = 37, kHeight = 11;

// A file sample (before packing) that tells pixels apart.
unsigned Value(uint32_t x, uint32_t y, int c, unsigned top) { return (x * 7 + y * 13 + unsigned(c) * 5) % (top + 1); }

struct Kind {
    // Serves as the test's name suffix and as part of the file name, so it has to be unique in
    // kKinds and made of characters GoogleTest accepts in test names.
    const char* name;
    uint16_t photometric, bits, samples, compression;
    int channels, outBits;  // the rows handed out
};

// Columns follow Kind: the first four numbers describe the file, the last two the rows expected
// from the reader. Palettes come out as colour, samples below 8 bits as 8, and 12-bit samples as
// 16.
const Kind kKinds[] = {
    {"Palette8", PHOTOMETRIC_PALETTE, 8, 1, COMPRESSION_NONE, 3, 8},
    {"Palette4", PHOTOMETRIC_PALETTE, 4, 1, COMPRESSION_LZW, 3, 8},
    {"Palette1", PHOTOMETRIC_PALETTE, 1, 1, COMPRESSION_NONE, 3, 8},
    {"PaletteAlpha", PHOTOMETRIC_PALETTE, 8, 2, COMPRESSION_DEFLATE, 4, 8},
    {"Gray1", PHOTOMETRIC_MINISBLACK, 1, 1, COMPRESSION_NONE, 1, 8},
    {"Gray2", PHOTOMETRIC_MINISBLACK, 2, 1, COMPRESSION_NONE, 1, 8},
    {"Gray4", PHOTOMETRIC_MINISBLACK, 4, 1, COMPRESSION_PACKBITS, 1, 8},
    {"BilevelG4MinIsWhite", PHOTOMETRIC_MINISWHITE, 1, 1, COMPRESSION_CCITTFAX4, 1, 8},
    {"BilevelG3", PHOTOMETRIC_MINISWHITE, 1, 1, COMPRESSION_CCITTFAX3, 1, 8},
    {"MinIsWhite8", PHOTOMETRIC_MINISWHITE, 8, 1, COMPRESSION_NONE, 1, 8},
    {"MinIsWhite16", PHOTOMETRIC_MINISWHITE, 16, 1, COMPRESSION_NONE, 1, 16},
    {"Rgb12", PHOTOMETRIC_RGB, 12, 3, COMPRESSION_NONE, 3, 16},
    {"Gray12", PHOTOMETRIC_MINISBLACK, 12, 1, COMPRESSION_LZW, 1, 16},
};

// GoogleTest finds this overload by argument lookup and prints the name in failures instead of the
// struct's raw bytes.
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

// Writes the kind with libtiff: packed samples, a colour map of 8-bit
// colours for palettes.
std::string WriteKind(const Kind& k) {
    const std::string path = TempDir() + "/tiff-kind-" + k.name + ".tif";
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_TRUE(tif);
    if (!tif) return path;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, k.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, k.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, k.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, k.compression);
    // 11 rows make strips of 4, 4 and 3, so reading crosses strip boundaries and ends on a short
    // strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4u);
    if (k.samples == 2 || k.samples == 4) {
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    std::vector<uint16_t> red, green, blue;
    if (k.photometric == PHOTOMETRIC_PALETTE) {
        // libtiff takes 2^BitsPerSample entries from each of the three arrays, so BITSPERSAMPLE
        // has to be set before the map and the arrays need exactly this length.
        const std::size_t n = std::size_t(1) << k.bits;
        for (std::size_t i = 0; i < n; ++i) {
            // Colour map entries are 16-bit; times 257 repeats the 8-bit value in both bytes, so
            // narrowing gives it back exactly. Index 10 has red 370 % 256 = 114, stored as 29298
            // (0x7272).
            red.push_back(uint16_t((i * 37 % 256) * 257));
            green.push_back(uint16_t((255 - i * 11 % 256) * 257));
            blue.push_back(uint16_t((i * 101 % 256) * 257));
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    const unsigned indexTop = (1u << k.bits) - 1;
    // Rounds up to whole bytes, since each TIFF row starts on a byte boundary. At 1 bit, 37 pixels
    // take 5 bytes with 3 bits of padding; 12-bit RGB takes 1332 bits, or 167 bytes.
    const std::size_t rowBytes = (std::size_t(kWidth) * k.samples * k.bits + 7) / 8;
    std::vector<unsigned char> row(rowBytes);
    for (uint32_t y = 0; y < kHeight; ++y) {
        // The packing below only sets bits, so the previous row's have to be cleared first.
        std::fill(row.begin(), row.end(), 0);
        for (uint32_t x = 0; x < kWidth; ++x)
            for (int c = 0; c < k.samples; ++c) {
                const bool alpha = c == k.samples - 1 && (k.samples == 2 || k.samples == 4);
                // Alpha follows its own pattern, so a reader that mixed it up with the index would
                // be noticed.
                const unsigned v = alpha ? (x * 29 + y * 3) % 256 : Value(x, y, c, indexTop);
                const std::size_t i = std::size_t(x) * k.samples + std::size_t(c);
                if (k.bits == 16) {
                    // Value reaches only 382 in this image; the factor spreads the samples over
                    // the 16-bit range, so the last pixel becomes 382000 % 65536 = 54320. Samples
                    // are in host byte order, as libtiff expects them.
                    reinterpret_cast<uint16_t*>(row.data())[i] = uint16_t(v * 1000 % 65536);
                } else if (k.bits == 8 || alpha) {
                    row[i] = uint8_t(v);
                } else {
                    // Packs the sample most significant bit first, straight across byte
                    // boundaries. With 12 bits, sample 1 starts at bit 12, which is mask 0x08 of
                    // byte 1.
                    for (int b = 0; b < k.bits; ++b)
                        if (v >> (k.bits - 1 - b) & 1) {
                            const std::size_t bit = i * k.bits + std::size_t(b);
                            row[bit / 8] |= uint8_t(0x80 >> (bit % 8));
                        }
                }
            }
        EXPECT_GE(TIFFWriteScanline(tif, row.data(), y, 0), 0);
    }
    // Closing writes out the last strip and the directory; the file can't be read before this.
    TIFFClose(tif);
    return path;
}

// The rows vyrcolor's reader hands out.
std::vector<unsigned char> ReadRows(const std::string& path, vyr_imagefile::ImageFileInfo& info, int* channels,
                                    int* bits) {
    std::string error;
    std::unique_ptr<vyr_imagefile::BandReader> reader = vyr_imagefile::OpenBandReader(path, 1LL << 30, info, error);
    EXPECT_TRUE(reader) << error;
    // Leaves channels and bits as the caller set them. Callers start from 0, so their own checks
    // on these fail too, and the parameterized test stops before it indexes the empty rows.
    if (!reader) return {};
    *channels = reader->Channels();
    *bits = reader->Bits();
    // Holds the whole image, because all rows are asked for in a single call.
    std::vector<unsigned char> rows(reader->RowBytes() * std::size_t(reader->Height()));
    EXPECT_TRUE(reader->ReadRows(rows.data(), reader->Height(), error)) << error;
    return rows;
}

class TiffKinds : public ::testing::TestWithParam<Kind> {};

TEST_P(TiffKinds, ReadAsLibtiffsRgbaDecodingReadsThem) {
    const Kind& k = GetParam();
    const std::string path = WriteKind(k);
    vyr_imagefile::ImageFileInfo info;
    int channels = 0, bits = 0;
    const std::vector<unsigned char> rows = ReadRows(path, info, &channels, &bits);
    ASSERT_EQ(channels, k.channels);
    ASSERT_EQ(bits, k.outBits);
    // Palette files have one sample per pixel but must not count as gray, since their rows are
    // colour.
    EXPECT_EQ(info.wasGray, k.channels <= 2);

    // libtiff's RGBA decoding, at 8 bits (16- and 12-bit samples narrowed).
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_TRUE(tif);
    std::vector<uint32_t> rgba(std::size_t(kWidth) * kHeight);
    // Asks for the top row first, to match the reader's order; libtiff's plain RGBA call starts at
    // the bottom. The result is checked only after the two special cases below, which libtiff does
    // not decode.
    const bool decoded = TIFFReadRGBAImageOriented(tif, kWidth, kHeight, rgba.data(), ORIENTATION_TOPLEFT, 0) == 1;
    TIFFClose(tif);
    if (k.samples == 2 && k.photometric == PHOTOMETRIC_PALETTE) {
        // libtiff's RGBA decoding takes no palette with alpha: the colour
        // map and the alpha written are the reference.
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                const unsigned i = Value(x, y, 0, 255);
                // Repeats WriteKind's map and alpha formulas at 8 bits. Pixel (1,0) has index 7
                // and so expects 3, 178, 195 and alpha 29.
                const unsigned want[4] = {i * 37 % 256, 255 - i * 11 % 256, i * 101 % 256, (x * 29 + y * 3) % 256};
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(rows[(std::size_t(y) * kWidth + x) * 4 + std::size_t(c)], want[c]) << x << "," << y;
            }
        return;
    }
    if (k.bits == 12) {
        // libtiff's RGBA decoding takes no 12-bit samples: the file's own
        // values, widened onto 16 bits, are the reference.
        const unsigned top = 4095;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                for (int c = 0; c < k.channels; ++c) {
                    const unsigned v = Value(x, y, c, top);
                    const std::size_t i = (std::size_t(y) * kWidth + x) * std::size_t(k.channels) + std::size_t(c);
                    // Scales 0..4095 onto 0..65535, with 2047 added to round to nearest. 392
                    // becomes 6273, where a plain shift by 4 bits would give 6272, so the exact
                    // comparison tells the two apart. The largest product still fits in 32 bits.
                    ASSERT_EQ(reinterpret_cast<const uint16_t*>(rows.data())[i], uint16_t((v * 65535 + 2047) / 4095))
                        << x << "," << y << " sample " << c;
                }
        return;
    }
    ASSERT_TRUE(decoded);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t p = rgba[std::size_t(y) * kWidth + x];
            const unsigned want[4] = {TIFFGetR(p), TIFFGetG(p), TIFFGetB(p), TIFFGetA(p)};
            for (int c = 0; c < k.channels; ++c) {
                const std::size_t i = (std::size_t(y) * kWidth + x) * std::size_t(k.channels) + std::size_t(c);
                unsigned got = bits == 16 ? reinterpret_cast<const uint16_t*>(rows.data())[i] : rows[i];
                // Narrows to 8 bits with rounding, so 32768 becomes 128.
                if (bits == 16) got = (got * 255u + 32767u) / 65535u;
                // Gray is one sample; its alpha is RGBA's fourth.
                const unsigned expected = k.channels <= 2 ? want[c == 0 ? 0 : 3] : want[c];
                // 8-bit rows must match exactly; 16-bit ones may differ by one code, since
                // libtiff's narrowing need not round as the line above does.
                ASSERT_NEAR(double(got), double(expected), bits == 16 ? 1.0 : 0.0)
                    << x << "," << y << " sample " << c;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TiffKinds, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return info.param.name; });

// Files Pillow makes: a palette image and a Group 4 bilevel image read as
// Pillow decodes them, CIELab read as CIELab; floating-point images refused
// by name.
TEST(TiffKindsFromPillow, ReadAsPillowAndRefusedByName) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "python3-pil is not installed";
    const std::string dir = TempDir();
    // Each reference is dumped from the same in-memory image that is saved as TIFF, as unpadded
    // bytes row by row: 41 x 23 x 3 = 2829 for the palette image, 943 for the bilevel one.
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "d = sys.argv[1]\n"
        "rgb = Image.new('RGB', (41, 23))\n"
        "rgb.putdata([((x * 9) % 256, (y * 11) % 256, ((x + y) * 5) % 256) for y in range(23) for x in range(41)])\n"
        "p = rgb.quantize(colors=16)\n"
        "p.save(d + '/pillow-palette.tif')\n"
        "open(d + '/pillow-palette.rgb', 'wb').write(p.convert('RGB').tobytes())\n"
        "b = rgb.convert('L').point(lambda v: 255 if v > 100 else 0).convert('1')\n"
        "b.save(d + '/pillow-g4.tif', compression='group4')\n"
        "open(d + '/pillow-g4.gray', 'wb').write(b.convert('L').tobytes())\n"
        "rgb.convert('LAB').save(d + '/pillow-lab.tif')\n"
        "rgb.convert('F').save(d + '/pillow-float.tif')\n";
    const std::string scriptPath = WriteTempFile("tiff_kinds.py", script.data(), script.size());
    std::string output;
    ASSERT_EQ(RunCommand("/usr/bin/python3 " + scriptPath + " " + dir, &output), 0) << output;

    for (const char* name : {"palette", "g4"}) {
        vyr_imagefile::ImageFileInfo info;
        int channels = 0, bits = 0;
        const std::vector<unsigned char> rows = ReadRows(dir + "/pillow-" + name + ".tif", info, &channels, &bits);
        const std::vector<unsigned char> pillow =
            ReadFile(dir + "/pillow-" + name + (std::string(name) == "g4" ? ".gray" : ".rgb"));
        EXPECT_EQ(bits, 8) << name;
        // Comparing whole vectors checks the length too, so a bilevel image handed out as three
        // channels would fail here.
        EXPECT_EQ(rows, pillow) << name;
    }
    const struct {
        const char* file;
        const char* says;
    } refusals[] = {
        {"pillow-float.tif", "floating-point samples"},
    };
    // Pillow's CIELab is read as CIELab (tiff_lab_test.cpp converts it).
    {
        vyr_imagefile::ImageFileInfo info;
        std::string error;
        auto reader = vyr_imagefile::OpenBandReader(dir + "/pillow-lab.tif", 1LL << 30, info, error);
        ASSERT_TRUE(reader) << error;
        // Lab pixels also come as three channels, so this flag is what tells them from RGB.
        EXPECT_TRUE(info.lab);
        EXPECT_EQ(reader->Channels(), 3);
    }
    for (const auto& r : refusals) {
        vyr_imagefile::ImageFileInfo info;
        std::string error;
        // A refusal is a null reader with the reason left in error; the check below looks only for
        // the phrase that names the kind.
        EXPECT_FALSE(vyr_imagefile::OpenBandReader(dir + "/" + r.file, 1LL << 30, info, error)) << r.file;
        EXPECT_NE(error.find(r.says), std::string::npos) << r.file << ": " << error;
    }
}

}  // namespace
