// vyrcolor-cli and colour told by code points: a PNG's cICP chunk read into
// the source's profile chain and written beside the destination's profile,
// the named profiles, and HDR (PQ, HLG) sources brought to SDR by a named
// method instead of being taken for SDR.
#include <gtest/gtest.h>

#include <libheif/heif.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands/convert/FixtureFolder.h"
#include "cli/commands/convert/ToolProcess.h"
#include "profile/VYRColorManagementProfile.h"
#include "support/CommandOutput.h"
#include "support/FilePixels.h"
#include "support/TestSupport.h"

#ifdef VYR_CLI_PATH

using namespace vyr_test;

namespace {

// Runs the tool on PNG fixtures, some of them carrying code points, and checks the files it writes
// and the lines it prints. The suite's setup makes the fixtures in one folder, and the tests write
// their outputs there too, under separate names. A test usually checks RunTool's exit code and
// text first, then reads the output back: ReadPixels for samples, FindChunk for PNG chunks,
// HeifNclx, avifdec or jxlinfo for the other formats. Expected values come from a second
// conversion, from a formula through SRGBEncode, or from code points spelled out in the test.
std::string Fixtures() { return TempDir() + "/code-points"; }
std::string Fixture(const std::string& name) { return Fixtures() + "/" + name; }

class CodePointsConvert : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // When MakeFolderOnce returns false the script is not run, and the folder is used as it
        // stands.
        if (!MakeFolderOnce(Fixtures())) return;
        ASSERT_TRUE(RunFixtureScript("code_point_fixtures.py", Fixtures()));
    }
};

// The data of a PNG's chunk, and whether it comes before the first IDAT.
bool FindChunk(const std::string& path, const char* kind, std::vector<unsigned char>& data, bool& beforeIdat) {
    const std::vector<unsigned char> file = ReadFile(path);
    bool seenIdat = false;
    // A PNG opens with an 8-byte signature. Each chunk then has 4 bytes of length, 4 of type, its
    // data and 4 of CRC, so 12 bytes beside the data: after a 13-byte IHDR at 8 the next chunk is
    // at 33. The bound keeps the header reads inside the file, and an empty file simply finds
    // nothing.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        // The length is big-endian. The top byte is widened before its shift because a value of
        // 128 or more shifted by 24 would not fit a signed int.
        const std::size_t length = (std::size_t(file[at]) << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
        // A chunk that claims more data than the file holds ends the search, so the copy below
        // stays in range.
        if (at + 12 + length > file.size()) return false;
        // The first chunk of the kind wins. When none is found, data and beforeIdat keep what the
        // caller had in them.
        if (std::memcmp(&file[at + 4], kind, 4) == 0) {
            data.assign(file.begin() + long(at + 8), file.begin() + long(at + 8 + length));
            beforeIdat = !seenIdat;
            return true;
        }
        if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) seenIdat = true;
        at += 12 + length;
    }
    return false;
}

