// vyrcolor-cli writing HDR: SDR and HDR sources into BT.2100 PQ and HLG (and
// Display P3 PQ), checked against hdr_reference.py's independent evaluation
// of the Recommendations' formulas and against their published values;
// PQ -> HLG -> PQ round trips; the files read back by the reference
// decoders (avifdec, libheif, jxlinfo and djxl) with their code points and
// depth; the content light level of PNG and HEIF against
// content_light_reference.py's evaluation of the decoded samples; the
// formats that cannot say PQ or HLG refused with the reason.
#include <gtest/gtest.h>

#include <libheif/heif.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands/convert/FixtureFolder.h"
#include "cli/commands/convert/ToolProcess.h"
#include "support/CommandOutput.h"
#include "support/FilePixels.h"
#include "support/TestSupport.h"

#ifdef VYR_CLI_PATH

using namespace vyr_test;

namespace {

std::string Fixtures() { return TempDir() + "/hdr-output"; }
std::string Fixture(const std::string& name) { return Fixtures() + "/" + name; }

class HdrOutput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!MakeFolderOnce(Fixtures())) return;
        ASSERT_TRUE(RunFixtureScript("hdr_reference.py", Fixtures()));
    }
};

// hdr_reference.py's expectations: case -> the R, G, B of each pixel.
std::map<std::string, std::vector<std::vector<int>>> Expected() {
    std::map<std::string, std::vector<std::vector<int>>> expected;
    std::ifstream in(Fixture("expected.txt"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        int index = 0, r = 0, g = 0, b = 0;
        fields >> name >> index >> r >> g >> b;
        expected[name].push_back({r, g, b});
    }
    return expected;
}

// The worst difference, in 16-bit codes, between a converted file and the
// reference's values.
int WorstAgainst(const FilePixels& got, const std::vector<std::vector<int>>& want) {
    EXPECT_EQ(got.bits, 16);
    EXPECT_EQ(got.width, int(want.size()));
    if (got.bits != 16 || got.width != int(want.size()) || got.planes.size() < 3) return 1 << 20;
    int worst = 0;
    for (int x = 0; x < got.width; ++x)
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(got.At(c, x) - want[std::size_t(x)][std::size_t(c)]));
    return worst;
}

// The data of a PNG's chunk, empty when it has none.
std::vector<unsigned char> Chunk(const std::string& path, const char* kind) {
    const std::vector<unsigned char> file = ReadFile(path);
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::size_t length = (std::size_t(file[at]) << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
        if (at + 12 + length > file.size()) break;
        if (std::memcmp(&file[at + 4], kind, 4) == 0)
            return std::vector<unsigned char>(file.begin() + long(at + 8), file.begin() + long(at + 8 + length));
        at += 12 + length;
    }
    return {};
}

TEST_F(HdrOutput, ConversionsAgreeWithTheBT2100Formulas) {
    const auto expected = Expected();
    const struct {
        const char* source;
        const char* to;
        const char* reference;
        const char* note;
    } cases[] = {
        {"sdr16.png", "rec2100-pq", "sdr-to-pq", "SDR to HDR (PQ): its white at 203 cd/m2"},
        {"sdr16.png", "rec2100-hlg", "sdr-to-hlg", "SDR to HDR (HLG): its white at 203 cd/m2"},
        {"pq16.png", "rec2100-hlg", "pq-to-hlg", "HDR (PQ) to HDR (HLG) in display light, HLG on a 1000 cd/m2 display"},
        {"hlg16.png", "rec2100-pq", "hlg-to-pq", "HDR (HLG) to HDR (PQ) in display light"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        const std::string out = Fixture(std::string(c.reference) + ".png");
        const ToolResult r = RunTool({"convert", Fixture(c.source), out, "--to", c.to});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find(c.note), std::string::npos) << r.output;
        const auto want = expected.find(c.reference);
        ASSERT_NE(want, expected.end());
        // Within 0.03% of full scale: BT.2087 publishes its matrix to four
        // decimals, the profiles hold s15Fixed16 colorants.
        EXPECT_LE(WorstAgainst(ReadPixels(out), want->second), 20);
    }
}

