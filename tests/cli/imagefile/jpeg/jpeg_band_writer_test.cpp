// JPEG encoded band by band on the converting threads and joined into one
// scan with restart markers: on 1, 3 and 16 threads the files are byte for
// byte the same and decode to exactly the pixels of one libjpeg compressor
// given the same rows (restart markers change only the entropy coding), for
// heights that are no multiple of the MCU, one row, every subsampling, gray
// and 16-bit rows; Pillow reads them.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "cli/imagefile/ImageBands.h"
#include "cli/pipeline/BandConverter.h"
#include "cli/pipeline/BandPipeline.h"
#include "cli/pipeline/MemoryBands.h"
#include "profile/VYRColorManagementProfile.h"
#include "support/CommandOutput.h"
#include "support/TestSupport.h"

using namespace vyr_test;

namespace {

// One image to encode. Both encoders start from it: WriteJpeg sends the rows through the band
// pipeline, EncodeInOneGo gives the same converted rows to a single compressor, and the tests
// compare what Decode makes of the two files. An even channel count means the last channel is
// alpha, and one or two channels mean gray.
struct Shape {
    const char* name;
    int width, height, channels, bits, subsampling;
};

// The heights leave a partial last MCU row: 707 is 44 * 16 + 3 for 4:2:0, whose MCU is 16 rows
// high, and 461 is 57 * 8 + 5 for 4:2:2, where it is 8.
const Shape kShapes[] = {
    {"OneRow", 41, 1, 3, 8, 420},
    {"ManyBands420NoMultipleOfTheMcu", 1500, 707, 3, 8, 420},
    {"ManyBands422", 1500, 461, 3, 8, 422},
    {"ManyBands444", 1200, 333, 3, 8, 444},
    {"Gray", 1700, 651, 1, 8, 420},
    {"Rgba16", 900, 301, 4, 16, 420},
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

// sRGB to sRGB, or gray to gray: the conversion the writer's rows go
// through.
void MakeConverter(const Shape& s, vyr_cli::BandConverter& converter) {
    // 1 channel gives gray without alpha, 3 colour without alpha, 4 colour with alpha.
    const bool gray = s.channels <= 2, alpha = s.channels % 2 == 0;
    VYRColorManagementProfile from(API_LCMS), to(API_LCMS);
    if (gray) {
        ASSERT_TRUE(from.CreateFromFile(kFreeGray));
        ASSERT_TRUE(to.CreateFromFile(kFreeGray));
    } else {
        ASSERT_TRUE(from.Create_sRGB());
        ASSERT_TRUE(to.Create_sRGB());
    }
    std::string error;
    ASSERT_TRUE(converter.Create(from, to, 0, s.width, s.bits, gray, gray, alpha, error)) << error;
}

// The rows the writer is given: the reader's rows converted.
std::vector<unsigned char> Rows(const Shape& s) {
    // WriteJpeg builds its reader from the same four values, so both encoders start from the same
    // source rows.
    MemoryBandReader reader(s.width, s.height, s.channels, s.bits);
    // The cast comes first so that the whole product is computed in size_t. Rgba16 takes 900 * 301
    // * 4 * 2 = 2167200 bytes, and the converted rows need as many because channels and depth stay
    // the same.
    std::vector<unsigned char> in(std::size_t(s.width) * s.height * s.channels * (s.bits / 8)), rows(in.size());
    std::string error;
    EXPECT_TRUE(reader.ReadRows(in.data(), s.height, error));
    vyr_cli::BandConverter converter;
    MakeConverter(s, converter);
    vyr_cli::BandConverter::Scratch scratch;
    EXPECT_TRUE(converter.Convert(in.data(), s.channels, s.height, rows.data(), scratch));
    return rows;
}

// Returns void because the ASSERT macros need it; a failure is recorded in the running test and
// leaves only this function.
void WriteJpeg(const Shape& s, int threads, const std::string& path) {
    vyr_cli::BandConverter converter;
    MakeConverter(s, converter);
    std::string error;
    vyr_imagefile::OutputGeometry geometry;
    geometry.width = s.width;
    geometry.height = s.height;
    geometry.channels = s.channels;
    geometry.bits = s.bits;
    vyr_imagefile::WriteOptions options;
    // Quality and subsampling must match those in EncodeInOneGo: other quantization tables or
    // sampling factors would decode to other pixels.
    options.jpegQuality = 92;
    options.jpegSubsampling = s.subsampling;
    std::unique_ptr<vyr_imagefile::BandWriter> writer =
        vyr_imagefile::CreateBandWriter(path, vyr_imagefile::ImageFile_JPEG, geometry, {}, {}, options, error);
    ASSERT_TRUE(writer) << error;
    MemoryBandReader reader(s.width, s.height, s.channels, s.bits);
    vyr_cli::PipelineSettings settings;
    settings.threads = threads;
    // The band height is the writer's choice, so it has to exist before the pipeline settings are
    // complete.
    settings.bandRows = writer->BandRows();
    ASSERT_GT(settings.bandRows, 0);
    ASSERT_TRUE(vyr_cli::RunBandPipeline(reader, converter, *writer, geometry, settings, error)) << error;
    ASSERT_TRUE(writer->Finish(error)) << error;
}

// The pixels a JPEG file decodes to, through libjpeg.
std::vector<unsigned char> Decode(const std::vector<unsigned char>& file, int* components) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from this buffer without copying it, so `file` must stay alive until
    // decompression ends.
    jpeg_mem_src(&cinfo, file.data(), (unsigned long)file.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    *components = cinfo.output_components;
    const std::size_t rowBytes = std::size_t(cinfo.output_width) * std::size_t(cinfo.output_components);
    std::vector<unsigned char> pixels(rowBytes * cinfo.output_height);
    // jpeg_read_scanlines advances output_scanline, which both places the next row in `pixels` and
    // ends the loop.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + rowBytes * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

// One libjpeg compressor, no restart markers, given the same 8-bit rows.
std::vector<unsigned char> EncodeInOneGo(const Shape& s) {
    const std::vector<unsigned char> rows = Rows(s);
    const int colours = s.channels <= 2 ? 1 : 3;
    std::vector<unsigned char> narrow(std::size_t(s.width) * colours);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 libjpeg allocates the memory itself and enlarges it as needed.
    // `bytes` and `size` are final only after jpeg_finish_compress, and the caller frees the
    // buffer.
    jpeg_mem_dest(&cinfo, &bytes, &size);
    cinfo.image_width = JDIMENSION(s.width);
    cinfo.image_height = JDIMENSION(s.height);
    cinfo.input_components = colours;
    cinfo.in_color_space = colours == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. They also reset quality and
    // sampling factors, so those are set afterwards.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    if (colours == 3) {
        // Luma factors relative to chroma at 1x1: 420 gives 2x2, 422 gives 2x1 and 444 gives 1x1.
        // Gray keeps the defaults.
        cinfo.comp_info[0].h_samp_factor = s.subsampling == 444 ? 1 : 2;
        cinfo.comp_info[0].v_samp_factor = s.subsampling == 420 ? 2 : 1;
        for (int c = 1; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t rowBytes = std::size_t(s.width) * s.channels * (s.bits / 8);
    for (int y = 0; y < s.height; ++y) {
        const unsigned char* row = rows.data() + rowBytes * y;
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < colours; ++c) {
                // The source steps by all channels but only the colours are copied, which drops
                // alpha: in Rgba16 the pixel at x = 2 reads samples 8 to 10 and fills narrow[6] to
                // narrow[8].
                const std::size_t i = std::size_t(x) * s.channels + c;
                // 16-bit samples are scaled to 8 bits with rounding to nearest: 128 gives 0, 129
                // gives 1, 32768 gives 128 and 65535 gives 255. The largest intermediate value,
                // 16744192, fits in 32 bits.
                narrow[std::size_t(x) * colours + c] =
                    s.bits == 16 ? (unsigned char)((reinterpret_cast<const uint16_t*>(row)[i] * 255u + 32767u) / 65535u)
                                 : row[i];
            }
        JSAMPROW pointer = narrow.data();
        jpeg_write_scanlines(&cinfo, &pointer, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<unsigned char> file(bytes, bytes + size);
    std::free(bytes);
    return file;
}

class JpegBandWriter : public ::testing::TestWithParam<Shape> {};

TEST_P(JpegBandWriter, SameFileOnEveryThreadCountDecodingAsOneCompressor) {
    const Shape& s = GetParam();
    int components = 0, referenceComponents = 0;
    // The reference does not depend on the thread count, so it is made once for all three runs.
    const std::vector<unsigned char> reference = Decode(EncodeInOneGo(s), &referenceComponents);
    std::vector<unsigned char> first;
    for (int threads : {1, 3, 16}) {
        const std::string path = TempDir() + "/jpeg-bands-" + s.name + "-" + std::to_string(threads) + ".jpg";
        WriteJpeg(s, threads, path);
        const std::vector<unsigned char> bytes = ReadFile(path);
        // The one-thread file becomes the standard for the runs on 3 and 16 threads. Each file is
        // also decoded, since equal files alone would not show that the pixels are right.
        if (first.empty()) first = bytes;
        else EXPECT_EQ(bytes, first) << threads << " threads";
        EXPECT_EQ(Decode(bytes, &components), reference) << threads << " threads";
        EXPECT_EQ(components, referenceComponents);
    }
}

// The shape names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Shapes, JpegBandWriter, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) { return info.param.name; });

TEST(JpegBandWriterPeers, PillowReadsTheJoinedScan) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "python3-pil is not installed";
    std::string files;
    for (const Shape& s : kShapes) {
        const std::string path = TempDir() + "/jpeg-peers-" + s.name + ".jpg";
        WriteJpeg(s, 3, path);
        files += " " + path;
    }
    // Image.open reads little more than the header; load() makes Pillow decode the scan, across
    // the restart markers.
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "for path in sys.argv[1:]:\n"
        "    image = Image.open(path)\n"
        "    image.load()\n"
        "    print(path, image.size, 'ok')\n";
    const std::string scriptPath = WriteTempFile("jpeg_peers.py", script.data(), script.size());
    std::string output;
    // `-W error` turns Python warnings into exceptions, so a file Pillow merely warns about also
    // gives a nonzero exit status. One run takes all the files, and the printed lines show which
    // ones were read before a failure.
    EXPECT_EQ(RunCommand("/usr/bin/python3 -W error " + scriptPath + files, &output), 0) << output;
}

}  // namespace
