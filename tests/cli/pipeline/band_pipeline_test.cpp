// The band pipeline with a reader and a writer of the test's own: every band
// reaches the writer once, in order, converted; a failure of the reader, of
// the encoding or of the writing at the first, a middle or the last band,
// on 1, 3 or 16 converting threads, ends the run with the one line of the
// first failure and nothing written after it. A side output gets every row
// as read, marked, in bands of its writer's own height.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/pipeline/BandConverter.h"
#include "cli/pipeline/BandPipeline.h"
#include "cli/pipeline/MemoryBands.h"
#include "profile/VYRColorManagementProfile.h"

using namespace vyr_test;

namespace {

constexpr int kWidth = 24, kHeight = 50, kBandRows = 4;  // 13 bands, the last of 2 rows

class RecordingWriter : public vyr_imagefile::BandWriter {
public:
    RecordingWriter(int failEncodeRow, int failWriteRow) : m_failEncodeRow(failEncodeRow), m_failWriteRow(failWriteRow) {}

    bool EncodeBand(vyr_imagefile::Band& band, std::string& error) const override {
        if (band.firstRow <= m_failEncodeRow && m_failEncodeRow < band.firstRow + band.rows) {
            error = "cannot encode row " + std::to_string(m_failEncodeRow);
            return false;
        }
        return true;
    }
    bool WriteBand(vyr_imagefile::Band& band, std::string& error) override {
        if (band.firstRow <= m_failWriteRow && m_failWriteRow < band.firstRow + band.rows) {
            error = "disk full at row " + std::to_string(m_failWriteRow);
            return false;
        }
        firstRows.push_back(band.firstRow);
        pixels.insert(pixels.end(), band.pixels.begin(), band.pixels.end());
        return true;
    }
    bool Finish(std::string&) override { return true; }