// The sRGB curve from linear light to the encoded value, both from 0 to 1, with its straight
// segment near black. The HDR tests use it to work out expected codes: 100/203 is about 0.493 and
// encodes to about 0.730.
double SRGBEncode(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

TEST_F(CodePointsConvert, ACicpFileIsConvertedLikeTheSamePixelsWithTheMatchingProfile) {
    const ToolResult byCode = RunTool({"convert", Fixture("p3-cicp.png"), Fixture("p3-cicp-to-srgb.png")});
    ASSERT_EQ(byCode.exitCode, 0) << byCode.output;
    // The printed description shows that the source's profile was made from its code points, as no
    // --from is given.
    EXPECT_NE(byCode.output.find("(Display P3 built-in"), std::string::npos) << byCode.output;
    const ToolResult byName =
        RunTool({"convert", Fixture("base.png"), Fixture("p3-named-to-srgb.png"), "--from", "displayp3"});
    ASSERT_EQ(byName.exitCode, 0) << byName.output;
    const FilePixels a = ReadPixels(Fixture("p3-cicp-to-srgb.png")), b = ReadPixels(Fixture("p3-named-to-srgb.png")),
                 base = ReadPixels(Fixture("base.png"));
    // Asserted before the comparison, since two results without planes would also be equal.
    ASSERT_EQ(a.planes.size(), 3u);
    EXPECT_EQ(a.planes, b.planes);
    // Not taken for sRGB: Display P3's saturated colours move.
    EXPECT_NE(a.planes, base.planes);
    // Confirms that the fixture does carry code points, without which the comparison above would
    // prove little.
    EXPECT_TRUE(ReadPixels(Fixture("p3-cicp.png")).info.hasCodePoints);
}

TEST_F(CodePointsConvert, CodePointsTheLibraryDoesNotKnowAreSaidAndPassedOver) {
    const ToolResult r = RunTool({"convert", Fixture("unknown-cicp.png"), Fixture("unknown-to-srgb.png")});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("the code points 2/2/0/1 are none the library makes a profile of"), std::string::npos)
        << r.output;
    // Passed over means that the pixels come out just as they are in the base image.
    EXPECT_EQ(ReadPixels(Fixture("unknown-to-srgb.png")).planes, ReadPixels(Fixture("base.png")).planes);
}

// One name that --to accepts and what its output has to declare. The description is matched letter
// for letter, in brackets in the text of convert and in quotes in that of info.
struct NamedCase {
    const char* name;
    const char* description;
    // Whether the PNG must carry a cICP chunk; when false the chunk must be absent and codePoints
    // is not looked at.
    bool cicp;
    // In the chunk's order: primaries, transfer, matrix, full-range flag.
    unsigned char codePoints[4];
};

// The last three rows expect no chunk, sRGB among them, so there the embedded profile alone tells
// the colour.
const NamedCase kNamed[] = {
    {"displayp3", "Display P3 built-in (P3-D65, sRGB curve)", true, {12, 13, 0, 1}},
    {"rec2020", "Rec. ITU-R BT.2020 built-in", true, {9, 1, 0, 1}},
    {"rec709", "Rec. ITU-R BT.709 built-in", true, {1, 1, 0, 1}},
    {"linear-srgb", "Linear sRGB built-in", true, {1, 8, 0, 1}},
    {"prophoto", "ProPhoto RGB built-in (ROMM, gamma 1.8)", false, {}},
    {"adobergb", "Adobe RGB (1998) built-in", false, {}},
    {"srgb", "sRGB built-in (IEC 61966-2.1)", false, {}},
};

TEST_F(CodePointsConvert, NamedDestinationsAreEmbeddedWithTheirCodePoints) {
    for (const NamedCase& c : kNamed) {
        SCOPED_TRACE(c.name);
        const std::string out = Fixture(std::string("to-") + c.name + ".png");
        const ToolResult r = RunTool({"convert", Fixture("base16.png"), out, "--to", c.name});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find(std::string("(") + c.description + ")"), std::string::npos) << r.output;
        std::vector<unsigned char> cicp, iccp;
        bool beforeIdat = false;
        // Checks both ways: a missing chunk fails, and so does one written for a profile that
        // should have none.
        ASSERT_EQ(FindChunk(out, "cICP", cicp, beforeIdat), c.cicp);
        if (c.cicp) {
            EXPECT_TRUE(beforeIdat);
            EXPECT_EQ(cicp, std::vector<unsigned char>(c.codePoints, c.codePoints + 4));
        }
        // Read back, the file declares the same profile (its embedded one,
        // or its code points).
        const ToolResult info = RunTool({"info", out});
        EXPECT_NE(info.output.find(std::string("description \"") + c.description + "\""), std::string::npos)
            << info.output;
        // Converting it back to sRGB gives the source again, within what
        // Little CMS's 16-bit resampling loses (a quarter of an 8-bit step).
        const std::string back = Fixture(std::string("back-from-") + c.name + ".png");
        // Neither --from nor --to is given, so the way back depends on what the file itself
        // declares.
        ASSERT_EQ(RunTool({"convert", out, back}).exitCode, 0);
        const FilePixels a = ReadPixels(back), b = ReadPixels(Fixture("base16.png"));
        // The loop below reads two bytes per sample, so it needs this depth.
        ASSERT_EQ(a.bits, 16);
        int worst = 0;
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < a.height; ++y)
                for (int x = 0; x < a.width; ++x) {
                    // The byte offset of a sample in a plane whose rows follow each other without
                    // padding: with a width of 40, x = 3 and y = 2 give 2 * 83 = 166. The low byte
                    // comes first.
                    const std::size_t i = 2 * (std::size_t(y) * std::size_t(a.width) + std::size_t(x));
                    const auto& pa = a.planes[std::size_t(p)];
                    const auto& pb = b.planes[std::size_t(p)];
                    worst = std::max(worst, std::abs((pa[i] | (pa[i + 1] << 8)) - (pb[i] | (pb[i + 1] << 8))));
                }
        // An 8-bit step is 257 codes of 16 bits (65535 / 255), and a quarter of it is about 64.
        EXPECT_LE(worst, 64);
    }
}

