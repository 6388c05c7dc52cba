// JPEG files with restart intervals decoded in bands on several threads,
// as the band pipeline reads them: the rows are byte for byte those of one
// sequential libjpeg decode, for files written by cjpeg -restart (rows and
// blocks, intervals across and inside MCU rows), by jpegtran -restart over
// Pillow's files (RGB and Adobe CMYK), and by the tool's own writer; for
// 4:2:0, 4:2:2, 4:4:4 and gray, sizes that are no multiple of the MCU, and
// bands that do and do not fall on the intervals. Progressive files and
// files without restart intervals stay with the sequential decoder. A
// restart marker renumbered or removed, or the data cut short, gives the
// sequential decoder's verdict, never other pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "cli/imagefile/ImageBands.h"
#include "cli/pipeline/BandConverter.h"
#include "cli/pipeline/BandPipeline.h"
#include "cli/pipeline/MemoryBands.h"
#include "profile/VYRColorManagementProfile.h"
#include "support/CommandOutput.h"
#include "support/TestSupport.h"

using namespace vyr_test;

namespace {

bool HaveTool(const char* name) { return RunCommand(std::string("command -v ") + name + " >/dev/null 2>&1") == 0; }

// A PPM (or PGM) of `width` x `height` with edges and gradients, for cjpeg.
std::string WriteNetpbm(const std::string& name, int width, int height, bool gray) {
    std::string bytes = std::string(gray ? "P5\n" : "P6\n") + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < (gray ? 1 : 3); ++c)
                bytes.push_back(char((x * (3 + c) + y * (5 - c) + ((x / 9 + y / 7) % 2) * 90 + (x * y) % 17) & 0xFF));
    return WriteTempFile(name, bytes.data(), bytes.size());
}

// The file's pixels through one sequential libjpeg decode, CMYK with an
// Adobe marker inverted as the tool reads it; empty when libjpeg warns.
struct Sequential {
    std::vector<unsigned char> rows;
    bool ok = false;
};

struct ThrowingErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void Throw(j_common_ptr cinfo) { longjmp(reinterpret_cast<ThrowingErrors*>(cinfo->err)->jump, 1); }
void Warn(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code != JWRN_EXTRANEOUS_DATA) Throw(cinfo);
}

Sequential DecodeSequentially(const std::vector<unsigned char>& file) {
    Sequential result;
    jpeg_decompress_struct cinfo{};
    ThrowingErrors errors;
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = Throw;
    errors.manager.emit_message = Warn;
    jpeg_create_decompress(&cinfo);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        result.rows.clear();
        return result;
    }
    jpeg_mem_src(&cinfo, file.data(), (unsigned long)file.size());
    jpeg_read_header(&cinfo, TRUE);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cinfo.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    const bool inverted = cmyk && cinfo.saw_Adobe_marker;
    jpeg_start_decompress(&cinfo);
    const std::size_t rowBytes = std::size_t(cinfo.output_width) * std::size_t(cinfo.output_components);
    result.rows.resize(rowBytes * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = result.rows.data() + rowBytes * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (inverted)
        for (unsigned char& b : result.rows) b = (unsigned char)(255 - b);
    result.ok = true;
    return result;
}

// The file read as the pipeline reads it: bands of `bandRows` (0: the rows
// the reader asks for) read in order, then decoded on 3 threads at once.
// `banded` says whether any band was left to DecodeBand.
struct BandedRead {
    std::vector<unsigned char> rows;
    bool ok = false, banded = false;
    std::string error;
};

BandedRead ReadInBands(const std::string& path, int bandRows) {
    BandedRead result;
    vyr_imagefile::ImageFileInfo info;
    std::unique_ptr<vyr_imagefile::BandReader> reader =
        vyr_imagefile::OpenBandReader(path, 1LL << 40, info, result.error);
    if (!reader) return result;
    const int rows = bandRows > 0 ? bandRows : std::max(1, reader->DecodeRows() > 0 ? reader->DecodeRows() : 64);
    std::vector<vyr_imagefile::Band> bands;
    for (int y = 0; y < reader->Height(); y += rows) {
        vyr_imagefile::Band band;
        band.firstRow = y;
        band.rows = std::min(rows, reader->Height() - y);
        if (!reader->ReadBand(band, result.error)) return result;
        result.banded = result.banded || !band.stream.empty();
        bands.push_back(std::move(band));
    }
    std::vector<std::string> errors(bands.size());
    std::vector<char> decoded(bands.size(), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (std::size_t b = std::size_t(t); b < bands.size(); b += 3)
                decoded[b] = reader->DecodeBand(bands[b], errors[b]);
        });
    for (std::thread& t : threads) t.join();
    for (std::size_t b = 0; b < bands.size(); ++b) {
        if (!decoded[b]) {
            result.error = errors[b];
            return result;
        }
        result.rows.insert(result.rows.end(), bands[b].input.begin(), bands[b].input.end());
    }
    result.ok = true;
    return result;
}

