// Multi-page TIFFs: the directory chain is walked once and every later page
// is one step along it, so that a file of thousands of pages converts in
// linear time; a chain that links back to a directory already seen ends at
// the loop; a file that declares more pages than the tool reads is refused
// at once with one line. The files are made here, byte by byte: N
// directories of a 1x1 RGB image that share one strip, linked in a chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/imagefile/ImageBands.h"
#include "cli/imagefile/tiff/TiffHeader.h"
#include "support/TestSupport.h"
#include "support/ToolRuns.h"

using namespace vyr_test;

namespace {

void Put16(std::vector<unsigned char>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// `pages` directories of a 1x1 RGB pixel; page i's pixel is (i % 256, 64,
// 32), each directory with a strip of its own. The last directory links to
// directory `loopTo` (from 0), or ends the chain when it is negative.
std::string ChainedTiff(const std::string& name, int pages, int loopTo = -1) {
    std::vector<unsigned char> out = {'I', 'I', 42, 0};
    Put32(out, 8 + 4 * uint32_t(pages));  // the first directory, after the strips
    for (int i = 0; i < pages; ++i) out.insert(out.end(), {uint8_t(i % 256), 64, 32, 0});
    struct Entry {
        uint16_t tag, type;
        uint32_t value;
    };
    const uint32_t entries = 9, directoryBytes = 2 + 12 * entries + 4;
    const uint32_t first = 8 + 4 * uint32_t(pages);
    for (int i = 0; i < pages; ++i) {
        const uint32_t at = first + directoryBytes * uint32_t(i);
        const uint32_t strip = 8 + 4 * uint32_t(i);
        const Entry list[] = {{256, 3, 1}, {257, 3, 1}, {258, 3, 8}, {259, 3, 1}, {262, 3, 2},
                              {273, 4, strip}, {277, 3, 3}, {278, 3, 1}, {279, 4, 3}};
        Put16(out, uint16_t(entries));
        for (const Entry& e : list) {
            Put16(out, e.tag);
            Put16(out, e.type);
            Put32(out, 1);
            if (e.type == 3) {
                Put16(out, uint16_t(e.value));
                Put16(out, 0);
            } else {
                Put32(out, e.value);
            }
        }
        const bool last = i == pages - 1;
        Put32(out, !last ? at + directoryBytes : loopTo >= 0 ? first + directoryBytes * uint32_t(loopTo) : 0);
    }
    return WriteTempFile(name, out.data(), out.size());
}

// The pixel of every page of `path`, read as the tool reads them: the first
// page opened, each later one on the same reader.
std::vector<int> FirstSamples(const std::string& path, int* pages, std::string& error) {
    std::vector<int> samples;
    vyr_imagefile::ImageFileInfo info;
    std::unique_ptr<vyr_imagefile::BandReader> reader =
        vyr_imagefile::OpenBandReader(path, vyr_imagefile::kMaxImagePixels, 0, info, error);
    if (!reader) return samples;
    *pages = info.pages;
    for (int page = 0; page < info.pages; ++page) {
        if (page > 0 && !reader->ReadPage(page, vyr_imagefile::kMaxImagePixels, info, error)) return samples;
        unsigned char rgb[3] = {};
        if (!reader->ReadRows(rgb, 1, error)) return samples;
        samples.push_back(rgb[0]);
    }
    return samples;
}

TEST(TiffPages, EveryPageReadOnOneReaderInOrder) {
    const std::string path = ChainedTiff("chain-300.tif", 300);
    int pages = 0;
    std::string error;
    const std::vector<int> samples = FirstSamples(path, &pages, error);
    ASSERT_EQ(pages, 300) << error;
    ASSERT_EQ(samples.size(), 300u) << error;
    for (int i = 0; i < 300; ++i) EXPECT_EQ(samples[std::size_t(i)], i % 256) << i;
}

TEST(TiffPages, AReaderGoesBackAndSkipsAhead) {
    const std::string path = ChainedTiff("chain-10.tif", 10);
    vyr_imagefile::ImageFileInfo info;
    std::string error;
    auto reader = vyr_imagefile::OpenBandReader(path, vyr_imagefile::kMaxImagePixels, 7, info, error);
    ASSERT_TRUE(reader) << error;
    unsigned char rgb[3];
    for (int page : {7, 2, 9, 0}) {
        ASSERT_TRUE(reader->ReadPage(page, vyr_imagefile::kMaxImagePixels, info, error)) << error;
        EXPECT_EQ(info.page, page);
        ASSERT_TRUE(reader->ReadRows(rgb, 1, error)) << error;
        EXPECT_EQ(rgb[0], page);
    }
    EXPECT_FALSE(reader->ReadPage(10, vyr_imagefile::kMaxImagePixels, info, error));
    EXPECT_NE(error.find("no page 11 (the file has 10 pages)"), std::string::npos) << error;
}

struct LoopCase {
    const char* name;
    int pages, loopTo;
    int counted;  // the pages up to the loop
};
void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class TiffLoops : public ::testing::TestWithParam<LoopCase> {};

TEST_P(TiffLoops, ChainEndsAtTheLoop) {
    const LoopCase& c = GetParam();
    const std::string path = ChainedTiff(std::string(c.name) + ".tif", c.pages, c.loopTo);
    int pages = 0;
    std::string error;
    const std::vector<int> samples = FirstSamples(path, &pages, error);
    EXPECT_EQ(pages, c.counted) << error;
    ASSERT_EQ(int(samples.size()), c.counted) << error;
    for (int i = 0; i < c.counted; ++i) EXPECT_EQ(samples[std::size_t(i)], i % 256);
}

INSTANTIATE_TEST_SUITE_P(Chains, TiffLoops,
                         ::testing::Values(LoopCase{"OneToItself", 1, 0, 1}, LoopCase{"LastToFirst", 5, 0, 5},
                                           LoopCase{"LastToMiddle", 1000, 500, 1000}),
                         [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

TEST(TiffPages, MoreThanThePageLimitIsRefusedWithOneLine) {
    const std::string path = ChainedTiff("chain-over.tif", vyr_imagefile::kMaxTiffPages + 1);
    std::string output;
    EXPECT_EQ(RunCli("info " + path, &output), 1) << output;
    EXPECT_NE(output.find("more than the " + std::to_string(vyr_imagefile::kMaxTiffPages) + " pages a file may hold"),
              std::string::npos)
        << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

// Thousands of pages convert as one TIFF of as many pages, each its own.
TEST(TiffPages, ConvertKeepsEveryPageOfALongChain) {
    const std::string in = ChainedTiff("chain-2000.tif", 2000);
    const std::string out = TempDir() + "/chain-2000-out.tif";
    std::string output;
    ASSERT_EQ(RunCli("convert " + in + " " + out + " --to srgb", &output), 0) << output;
    EXPECT_NE(output.find("2000 pages"), std::string::npos) << output;
    int pages = 0;
    std::string error;
    const std::vector<int> samples = FirstSamples(out, &pages, error);
    ASSERT_EQ(pages, 2000) << error;
    ASSERT_EQ(samples.size(), 2000u) << error;
    for (int i : {0, 1, 255, 256, 1999}) EXPECT_EQ(samples[std::size_t(i)], i % 256) << i;
}

}  // namespace