// The primaries and transfer of a HEIF's nclx box, through libheif; 0/0
// when it has none.
std::pair<int, int> HeifNclx(const std::string& path) {
    std::pair<int, int> points{0, 0};
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_color_profile_nclx* nclx = nullptr;
    // The chain stops at the first call that fails, leaving the later pointers null, so the
    // cleanup releases only what was obtained. It goes in reverse order, with the context last.
    if (heif_context_read_from_file(context, path.c_str(), nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
        heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok && nclx)
        points = {int(nclx->color_primaries), int(nclx->transfer_characteristics)};
    if (nclx) heif_nclx_color_profile_free(nclx);
    if (handle) heif_image_handle_release(handle);
    heif_context_free(context);
    return points;
}

// A destination profile file without code points (ArgyllCMS's Display P3)
// gets those its colorimetry matches beside it, as the reference decoders
// read them; one that matches none (Adobe RGB) gets none.
TEST_F(CodePointsConvert, CodePointsMatchedByColorimetryGoBesideTheProfile) {
    const std::string p3 = "/usr/share/color/argyll/ref/DisplayP3.icm";
    // The checks after this loop read the files it writes, one for each format.
    for (const char* ending : {"png", "avif", "heic", "jxl"}) {
        SCOPED_TRACE(ending);
        const std::string out = Fixture(std::string("argyll-p3.") + ending);
        const ToolResult r = RunTool({"convert", Fixture("base.png"), out, "--to", p3});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("code points 12/13/0/1 written for the destination profile (its colorimetry matches them)"),
                  std::string::npos)
            << r.output;
    }
    std::vector<unsigned char> cicp;
    bool beforeIdat = false;
    ASSERT_TRUE(FindChunk(Fixture("argyll-p3.png"), "cICP", cicp, beforeIdat));
    EXPECT_EQ(cicp, (std::vector<unsigned char>{12, 13, 0, 1}));
    // The code points are an addition: the ICC profile has to be in the file as well.
    EXPECT_FALSE(ReadPixels(Fixture("argyll-p3.png")).info.iccProfile.empty());
    const std::string avif = OutputOf("avifdec --info " + Fixture("argyll-p3.avif"));
    // These strings follow avifdec's printed layout, spaces included.
    EXPECT_NE(avif.find("Color Primaries: 12"), std::string::npos) << avif;
    EXPECT_NE(avif.find("Transfer Char. : 13"), std::string::npos) << avif;
    EXPECT_NE(avif.find("ICC Profile    : Present"), std::string::npos) << avif;
    EXPECT_EQ(HeifNclx(Fixture("argyll-p3.heic")), std::make_pair(12, 13));
    const std::string jxl = OutputOf("jxlinfo " + Fixture("argyll-p3.jxl"));
    EXPECT_NE(jxl.find("RGB, D65, P3 primaries, sRGB transfer function"), std::string::npos) << jxl;

    const std::string adobe = "/usr/share/color/argyll/ref/ClayRGB1998.icm";
    for (const char* ending : {"png", "avif", "heic"}) {
        SCOPED_TRACE(ending);
        const std::string out = Fixture(std::string("argyll-adobe.") + ending);
        const ToolResult r = RunTool({"convert", Fixture("base.png"), out, "--to", adobe});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output.find("code points"), std::string::npos) << r.output;
    }
    // cicp still holds the Display P3 bytes from above, so only the return value counts here.
    EXPECT_FALSE(FindChunk(Fixture("argyll-adobe.png"), "cICP", cicp, beforeIdat));
    EXPECT_EQ(HeifNclx(Fixture("argyll-adobe.heic")), std::make_pair(0, 0));
    // avifdec prints 2, the standard's value for unspecified primaries, when the file names none.
    EXPECT_NE(OutputOf("avifdec --info " + Fixture("argyll-adobe.avif")).find("Color Primaries: 2"), std::string::npos);
}