TEST_F(HdrOutput, TheSdrWhiteLandsOnTheReferenceWhiteOfBT2408) {
    // BT.2408: the reference white of 203 cd/m^2 is PQ 58 % and HLG 75 %.
    ASSERT_EQ(RunTool({"convert", Fixture("sdr16.png"), Fixture("white-pq.png"), "--to", "rec2100-pq"}).exitCode, 0);
    ASSERT_EQ(RunTool({"convert", Fixture("sdr16.png"), Fixture("white-hlg.png"), "--to", "rec2100-hlg"}).exitCode, 0);
    EXPECT_NEAR(ReadPixels(Fixture("white-pq.png")).At(1, 0) / 65535.0, 0.5807, 0.0002);
    EXPECT_NEAR(ReadPixels(Fixture("white-hlg.png")).At(1, 0) / 65535.0, 0.7500, 0.0002);
    // --hdr-white places it elsewhere: 100 cd/m^2 is PQ 0.5081 (ST 2084).
    const ToolResult r =
        RunTool({"convert", Fixture("sdr16.png"), Fixture("white100-pq.png"), "--to", "rec2100-pq", "--hdr-white", "100"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("its white at 100 cd/m2"), std::string::npos) << r.output;
    EXPECT_NEAR(ReadPixels(Fixture("white100-pq.png")).At(1, 0) / 65535.0, 0.5081, 0.0002);
    // Black stays black.
    EXPECT_EQ(ReadPixels(Fixture("white-pq.png")).At(0, 7), 0);
}

TEST_F(HdrOutput, PqToHlgAndBackRoundTrips) {
    ASSERT_EQ(RunTool({"convert", Fixture("pq16.png"), Fixture("trip-hlg.png"), "--to", "rec2100-hlg"}).exitCode, 0);
    ASSERT_EQ(RunTool({"convert", Fixture("trip-hlg.png"), Fixture("trip-pq.png"), "--to", "rec2100-pq"}).exitCode, 0);
    ASSERT_EQ(RunTool({"convert", Fixture("hlg16.png"), Fixture("trip2-pq.png"), "--to", "rec2100-pq"}).exitCode, 0);
    ASSERT_EQ(RunTool({"convert", Fixture("trip2-pq.png"), Fixture("trip2-hlg.png"), "--to", "rec2100-hlg"}).exitCode, 0);
    for (const auto& pair : {std::make_pair("pq16.png", "trip-pq.png"), std::make_pair("hlg16.png", "trip2-hlg.png")}) {
        SCOPED_TRACE(pair.second);
        const FilePixels a = ReadPixels(Fixture(pair.first)), b = ReadPixels(Fixture(pair.second));
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(b.bits, 16);
        int worst = 0;
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a.At(c, x) - b.At(c, x)));
        EXPECT_LE(worst, 2);
    }
}