struct Case {
    const char* name;
    const char* make;  // a shell command from $SRC (PPM), $GRAY (PGM) or $PIL (Pillow's JPEG) into $OUT
    bool gray, pillow, banded;
};

const Case kCases[] = {
    {"Cjpeg420EveryRow", "cjpeg -restart 1 -quality 90 $SRC > $OUT", false, false, true},
    {"Cjpeg420EveryThirdRow", "cjpeg -restart 3 $SRC > $OUT", false, false, true},
    {"Cjpeg422", "cjpeg -restart 1 -sample 2x1 $SRC > $OUT", false, false, true},
    {"Cjpeg444", "cjpeg -restart 2 -sample 1x1 $SRC > $OUT", false, false, true},
    {"CjpegIntervalsInsideRows", "cjpeg -restart 9B $SRC > $OUT", false, false, true},       // 63 MCUs a row: 7 intervals
    {"CjpegIntervalsAcrossRows", "cjpeg -restart 10B -sample 1x1 $SRC > $OUT", false, false, true},  // 126 a row: lcm 630
    {"CjpegGray", "cjpeg -restart 1 -grayscale $GRAY > $OUT", true, false, true},
    {"CjpegOptimizedHuffman", "cjpeg -restart 1 -optimize $SRC > $OUT", false, false, true},
    {"CjpegProgressive", "cjpeg -restart 1 -progressive $SRC > $OUT", false, false, false},
    {"CjpegNoRestarts", "cjpeg $SRC > $OUT", false, false, false},
    {"PillowRgb", "jpegtran -restart 1 -copy all $PIL > $OUT", false, true, true},
    {"PillowAdobeCmyk", "jpegtran -restart 2 -copy all $PIL > $OUT", false, true, true},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr int kWidth = 1001, kHeight = 333;  // no multiple of any MCU

std::string MakeFile(const Case& c) {
    const std::string dir = TempDir();
    const std::string out = dir + "/restart-" + c.name + ".jpg";
    std::string env = "SRC=" + WriteNetpbm("restart-src.ppm", kWidth, kHeight, false) +
                      " GRAY=" + WriteNetpbm("restart-src.pgm", kWidth, kHeight, true) + " OUT=" + out;
    if (c.pillow) {
        const bool cmyk = std::string(c.name).find("Cmyk") != std::string::npos;
        const std::string pil = dir + "/restart-pillow-" + c.name + ".jpg";
        const std::string script = std::string("from PIL import Image\n") + "im = Image.open('" + dir +
                                   "/restart-src.ppm')\n" + (cmyk ? "im = im.convert('CMYK')\n" : "") +
                                   "im.save('" + pil + "', quality=88)\n";
        const std::string scriptPath = WriteTempFile(std::string("restart-pillow-") + c.name + ".py", script.data(), script.size());
        if (RunCommand("/usr/bin/python3 " + scriptPath) != 0) return "";
        env += " PIL=" + pil;
    }
    if (RunCommand(env + " sh -c '" + c.make + "'") != 0) return "";
    return out;
}

class JpegRestartBands : public ::testing::TestWithParam<Case> {};

TEST_P(JpegRestartBands, SameRowsAsOneSequentialDecode) {
    const Case& c = GetParam();
    if (!HaveTool("cjpeg") || !HaveTool("jpegtran")) GTEST_SKIP() << "libjpeg-turbo-progs is not installed";
    if (c.pillow && !HavePillowAndExiftool()) GTEST_SKIP() << "python3-pil is not installed";
    const std::string path = MakeFile(c);
    ASSERT_FALSE(path.empty());
    const Sequential reference = DecodeSequentially(ReadFile(path));
    ASSERT_TRUE(reference.ok);
    // The reader's own rows, 8, 13 (inside the MCU rows), 64 and the ones
    // it asks for.
    for (int bandRows : {0, 8, 13, 64}) {
        const BandedRead read = ReadInBands(path, bandRows);
        ASSERT_TRUE(read.ok) << bandRows << ": " << read.error;
        EXPECT_EQ(read.banded, c.banded) << bandRows;
        EXPECT_TRUE(read.rows == reference.rows) << bandRows << " rows a band";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, JpegRestartBands, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The tool's writer (a restart marker every MCU row) read back in bands.
TEST(JpegRestartBandsOwnWriter, SameRowsAsOneSequentialDecode) {
    struct Shape {
        int width, height, channels, subsampling;
    };
    for (const Shape& s : {Shape{1500, 707, 3, 420}, Shape{777, 301, 3, 422}, Shape{640, 97, 1, 420},
                           Shape{333, 250, 4, 444}}) {
        vyr_imagefile::OutputGeometry geometry;
        geometry.width = s.width;
        geometry.height = s.height;
        geometry.channels = s.channels;
        geometry.bits = 8;
        if (s.channels == 4) geometry.cmyk = true;
        vyr_imagefile::WriteOptions options;
        options.jpegQuality = 90;
        options.jpegSubsampling = s.subsampling;
        std::string error;
        const std::string path = TempDir() + "/restart-own-" + std::to_string(s.width) + ".jpg";
        std::unique_ptr<vyr_imagefile::BandWriter> writer =
            vyr_imagefile::CreateBandWriter(path, vyr_imagefile::ImageFile_JPEG, geometry, {}, {}, options, error);
        ASSERT_TRUE(writer) << error;
        MemoryBandReader source(s.width, s.height, s.channels, 8);
        for (int y = 0; y < s.height; y += writer->BandRows()) {
            vyr_imagefile::Band band;
            band.firstRow = y;
            band.rows = std::min(writer->BandRows(), s.height - y);
            band.pixels.resize(std::size_t(s.width) * s.channels * band.rows);
            ASSERT_TRUE(source.ReadRows(band.pixels.data(), band.rows, error));
            ASSERT_TRUE(writer->EncodeBand(band, error)) << error;
            ASSERT_TRUE(writer->WriteBand(band, error)) << error;
        }
        ASSERT_TRUE(writer->Finish(error)) << error;
        const Sequential reference = DecodeSequentially(ReadFile(path));
        ASSERT_TRUE(reference.ok) << s.width;
        for (int bandRows : {0, 16, 40}) {
            const BandedRead read = ReadInBands(path, bandRows);
            ASSERT_TRUE(read.ok) << read.error;
            EXPECT_TRUE(read.banded);
            EXPECT_TRUE(read.rows == reference.rows) << s.width << "x" << s.height << ", " << bandRows << " rows a band";
        }
    }
}

// The offsets of a file's restart markers in its scan.
std::vector<std::size_t> RestartMarkers(const std::vector<unsigned char>& file) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7) at.push_back(i);
    return at;
}

TEST(JpegRestartBandsDamaged, GiveTheSequentialVerdictNeverOtherPixels) {
    if (!HaveTool("cjpeg")) GTEST_SKIP() << "libjpeg-turbo-progs is not installed";
    const std::string src = WriteNetpbm("restart-damaged.ppm", kWidth, kHeight, false);
    const std::string good = TempDir() + "/restart-damaged.jpg";
    ASSERT_EQ(RunCommand("cjpeg -restart 1 " + src + " > " + good), 0);
    const std::vector<unsigned char> file = ReadFile(good);
    const std::vector<std::size_t> markers = RestartMarkers(file);
    ASSERT_GT(markers.size(), 10u);
    struct Damage {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    std::vector<Damage> damages;
    for (std::size_t which : {std::size_t(0), markers.size() / 2, markers.size() - 1}) {
        std::vector<unsigned char> renumbered = file;
        renumbered[markers[which] + 1] = (unsigned char)(0xD0 + ((renumbered[markers[which] + 1] - 0xD0 + 3) & 7));
        damages.push_back({"renumbered", renumbered});
        std::vector<unsigned char> removed = file;
        removed.erase(removed.begin() + long(markers[which]), removed.begin() + long(markers[which] + 2));
        damages.push_back({"removed", removed});
    }
    std::vector<unsigned char> cut(file.begin(), file.begin() + long(markers[markers.size() / 2] + 40));
    damages.push_back({"cut short", cut});
    std::vector<unsigned char> noEnd(file.begin(), file.end() - 2);
    damages.push_back({"no end marker", noEnd});
    std::vector<unsigned char> padded = file;  // fill bytes before a marker lose nothing
    padded.insert(padded.begin() + long(markers[3]), {0xFF, 0xFF, 0xFF});
    damages.push_back({"fill bytes", padded});
    for (std::size_t d = 0; d < damages.size(); ++d) {
        const std::string path = WriteTempFile("restart-damaged-" + std::to_string(d) + ".jpg",
                                               damages[d].bytes.data(), damages[d].bytes.size());
        const Sequential reference = DecodeSequentially(damages[d].bytes);
        for (int bandRows : {0, 16}) {
            const BandedRead read = ReadInBands(path, bandRows);
            EXPECT_EQ(read.ok, reference.ok) << damages[d].name << " " << d << ": " << read.error;
            if (read.ok && reference.ok) {
                EXPECT_TRUE(read.rows == reference.rows) << damages[d].name << " " << d;
            }
        }
    }
}

// Through the pipeline on 1, 3 and 16 threads, into a writer that keeps the
// rows: the same rows as one sequential decode.
class KeepingWriter : public vyr_imagefile::BandWriter {
public:
    bool WriteBand(vyr_imagefile::Band& band, std::string&) override {
        rows.insert(rows.end(), band.pixels.begin(), band.pixels.end());
        return true;
    }
    bool Finish(std::string&) override { return true; }
    std::vector<unsigned char> rows;
};

TEST(JpegRestartBandsPipeline, SameRowsOnEveryThreadCount) {
    if (!HaveTool("cjpeg")) GTEST_SKIP() << "libjpeg-turbo-progs is not installed";
    const std::string src = WriteNetpbm("restart-pipeline.ppm", 1201, 1057, false);
    const std::string path = TempDir() + "/restart-pipeline.jpg";
    ASSERT_EQ(RunCommand("cjpeg -restart 1 " + src + " > " + path), 0);
    const Sequential reference = DecodeSequentially(ReadFile(path));
    ASSERT_TRUE(reference.ok);
    // 8-bit RGB to itself through the quad route is exact: the rows pass as
    // they are decoded.
    for (int threads : {1, 3, 16}) {
        for (int bandRows : {16, 14}) {
            std::string error;
            vyr_imagefile::ImageFileInfo info;
            std::unique_ptr<vyr_imagefile::BandReader> reader = vyr_imagefile::OpenBandReader(path, 1LL << 40, info, error);
            ASSERT_TRUE(reader) << error;
            ASSERT_GT(reader->DecodeRows(), 0);
            vyr_imagefile::OutputGeometry geometry;
            geometry.width = reader->Width();
            geometry.height = reader->Height();
            geometry.channels = 3;
            geometry.bits = 8;
            VYRColorManagementProfile from(API_LCMS);
            ASSERT_TRUE(from.Create_sRGB());
            vyr_cli::BandConverter converter;
            ASSERT_TRUE(converter.Create(from, from, 0, geometry.width, 8, false, false, false, error)) << error;
            KeepingWriter writer;
            vyr_cli::PipelineSettings settings;
            settings.threads = threads;
            settings.bandRows = bandRows;
            ASSERT_TRUE(vyr_cli::RunBandPipeline(*reader, converter, writer, geometry, settings, error)) << error;
            ASSERT_EQ(writer.rows.size(), reference.rows.size());
            // sRGB to sRGB may move a code by one; the pipeline's rows are
            // compared with the same conversion of the sequential rows.
            std::vector<unsigned char> converted(reference.rows.size());
            vyr_cli::BandConverter::Scratch scratch;
            ASSERT_TRUE(converter.Convert(reference.rows.data(), 3, geometry.height, converted.data(), scratch));
            EXPECT_TRUE(writer.rows == converted) << threads << " threads, " << bandRows << " rows a band";
        }
    }
}

}  // namespace