    std::vector<int> firstRows;
    std::vector<unsigned char> pixels;

private:
    int m_failEncodeRow, m_failWriteRow;
};

struct PipelineRun {
    bool ok = false;
    std::string error;
    RecordingWriter writer;
    PipelineRun(int failEncode, int failWrite) : writer(failEncode, failWrite) {}
};

// The converter of every run: 8-bit RGB rows of kWidth pixels from sRGB to
// Adobe RGB (1998).
void MakeConverter(vyr_cli::BandConverter& converter) {
    VYRColorManagementProfile from(API_LCMS), to(API_LCMS);
    ASSERT_TRUE(from.Create_sRGB());
    ASSERT_TRUE(to.Create_AdobeRGB());
    std::string error;
    ASSERT_TRUE(converter.Create(from, to, 0, kWidth, 8, false, false, false, error)) << error;
}

// The image every run writes: kWidth x kHeight.
vyr_imagefile::OutputGeometry Geometry() {
    vyr_imagefile::OutputGeometry geometry;
    geometry.width = kWidth;
    geometry.height = kHeight;
    return geometry;
}

// Bands of kBandRows rows on `threads` converting threads, from
// `sourceName` into out.png.
vyr_cli::PipelineSettings Settings(int threads, const char* sourceName) {
    vyr_cli::PipelineSettings settings;
    settings.threads = threads;
    settings.bandRows = kBandRows;
    settings.sourceName = sourceName;
    settings.outputName = "out.png";
    return settings;
}

// MemoryBandReader's rows converted in one go, as a run should write them.
void ConvertInOneGo(const vyr_cli::BandConverter& converter, std::vector<unsigned char>& out) {
    MemoryBandReader reader(kWidth, kHeight, 3, 8);
    std::vector<unsigned char> in(std::size_t(kWidth) * kHeight * 3);
    out.resize(in.size());
    std::string error;
    ASSERT_TRUE(reader.ReadRows(in.data(), kHeight, error)) << error;
    vyr_cli::BandConverter::Scratch scratch;
    ASSERT_TRUE(converter.Convert(in.data(), 3, kHeight, out.data(), scratch));
}

void RunPipeline(PipelineRun& run, int failRead, int threads) {
    vyr_cli::BandConverter converter;
    ASSERT_NO_FATAL_FAILURE(MakeConverter(converter));
    MemoryBandReader reader(kWidth, kHeight, 3, 8, failRead);
    run.ok = vyr_cli::RunBandPipeline(reader, converter, run.writer, Geometry(), Settings(threads, "in.png"), run.error);
}

class BandPipelineThreads : public ::testing::TestWithParam<int> {};

TEST_P(BandPipelineThreads, WritesEveryBandOnceInOrderConverted) {
    PipelineRun run(-1, -1);
    RunPipeline(run, -1, GetParam());
    ASSERT_TRUE(run.ok) << run.error;
    std::vector<int> expected;
    for (int row = 0; row < kHeight; row += kBandRows) expected.push_back(row);
    EXPECT_EQ(run.writer.firstRows, expected);

    // The same rows converted in one go.
    vyr_cli::BandConverter converter;
    ASSERT_NO_FATAL_FAILURE(MakeConverter(converter));
    std::vector<unsigned char> out;
    ASSERT_NO_FATAL_FAILURE(ConvertInOneGo(converter, out));
    EXPECT_EQ(run.writer.pixels, out);
}

INSTANTIATE_TEST_SUITE_P(Threads, BandPipelineThreads, ::testing::Values(1, 3, 16));

struct Failure {
    const char* name;
    int read, encode, write;  // the row at which that step fails, -1 for none
    const char* message;
};

const Failure kFailures[] = {
    {"ReadFirst", 0, -1, -1, "in.png: corrupt data at row 0"},
    {"ReadMiddle", 22, -1, -1, "in.png: corrupt data at row 22"},
    {"ReadLast", 49, -1, -1, "in.png: corrupt data at row 49"},
    {"EncodeFirst", -1, 1, -1, "out.png: cannot encode row 1"},
    {"EncodeMiddle", -1, 25, -1, "out.png: cannot encode row 25"},
    {"EncodeLast", -1, 48, -1, "out.png: cannot encode row 48"},
    {"WriteFirst", -1, -1, 3, "out.png: disk full at row 3"},
    {"WriteMiddle", -1, -1, 26, "out.png: disk full at row 26"},
    {"WriteLast", -1, -1, 49, "out.png: disk full at row 49"},
};

class BandPipelineFailures : public ::testing::TestWithParam<std::tuple<Failure, int>> {};

TEST_P(BandPipelineFailures, EndWithTheFirstFailureAndNothingAfterIt) {
    const Failure& f = std::get<0>(GetParam());
    PipelineRun run(f.encode, f.write);
    RunPipeline(run, f.read, std::get<1>(GetParam()));
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.error, f.message);
    // What was written is the bands before the failing one, in order.
    const int failRow = std::max({f.read, f.encode, f.write});
    for (std::size_t i = 0; i < run.writer.firstRows.size(); ++i) {
        EXPECT_EQ(run.writer.firstRows[i], int(i) * kBandRows);
        EXPECT_LT(run.writer.firstRows[i] + kBandRows - 1, failRow);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, BandPipelineFailures,
                         ::testing::Combine(::testing::ValuesIn(kFailures), ::testing::Values(1, 3, 16)),
                         [](const ::testing::TestParamInfo<std::tuple<Failure, int>>& info) {
                             return std::string(std::get<0>(info.param).name) + "On" +
                                    std::to_string(std::get<1>(info.param)) + "Threads";
                         });

// A reader that decodes on the converting threads, in groups of at least
// 10 rows: ReadBand only notes the band, DecodeBand makes its rows (and
// fails at `failAtRow`).
class DecodingReader : public MemoryBandReader {
public:
    explicit DecodingReader(int failAtRow) : MemoryBandReader(kWidth, kHeight, 3, 8), m_failAtRow(failAtRow) {}
    int DecodeRows() const override { return 10; }
    bool ReadBand(vyr_imagefile::Band& band, std::string&) override {
        groups.push_back({band.firstRow, band.rows});
        band.stream.assign(1, 1);
        band.input.resize(RowBytes() * std::size_t(band.rows));
        return true;
    }
    bool DecodeBand(vyr_imagefile::Band& band, std::string& error) const override {
        if (band.stream.size() != 1) return (error = "no stream", false);
        if (band.firstRow <= m_failAtRow && m_failAtRow < band.firstRow + band.rows)
            return (error = "corrupt stream at row " + std::to_string(m_failAtRow), false);
        for (int r = 0; r < band.rows; ++r)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    band.input[(std::size_t(r) * kWidth + std::size_t(x)) * 3 + std::size_t(c)] =
                        (unsigned char)Sample(x, band.firstRow + r, c, 8);
        return true;
    }
    std::vector<std::pair<int, int>> groups;

private:
    int m_failAtRow;
};

// Each test's converter, image and settings: from in.jpg on GetParam()
// converting threads.
class BandPipelineDecodingReader : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeConverter(converter)); }
    vyr_cli::BandConverter converter;
    const vyr_imagefile::OutputGeometry geometry = Geometry();
    const vyr_cli::PipelineSettings settings = Settings(GetParam(), "in.jpg");
    std::string error;
};

