// Structurally corrupt TIFFs are refused with one line that names the
// fault, exit 1 and no output: a RowsPerStrip that does not match the strips
// the file lists (the overflowing RowsPerStrip that libtiff's tiff2rgba,
// Pillow and libvips reject), uncompressed in separate planes, where
// libtiff would read each plane's strip on into the strips after it, and
// compressed, where libtiff's decoder reports the short strip.
#include <gtest/gtest.h>

#include <unistd.h>

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>


#include "support/CommandOutput.h"
#include "support/TestSupport.h"
#include "support/ToolRuns.h"

using namespace vyr_test;

namespace {

struct Fault {
    const char* name;
    const char* tiffcp;   // how tiffcp lays the strips of 29 rows out
    const char* message;  // what the refusal says
};
void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

const Fault kFaults[] = {
    {"SeparateUncompressed", "-p separate -c none",
     "TIFF: a corrupt file: strip 1 of 3 holds 7424 bytes where its 192 rows take 49152 (RowsPerStrip 2147483649 "
     "does not match the strips)"},
    {"SeparateLzw", "-p separate -c lzw", "TIFF: corrupt or truncated image data (LZWDecode: Not enough data"},
    {"ContiguousLzw", "-p contig -c lzw", "TIFF: corrupt or truncated image data (LZWDecode: Not enough data"},
};

class TiffFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(TiffFaults, RowsPerStripThatDoesNotMatchTheStripsIsRefused) {
    const Fault& f = GetParam();
    const std::string base = TempDir() + "/fault-" + f.name;
    std::string output;
    // A 256x192 RGB image from Pillow in strips of 29 rows, then a
    // RowsPerStrip of 2^31 + 1 over them, as in the files that overflow it.
    ASSERT_EQ(RunPython("import sys\nfrom PIL import Image\n"
                        "im = Image.new('RGB', (256, 192))\n"
                        "im.putdata([(x, y, (x * y) % 256) for y in range(192) for x in range(256)])\n"
                        "im.save(sys.argv[1])\n",
                        base + "-plain.tif", &output),
              0)
        << output;
    ASSERT_EQ(RunCommand("tiffcp " + std::string(f.tiffcp) + " -r 29 " + base + "-plain.tif " + base + ".tif", &output),
              0)
        << output;
    ASSERT_EQ(RunCommand("tiffset -s 278 2147483649 " + base + ".tif", &output), 0) << output;
    const std::string out = base + "-out.png";
    EXPECT_EQ(RunCli("convert " + base + ".tif " + out + " --to srgb", &output), 1) << output;
    EXPECT_NE(output.find(f.message), std::string::npos) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(::access(out.c_str(), F_OK), 0) << out;
}

// A Group 4 fax strip with zero bytes over its middle: libtiff reports
// bad code words and goes on decoding; the file is refused with its words.
TEST(TiffFaultsReported, AFaultLibtiffReportsAndGoesOnFromIsRefused) {
    const std::string base = TempDir() + "/fault-g4";
    std::string output;
    ASSERT_EQ(RunPython("import sys\nfrom PIL import Image\n"
                        "im = Image.new('L', (200, 120))\n"
                        "im.putdata([255 if (x // 7 + y // 5) % 3 else 0 for y in range(120) for x in range(200)])\n"
                        "im.convert('1').save(sys.argv[1], compression='group4')\n",
                        base + ".tif", &output),
              0)
        << output;
    TIFF* tif = TIFFOpen((base + ".tif").c_str(), "r");
    ASSERT_TRUE(tif);
    const uint64_t at = TIFFGetStrileOffset(tif, 0), bytes = TIFFGetStrileByteCount(tif, 0);
    TIFFClose(tif);
    ASSERT_GT(bytes, 64u);
    std::vector<unsigned char> file = ReadFile(base + ".tif");
    for (uint64_t i = at + bytes / 3; i < at + bytes / 3 + 16; ++i) file[std::size_t(i)] = 0x00;
    const std::string broken = WriteTempFile("fault-g4-broken.tif", file.data(), file.size());
    const std::string out = base + "-out.png";
    EXPECT_EQ(RunCli("convert " + broken + " " + out + " --to srgb", &output), 1) << output;
    EXPECT_NE(output.find("Fax4Decode: "), std::string::npos) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(::access(out.c_str(), F_OK), 0) << out;
}

INSTANTIATE_TEST_SUITE_P(Layouts, TiffFaults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

}  // namespace