// PQ greys at 203, 100, 1000, 400 and 0 cd/m^2, into 16-bit sRGB.
TEST_F(CodePointsConvert, PQReferenceWhiteBecomesTheSdrWhite) {
    // No --hdr is given, so this also fixes clip as the default method.
    const ToolResult clip = RunTool({"convert", Fixture("pq16.png"), Fixture("pq-clip.png")});
    ASSERT_EQ(clip.exitCode, 0) << clip.output;
    EXPECT_NE(clip.output.find("HDR (PQ) to SDR by --hdr clip: 203 cd/m2 to white"), std::string::npos) << clip.output;
    const FilePixels c = ReadPixels(Fixture("pq-clip.png"));
    ASSERT_EQ(c.bits, 16);
    // The second argument of At follows the greys in the order listed above the test: 0 is 203
    // cd/m^2, 1 is 100, 2 is 1000, 3 is 400 and 4 is black.
    EXPECT_NEAR(c.At(1, 0), 65535, 40);
    // 100/203 encodes to about 0.730, so the expected code is near 47871.
    EXPECT_NEAR(c.At(1, 1), SRGBEncode(100.0 / 203) * 65535, 80);
    EXPECT_EQ(c.At(1, 2), 65535);  // brighter than the white: clipped
    EXPECT_EQ(c.At(1, 3), 65535);
    EXPECT_NEAR(c.At(1, 4), 0, 2);

    // Another white: 100 cd/m^2 becomes white.
    ASSERT_EQ(RunTool({"convert", Fixture("pq16.png"), Fixture("pq-white100.png"), "--hdr-white", "100"}).exitCode, 0);
    // The grey checked is now the 100 cd/m^2 one, which came out near 47871 with the default
    // white.
    EXPECT_NEAR(ReadPixels(Fixture("pq-white100.png")).At(1, 1), 65535, 40);

    // Tone mapped: the 1000 cd/m^2 peak becomes white, the highlights below
    // it roll off instead of clipping, in order.
    const ToolResult tonemap = RunTool({"convert", Fixture("pq16.png"), Fixture("pq-tonemap.png"), "--hdr", "tonemap"});
    ASSERT_EQ(tonemap.exitCode, 0) << tonemap.output;
    EXPECT_NE(tonemap.output.find("--hdr tonemap: BT.2390 EETF from 1000 cd/m2 peak to 203 cd/m2"), std::string::npos)
        << tonemap.output;
    const FilePixels t = ReadPixels(Fixture("pq-tonemap.png"));
    EXPECT_NEAR(t.At(1, 2), 65535, 40);
    // Clipping gave 400 and 1000 cd/m^2 the same code. Tone mapping has to keep them apart, and
    // the margin of 1000 codes rules out a difference that is only rounding.
    EXPECT_LT(t.At(1, 3), t.At(1, 2) - 1000);
    EXPECT_LT(t.At(1, 0), t.At(1, 3) - 1000);
    EXPECT_LT(t.At(1, 1), t.At(1, 0));
    EXPECT_LT(t.At(1, 0), c.At(1, 0) - 1000);  // the white rolled off too
    EXPECT_NEAR(t.At(1, 4), 0, 2);
}