TEST_P(BandPipelineDecodingReader, ReadsGroupsOfWholeBandsAndWritesEveryBandInOrder) {
    DecodingReader reader(-1);
    RecordingWriter writer(-1, -1);
    ASSERT_TRUE(vyr_cli::RunBandPipeline(reader, converter, writer, geometry, settings, error)) << error;
    std::vector<int> expected;
    for (int row = 0; row < kHeight; row += kBandRows) expected.push_back(row);
    EXPECT_EQ(writer.firstRows, expected);
    // One converting thread: the reading thread decodes, through ReadRows,
    // beside it. More: groups of whole bands, one after the other, as many
    // as the threads need: of 3 bands (12 rows) while every thread still
    // has one.
    if (GetParam() == 1) {
        EXPECT_TRUE(reader.groups.empty());
        return;
    }
    int next = 0;
    for (const std::pair<int, int>& g : reader.groups) {
        EXPECT_EQ(g.first, next);
        EXPECT_TRUE(g.second % kBandRows == 0 || g.first + g.second == kHeight);
        next += g.second;
    }
    EXPECT_EQ(next, kHeight);
    if (GetParam() <= 3) EXPECT_EQ(reader.groups[0].second, 12);
    else EXPECT_EQ(reader.groups[0].second, kBandRows);
}

TEST_P(BandPipelineDecodingReader, WritesTheRowsAndStopsAtADecodingFailure) {
    DecodingReader reader(-1);
    RecordingWriter writer(-1, -1);
    ASSERT_TRUE(vyr_cli::RunBandPipeline(reader, converter, writer, geometry, settings, error)) << error;

    std::vector<unsigned char> out;
    ASSERT_NO_FATAL_FAILURE(ConvertInOneGo(converter, out));
    EXPECT_EQ(writer.pixels, out);

    if (GetParam() == 1) return;  // the reading thread decodes through ReadRows
    DecodingReader failing(30);
    RecordingWriter stopped(-1, -1);
    EXPECT_FALSE(vyr_cli::RunBandPipeline(failing, converter, stopped, geometry, settings, error));
    EXPECT_EQ(error, "in.jpg: corrupt stream at row 30");
    for (int row : stopped.firstRows) EXPECT_LT(row + kBandRows - 1, 30);
}

INSTANTIATE_TEST_SUITE_P(Threads, BandPipelineDecodingReader, ::testing::Values(1, 3, 16));

// A side output's writer of a band height of its own (0: any).
class SideWriter : public RecordingWriter {
public:
    SideWriter(int bandRows, int failWriteRow) : RecordingWriter(-1, failWriteRow), m_bandRows(bandRows) {}
    int BandRows() const override { return m_bandRows; }
    bool WriteBand(vyr_imagefile::Band& band, std::string& error) override {
        rows.push_back(band.rows);
        return RecordingWriter::WriteBand(band, error);
    }
    std::vector<int> rows;

private:
    int m_bandRows;
};