TEST_F(HdrOutput, DisplayP3PqKeepsTheLightOfBT2020Pq) {
    // The greys keep their PQ signal (both white points are D65); colours
    // change, since the same light needs other amounts of P3's primaries.
    const ToolResult r = RunTool({"convert", Fixture("pq16.png"), Fixture("p3-pq.png"), "--to", "displayp3-pq"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const FilePixels source = ReadPixels(Fixture("pq16.png")), p3 = ReadPixels(Fixture("p3-pq.png"));
    for (int x : {0, 1, 2, 6})
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p3.At(c, x), source.At(c, x), 8) << x;
    EXPECT_GT(std::abs(p3.At(0, 3) - source.At(0, 3)), 500);
    EXPECT_EQ(Chunk(Fixture("p3-pq.png"), "cICP"), (std::vector<unsigned char>{12, 16, 0, 1}));
}

// Many bands on several converting threads at once, through one HDR
// conversion: the same samples as on one thread.
TEST_F(HdrOutput, ThreadsGiveTheSameSamples) {
    for (const char* threads : {"1", "4"}) {
        const ToolResult r = RunTool({"convert", Fixture("ramp16.png"), Fixture(std::string("ramp-hlg-") + threads + ".png"),
                                   "--to", "rec2100-hlg", "--threads", threads, "--png-level", "1"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    const FilePixels one = ReadPixels(Fixture("ramp-hlg-1.png")), four = ReadPixels(Fixture("ramp-hlg-4.png"));
    EXPECT_EQ(one.bits, 16);
    EXPECT_EQ(one.width, 640);
    EXPECT_EQ(one.planes, four.planes);
}

TEST_F(HdrOutput, APngHoldsCicpAndAProfileForSdrReaders) {
    const std::string out = Fixture("sdr-to-pq.png");
    ASSERT_EQ(RunTool({"convert", Fixture("sdr16.png"), out, "--to", "rec2100-pq"}).exitCode, 0);
    EXPECT_EQ(Chunk(out, "cICP"), (std::vector<unsigned char>{9, 16, 0, 1}));
    const std::vector<unsigned char> header = Chunk(out, "IHDR");
    ASSERT_EQ(header.size(), 13u);
    EXPECT_EQ(header[8], 16);  // bit depth
    EXPECT_FALSE(Chunk(out, "iCCP").empty());
    // Read back, it is HDR (and into SDR mapped, not taken for SDR).
    const ToolResult back = RunTool({"convert", out, Fixture("pq-back-to-srgb.png")});
    ASSERT_EQ(back.exitCode, 0) << back.output;
    EXPECT_NE(back.output.find("HDR (PQ) to SDR by --hdr clip"), std::string::npos) << back.output;
    const FilePixels sdr = ReadPixels(Fixture("sdr16.png")), again = ReadPixels(Fixture("pq-back-to-srgb.png"));
    for (int x = 0; x < sdr.width; ++x)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(again.At(c, x), sdr.At(c, x), 160) << x;
}

// The nclx box of a HEIF or AVIF, through libheif.
bool NclxOf(const std::string& path, int& primaries, int& transfer, int& depth) {
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_color_profile_nclx* nclx = nullptr;
    bool ok = heif_context_read_from_file(context, path.c_str(), nullptr).code == heif_error_Ok &&
              heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
              heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok && nclx;
    if (ok) {
        primaries = int(nclx->color_primaries);
        transfer = int(nclx->transfer_characteristics);
        depth = heif_image_handle_get_luma_bits_per_pixel(handle);
    }
    if (nclx) heif_nclx_color_profile_free(nclx);
    if (handle) heif_image_handle_release(handle);
    heif_context_free(context);
    return ok;
}

TEST_F(HdrOutput, AvifHeifAndJxlSayTheirEncodingToTheReferenceDecoders) {
    const struct {
        const char* out;
        std::vector<std::string> options;
        int primaries, transfer, depth;
    } cases[] = {
        {"pq.avif", {"--to", "rec2100-pq"}, 9, 16, 10},
        {"hlg-12.avif", {"--to", "rec2100-hlg", "--bits", "12"}, 9, 18, 12},
        {"p3-pq.heic", {"--to", "displayp3-pq"}, 12, 16, 10},
        {"hlg.heic", {"--to", "rec2100-hlg", "--lossless"}, 9, 18, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        std::vector<std::string> arguments = {"convert", Fixture("sdr16.png"), Fixture(c.out)};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolResult r = RunTool(arguments);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        int primaries = 0, transfer = 0, depth = 0;
        ASSERT_TRUE(NclxOf(Fixture(c.out), primaries, transfer, depth));
        EXPECT_EQ(primaries, c.primaries);
        EXPECT_EQ(transfer, c.transfer);
        EXPECT_EQ(depth, c.depth);
    }
    const std::string avif = OutputOf("avifdec --info " + Fixture("pq.avif"));
    EXPECT_NE(avif.find("Transfer Char. : 16"), std::string::npos) << avif;
    EXPECT_NE(avif.find("ICC Profile    : Present"), std::string::npos) << avif;

    ASSERT_EQ(RunTool({"convert", Fixture("sdr16.png"), Fixture("pq.jxl"), "--to", "rec2100-pq", "--lossless"}).exitCode, 0);
    ASSERT_EQ(RunTool({"convert", Fixture("sdr16.png"), Fixture("hlg.jxl"), "--to", "rec2100-hlg"}).exitCode, 0);
    const std::string pq = OutputOf("jxlinfo " + Fixture("pq.jxl")), hlg = OutputOf("jxlinfo " + Fixture("hlg.jxl"));
    EXPECT_NE(pq.find("Rec.2100 primaries, PQ transfer function"), std::string::npos) << pq;
    EXPECT_NE(pq.find("intensity_target: 10000"), std::string::npos) << pq;
    EXPECT_NE(pq.find("lossless, 16-bit RGB"), std::string::npos) << pq;
    EXPECT_NE(hlg.find("Rec.2100 primaries, HLG transfer function"), std::string::npos) << hlg;
    // djxl gives the lossless samples back as they were written to PNG.
    ASSERT_TRUE(Succeeds("djxl " + Fixture("pq.jxl") + " " + Fixture("pq.jxl.png")));
    const auto expected = Expected();
    EXPECT_LE(WorstAgainst(ReadPixels(Fixture("pq.jxl.png")), expected.at("sdr-to-pq")), 20);
}

// content_light_reference.py's MaxCLL and MaxFALL (cd/m^2) of a decoded
// PNG whose samples are codes of `bits` bits.
std::pair<double, double> ReferenceLight(const std::string& png, const char* transfer, int bits = 16) {
    std::istringstream values(OutputOf("/usr/bin/python3 " VYR_SOURCE_DIR
                                     "/tests/cli/commands/convert/content_light_reference.py " +
                                     png + " " + transfer + " " + std::to_string(bits)));
    std::pair<double, double> light{-1, -1};
    values >> light.first >> light.second;
    return light;
}

// Where a PNG's chunk starts, or the file's size when it has none.
std::size_t ChunkAt(const std::string& path, const char* kind) {
    const std::vector<unsigned char> file = ReadFile(path);
    for (std::size_t at = 8; at + 12 <= file.size();) {
        if (std::memcmp(&file[at + 4], kind, 4) == 0) return at;
        at += 12 + ((std::size_t(file[at]) << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3]);
    }
    return file.size();
}

uint32_t BigEndian(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

TEST_F(HdrOutput, APngsContentLightLevelIsThatOfItsDecodedSamples) {
    const struct {
        const char* source;
        const char* to;
        const char* transfer;
        const char* threads;
    } cases[] = {
        {"pq16.png", "rec2100-pq", "pq", "1"},     // up to 1000 cd/m^2
        {"hlg16.png", "rec2100-pq", "pq", "1"},    // HLG's peak and its saturated colours
        {"sdr16.png", "rec2100-hlg", "hlg", "1"},  // the SDR white at 203 cd/m^2
        {"ramp16.png", "rec2100-hlg", "hlg", "4"},  // many bands on four threads, combined
        {"ramp16.png", "rec2100-pq", "pq", "4"},
    };
    for (const auto& c : cases) {
        const std::string out = Fixture(std::string("cll-") + c.source + "-" + c.to + ".png");
        SCOPED_TRACE(out);
        const ToolResult r = RunTool({"convert", Fixture(c.source), out, "--to", c.to, "--threads", c.threads, "--png-level", "1"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::vector<unsigned char> clli = Chunk(out, "cLLi");
        ASSERT_EQ(clli.size(), 8u);
        // PNG's third edition: before the image data.
        EXPECT_LT(ChunkAt(out, "cLLi"), ChunkAt(out, "IDAT"));
        const double maxCll = BigEndian(clli.data(), 4) / 10000.0, maxFall = BigEndian(clli.data() + 4, 4) / 10000.0;
        const auto want = ReferenceLight(out, c.transfer);
        ASSERT_GT(want.first, 0);
        // The tool takes HLG's OOTF from a table within 2e-6 of itself.
        EXPECT_NEAR(maxCll, want.first, 1e-5 * want.first + 1e-4);
        EXPECT_NEAR(maxFall, want.second, 1e-5 * want.second + 1e-4);
    }
    // An SDR PNG has none.
    ASSERT_EQ(RunTool({"convert", Fixture("sdr16.png"), Fixture("sdr-2020.png"), "--to", "rec2020"}).exitCode, 0);
    EXPECT_TRUE(Chunk(Fixture("sdr-2020.png"), "cLLi").empty());
}

TEST_F(HdrOutput, AHeifsContentLightLevelIsThatOfItsDecodedSamples) {
    const std::string heic = Fixture("cll.heic"), decoded = Fixture("cll.heic.png");
    const ToolResult r = RunTool({"convert", Fixture("pq16.png"), heic, "--to", "rec2100-pq", "--lossless"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The clli box: MaxCLL and MaxFALL, 16-bit big-endian cd/m^2.
    const std::vector<unsigned char> file = ReadFile(heic);
    const unsigned char kClli[] = {'c', 'l', 'l', 'i'};
    const auto at = std::search(file.begin(), file.end(), kClli, kClli + 4);
    ASSERT_TRUE(file.end() - at >= 8);
    const double maxCll = BigEndian(&*at + 4, 2), maxFall = BigEndian(&*at + 6, 2);
    // heif-convert writes the 10-bit samples into a 16-bit PNG's top bits.
    ASSERT_TRUE(Succeeds("heif-convert " + heic + " " + decoded));
    const auto want = ReferenceLight(decoded, "pq", 10);
    ASSERT_GT(want.first, 900);
    // Whole cd/m^2 of the 16-bit codes, which the file narrows to 10 bits
    // (PQ's steps there are under 1 %).
    EXPECT_NEAR(maxCll, want.first, 0.01 * want.first + 1);
    EXPECT_NEAR(maxFall, want.second, 0.01 * want.second + 1);
}

TEST_F(HdrOutput, FormatsThatCannotSayPqOrHlgAreRefused) {
    const struct {
        const char* out;
        const char* why;
    } cases[] = {
        {"never.tif", "a TIFF has no field for code points"},
        {"never.jpg", "a JPEG has no field for code points"},
        {"never.webp", "a WebP holds 8-bit samples and an ICC profile alone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        const ToolResult r = RunTool({"convert", Fixture("sdr16.png"), Fixture(c.out), "--to", "rec2100-pq"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.output.find(std::string("is HDR (PQ); ") + c.why), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("write a .png, .avif, .heic or .jxl"), std::string::npos) << r.output;
        struct stat st;
        EXPECT_NE(::stat(Fixture(c.out).c_str(), &st), 0);
    }
    const ToolResult proof =
        RunTool({"convert", Fixture("sdr16.png"), Fixture("never.png"), "--to", "rec2100-hlg", "--gamut-warning", Fixture("w.png")});
    EXPECT_EQ(proof.exitCode, 1);
    EXPECT_NE(proof.output.find("gamut warnings are made for SDR displays"), std::string::npos) << proof.output;
}

}  // namespace

#endif