TEST_F(CodePointsConvert, HLGReferenceWhiteBecomesTheSdrWhite) {
    const ToolResult r = RunTool({"convert", Fixture("hlg16.png"), Fixture("hlg-clip.png")});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("HDR (HLG) to SDR by --hdr clip"), std::string::npos) << r.output;
    const FilePixels c = ReadPixels(Fixture("hlg-clip.png"));
    EXPECT_NEAR(c.At(1, 0), 65535, 40);
    // Scene light of 1/12 under HLG's system gamma of 1.2 and a 1000 cd/m^2 peak shows as about
    // 50.7 cd/m^2. Divided by the 203 cd/m^2 white that is about 0.25, which encodes to a code
    // near 35180.
    EXPECT_NEAR(c.At(1, 1), SRGBEncode(1000 * std::pow(1.0 / 12, 1.2) / 203) * 65535, 80);
    EXPECT_EQ(c.At(1, 2), 65535);
}

// A profile file whose cicp tag says PQ is an HDR destination: written in
// PQ where the format can say so, refused where it cannot.
TEST_F(CodePointsConvert, AnHdrProfileFileIsAnHdrDestination) {
    VYRColorManagementProfile pq(API_LCMS);
    // The profile is made by the library and written to a file, so the test needs no installed HDR
    // profile and --to is given a path instead of a name.
    ASSERT_TRUE(pq.CreateFromCodePoints({9, 16, 0, 1}));
    const VYRICCProfile& bytes = pq.GetVYRICCProfile();
    const std::string path = WriteTempFile("bt2020-pq.icc", bytes.data, bytes.size);
    const ToolResult r = RunTool({"convert", Fixture("base.png"), Fixture("to-pq.png"), "--to", path});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("SDR to HDR (PQ)"), std::string::npos) << r.output;
    std::vector<unsigned char> cicp;
    bool beforeIdat = false;
    ASSERT_TRUE(FindChunk(Fixture("to-pq.png"), "cICP", cicp, beforeIdat));
    EXPECT_EQ(cicp, (std::vector<unsigned char>{9, 16, 0, 1}));
    // No option asks for a depth, so the tool has to choose 16 bits for PQ by itself.
    EXPECT_EQ(ReadPixels(Fixture("to-pq.png")).bits, 16);
    const ToolResult tiff = RunTool({"convert", Fixture("base.png"), Fixture("to-pq.tif"), "--to", path});
    EXPECT_EQ(tiff.exitCode, 1);
    EXPECT_NE(tiff.output.find("is HDR (PQ); a TIFF has no field for code points"), std::string::npos) << tiff.output;
    struct stat st;
    // The refusal must leave no output file behind.
    EXPECT_NE(::stat(Fixture("to-pq.tif").c_str(), &st), 0);
}

TEST_F(CodePointsConvert, HdrOptionsAreChecked) {
    // Each pair is an option and a value it must refuse: a method that does not exist, a white of
    // zero, which nothing can be scaled to, and a peak above the 10000 cd/m^2 where PQ ends.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--hdr", "auto"}, {"--hdr-white", "0"}, {"--hdr-peak", "20000"}}) {
        std::vector<std::string> arguments = {"convert", Fixture("pq16.png"), Fixture("never.png")};
        arguments.insert(arguments.end(), bad.begin(), bad.end());
        const ToolResult r = RunTool(arguments);
        EXPECT_NE(r.exitCode, 0) << bad[0];
        // The message has to name the option at fault, as in "--hdr-white takes", so a failure for
        // some other reason does not pass.
        EXPECT_NE(r.output.find(bad[0] + " takes"), std::string::npos) << r.output;
    }
}

}  // namespace

#endif