struct SideCase {
    const char* name;
    int sideRows;   // the side writer's band height
    bool decoding;  // the reader decodes on the converting threads
};
void PrintTo(const SideCase& c, std::ostream* os) { *os << c.name; }

const SideCase kSideCases[] = {
    {"AnyHeight", 0, false},
    {"SameHeight", kBandRows, false},
    {"OtherHeight", 7, false},        // gathered: 7 rows a band, the last of 1
    {"TallerThanTheImage", 64, false},  // gathered into one band
    {"AnyHeightDecoding", 0, true},
    {"OtherHeightDecoding", 6, true},
};

class BandPipelineSide : public ::testing::TestWithParam<std::tuple<SideCase, int>> {};

// The side output gets every row as read, marked, once, in order, in bands
// of its writer's height; a failure of its writing ends the run with its
// name.
TEST_P(BandPipelineSide, GetsEveryRowMarkedInBandsOfItsHeight) {
    const SideCase& c = std::get<0>(GetParam());
    VYRColorManagementProfile from(API_LCMS), to(API_LCMS);
    ASSERT_TRUE(from.Create_sRGB());
    ASSERT_TRUE(to.Create_AdobeRGB());
    vyr_cli::BandConverter converter;
    std::string error;
    ASSERT_TRUE(converter.Create(from, to, 0, kWidth, 8, false, false, false, error)) << error;
    vyr_imagefile::OutputGeometry geometry;
    geometry.width = kWidth;
    geometry.height = kHeight;
    vyr_cli::PipelineSettings settings;
    settings.threads = std::get<1>(GetParam());
    settings.bandRows = kBandRows;
    settings.sourceName = "in.png";
    settings.outputName = "out.png";
    for (int failRow : {-1, 23}) {
        SideWriter sideWriter(c.sideRows, failRow);
        vyr_cli::SideOutput side;
        side.writer = &sideWriter;
        side.name = "w.png";
        side.mark = [](unsigned char* rows, int count) {
            for (std::size_t i = 0; i < std::size_t(count) * kWidth * 3; ++i) rows[i] = (unsigned char)~rows[i];
        };
        settings.side = &side;
        std::unique_ptr<MemoryBandReader> reader(c.decoding ? new DecodingReader(-1)
                                                            : new MemoryBandReader(kWidth, kHeight, 3, 8));
        RecordingWriter writer(-1, -1);
        const bool ok = vyr_cli::RunBandPipeline(*reader, converter, writer, geometry, settings, error);
        if (failRow >= 0) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, "w.png: disk full at row 23");
            for (int row : sideWriter.firstRows) EXPECT_LT(row, 23);
            continue;
        }
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(writer.firstRows.size(), std::size_t((kHeight + kBandRows - 1) / kBandRows));
        const int height = c.sideRows > 0 ? c.sideRows : kBandRows;
        std::vector<int> firstRows, rows;
        for (int row = 0; row < kHeight; row += height) {
            firstRows.push_back(row);
            rows.push_back(std::min(height, kHeight - row));
        }
        EXPECT_EQ(sideWriter.firstRows, firstRows);
        EXPECT_EQ(sideWriter.rows, rows);
        MemoryBandReader plain(kWidth, kHeight, 3, 8);
        std::vector<unsigned char> marked(std::size_t(kWidth) * kHeight * 3);
        ASSERT_TRUE(plain.ReadRows(marked.data(), kHeight, error));
        side.mark(marked.data(), kHeight);
        EXPECT_EQ(sideWriter.pixels, marked);
    }
}

INSTANTIATE_TEST_SUITE_P(Heights, BandPipelineSide,
                         ::testing::Combine(::testing::ValuesIn(kSideCases), ::testing::Values(1, 3, 16)),
                         [](const ::testing::TestParamInfo<std::tuple<SideCase, int>>& info) {
                             return std::string(std::get<0>(info.param).name) + "On" +
                                    std::to_string(std::get<1>(info.param)) + "Threads";
                         });

}  // namespace
