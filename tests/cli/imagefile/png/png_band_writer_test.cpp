// PNG written band by band on the converting threads, its deflate stream
// joined from pieces: on 1, 3 and 16 threads the files are byte for byte
// the same, decode (through libpng, and through Pillow and Python's zlib,
// which checks the stream's Adler-32) to exactly the converted rows, for
// one row, fewer rows than threads, many bands, every sample layout and the
// zlib levels of each filter choice.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "cli/imagefile/ImageBands.h"
#include "cli/pipeline/BandConverter.h"
#include "cli/pipeline/BandPipeline.h"
#include "cli/pipeline/MemoryBands.h"
#include "profile/VYRColorManagementProfile.h"
#include "support/CommandOutput.h"
#include "support/TestSupport.h"

using namespace vyr_test;

namespace {

struct Shape {
    const char* name;
    int width, height, channels, bits, level, bandRows;
};

const Shape kShapes[] = {
    {"OneRow", 40, 1, 3, 8, 1, 8},
    {"FewerRowsThanThreads", 33, 5, 3, 8, 1, 1},
    {"ManyBandsSub", 300, 97, 3, 8, 1, 7},
    {"ManyBandsAdaptive", 300, 97, 3, 8, 6, 7},
    {"Stored", 64, 40, 3, 8, 0, 3},
    {"BandsShorterThanTheWindow", 50, 300, 4, 16, 9, 2},
    {"Rgba16", 130, 60, 4, 16, 6, 9},
    {"Gray8", 77, 41, 1, 8, 6, 5},
    {"GrayAlpha16", 61, 29, 2, 16, 1, 4},
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

// Writes the shape's rows converted from sRGB to Adobe RGB (1998) (gray
// as it is) on `threads` threads into `path`; the converted rows into
// `rows`.
void WritePng(const Shape& s, int threads, const std::string& path, std::vector<unsigned char>* rows) {
    const bool gray = s.channels <= 2, alpha = s.channels % 2 == 0;
    VYRColorManagementProfile from(API_LCMS), to(API_LCMS);
    if (gray) {
        ASSERT_TRUE(from.CreateFromFile(kFreeGray));
        ASSERT_TRUE(to.CreateFromFile(kFreeGray));
    } else {
        ASSERT_TRUE(from.Create_sRGB());
        ASSERT_TRUE(to.Create_AdobeRGB());
    }
    vyr_cli::BandConverter converter;
    std::string error;
    ASSERT_TRUE(converter.Create(from, to, 0, s.width, s.bits, gray, gray, alpha, error)) << error;
    vyr_imagefile::OutputGeometry geometry;
    geometry.width = s.width;
    geometry.height = s.height;
    geometry.channels = s.channels;
    geometry.bits = s.bits;
    vyr_imagefile::WriteOptions options;
    options.pngLevel = s.level;
    std::unique_ptr<vyr_imagefile::BandWriter> writer =
        vyr_imagefile::CreateBandWriter(path, vyr_imagefile::ImageFile_PNG, geometry, {}, {}, options, error);
    ASSERT_TRUE(writer) << error;
    MemoryBandReader reader(s.width, s.height, s.channels, s.bits);
    vyr_cli::PipelineSettings settings;
    settings.threads = threads;
    settings.bandRows = s.bandRows;
    ASSERT_TRUE(vyr_cli::RunBandPipeline(reader, converter, *writer, geometry, settings, error)) << error;
    ASSERT_TRUE(writer->Finish(error)) << error;

    MemoryBandReader again(s.width, s.height, s.channels, s.bits);
    std::vector<unsigned char> in(geometry.RowBytes() * std::size_t(s.height));
    rows->assign(in.size(), 0);
    ASSERT_TRUE(again.ReadRows(in.data(), s.height, error));
    vyr_cli::BandConverter::Scratch scratch;
    ASSERT_TRUE(converter.Convert(in.data(), s.channels, s.height, rows->data(), scratch));
}

std::vector<unsigned char> DecodeWithLibpng(const std::string& path, const Shape& s) {
    vyr_imagefile::ImageFileInfo info;
    std::string error;
    std::unique_ptr<vyr_imagefile::BandReader> reader = vyr_imagefile::OpenBandReader(path, 1LL << 30, info, error);
    EXPECT_TRUE(reader) << error;
    if (!reader) return {};
    EXPECT_EQ(reader->Width(), s.width);
    EXPECT_EQ(reader->Height(), s.height);
    EXPECT_EQ(reader->Channels(), s.channels);
    EXPECT_EQ(reader->Bits(), s.bits);
    std::vector<unsigned char> rows(reader->RowBytes() * std::size_t(s.height));
    EXPECT_TRUE(reader->ReadRows(rows.data(), s.height, error)) << error;
    return rows;
}

class PngBandWriter : public ::testing::TestWithParam<Shape> {};

TEST_P(PngBandWriter, SameFileOnEveryThreadCountDecodingToTheConvertedRows) {
    const Shape& s = GetParam();
    std::vector<unsigned char> first;
    std::string firstPath;
    for (int threads : {1, 3, 16}) {
        const std::string path = TempDir() + "/png-bands-" + s.name + "-" + std::to_string(threads) + ".png";
        std::vector<unsigned char> converted;
        WritePng(s, threads, path, &converted);
        EXPECT_EQ(DecodeWithLibpng(path, s), converted) << threads << " threads";
        const std::vector<unsigned char> bytes = ReadFile(path);
        if (first.empty()) {
            first = bytes;
            firstPath = path;
        } else {
            EXPECT_EQ(bytes, first) << path << " differs from " << firstPath;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, PngBandWriter, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) { return info.param.name; });

// A band waits for the one before it (its deflate is primed with that
// band's data); when the conversion fails first, Cancel lets it go.
TEST(PngBandWriterCancel, ABandWaitingForTheOneBeforeItGivesUp) {
    vyr_imagefile::OutputGeometry geometry;
    geometry.width = 8;
    geometry.height = 4;
    vyr_imagefile::WriteOptions options;
    options.pngLevel = 6;
    std::string error;
    const std::string path = TempDir() + "/png-cancel.png";
    std::unique_ptr<vyr_imagefile::BandWriter> writer =
        vyr_imagefile::CreateBandWriter(path, vyr_imagefile::ImageFile_PNG, geometry, {}, {}, options, error);
    ASSERT_TRUE(writer) << error;
    vyr_imagefile::Band second;
    second.firstRow = 2;
    second.rows = 2;
    second.pixels.assign(geometry.RowBytes() * 2, 7);
    auto waiting = std::async(std::launch::async, [&] {
        std::string bandError;
        const bool ok = writer->EncodeBand(second, bandError);
        return ok ? std::string("encoded") : bandError;
    });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    writer->Cancel();
    EXPECT_EQ(waiting.get(), "cancelled");
}

// Pillow decodes the file, and Python's zlib inflates the joined IDAT data
// of every shape in one piece, checking its Adler-32.
TEST(PngBandWriterPeers, PillowAndZlibReadTheJoinedStream) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "python3-pil is not installed";
    std::string files;
    for (const Shape& s : kShapes) {
        const std::string path = TempDir() + "/png-peers-" + s.name + ".png";
        std::vector<unsigned char> converted;
        WritePng(s, 3, path, &converted);
        files += " " + path;
    }
    const std::string script =
        "import sys, struct, zlib\n"
        "from PIL import Image\n"
        "for path in sys.argv[1:]:\n"
        "    data = open(path, 'rb').read()\n"
        "    pos, idat = 8, b''\n"
        "    while pos < len(data):\n"
        "        n, kind = struct.unpack('>I4s', data[pos:pos + 8])\n"
        "        if kind == b'IDAT': idat += data[pos + 8:pos + 8 + n]\n"
        "        pos += 12 + n\n"
        "    zlib.decompress(idat)\n"
        "    image = Image.open(path)\n"
        "    image.load()\n"
        "    print(path, image.size, 'ok')\n";
    const std::string scriptPath = WriteTempFile("png_peers.py", script.data(), script.size());
    std::string output;
    EXPECT_EQ(RunCommand("/usr/bin/python3 " + scriptPath + files, &output), 0) << output;
}

}  // namespace
