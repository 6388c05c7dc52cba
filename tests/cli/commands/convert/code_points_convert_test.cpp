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

#include "cli/commands/convert/ToolProcess.h"
#include "cli/imagefile/ImageFile.h"
#include "host/image/VYRImage.h"
#include "profile/VYRColorManagementProfile.h"
#include "support/TestSupport.h"

#ifdef VYR_CLI_PATH

using namespace vyr_test;

namespace {

std::string Fixtures() { return TempDir() + "/code-points"; }
std::string Fixture(const std::string& name) { return Fixtures() + "/" + name; }

class CodePointsConvert : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool made = false;
        if (made) return;
        made = true;
        ::mkdir(Fixtures().c_str(), 0755);
        ASSERT_EQ(std::system(("/usr/bin/python3 " VYR_SOURCE_DIR "/tests/cli/commands/convert/code_point_fixtures.py " +
                               Fixtures())
                                  .c_str()),
                  0);
    }
};

ToolResult Tool(std::vector<std::string> arguments) {
    ToolRun run;
    run.arguments = std::move(arguments);
    return RunTool(run);
}

struct Pixels {
    int width = 0, height = 0, bits = 0;
    std::vector<std::vector<unsigned char>> planes;
    vyr_imagefile::ImageFileInfo info;
    // Sample `x` of row 0 of plane `p`, 8 or 16 bits.
    int At(int p, int x) const {
        const std::vector<unsigned char>& plane = planes[std::size_t(p)];
        return bits == 8 ? plane[std::size_t(x)] : plane[2 * std::size_t(x)] | (plane[2 * std::size_t(x) + 1] << 8);
    }
};

Pixels Read(const std::string& path) {
    Pixels pixels;
    VYRImage image;
    std::string error;
    EXPECT_TRUE(vyr_imagefile::ReadImageFile(path, image, pixels.info, error)) << path << ": " << error;
    pixels.width = image.GetWidth();
    pixels.height = image.GetHeight();
    pixels.bits = image.GetChannelBitCount();
    for (int p = 0; p < image.GetNbChannels() && image.GetChannelBufferAddress(0); ++p) {
        const auto* first = static_cast<const unsigned char*>(image.GetChannelBufferAddress(p));
        pixels.planes.emplace_back(first, first + std::size_t(image.GetRowByteSize()) * image.GetHeight());
    }
    return pixels;
}

// The data of a PNG's chunk, and whether it comes before the first IDAT.
bool FindChunk(const std::string& path, const char* kind, std::vector<unsigned char>& data, bool& beforeIdat) {
    const std::vector<unsigned char> file = ReadFile(path);
    bool seenIdat = false;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::size_t length = (std::size_t(file[at]) << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
        if (at + 12 + length > file.size()) return false;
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

double SRGBEncode(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

TEST_F(CodePointsConvert, ACicpFileIsConvertedLikeTheSamePixelsWithTheMatchingProfile) {
    const ToolResult byCode = Tool({"convert", Fixture("p3-cicp.png"), Fixture("p3-cicp-to-srgb.png")});
    ASSERT_EQ(byCode.exitCode, 0) << byCode.output;
    EXPECT_NE(byCode.output.find("(Display P3 built-in"), std::string::npos) << byCode.output;
    const ToolResult byName =
        Tool({"convert", Fixture("base.png"), Fixture("p3-named-to-srgb.png"), "--from", "displayp3"});
    ASSERT_EQ(byName.exitCode, 0) << byName.output;
    const Pixels a = Read(Fixture("p3-cicp-to-srgb.png")), b = Read(Fixture("p3-named-to-srgb.png")),
                 base = Read(Fixture("base.png"));
    ASSERT_EQ(a.planes.size(), 3u);
    EXPECT_EQ(a.planes, b.planes);
    // Not taken for sRGB: Display P3's saturated colours move.
    EXPECT_NE(a.planes, base.planes);
    EXPECT_TRUE(Read(Fixture("p3-cicp.png")).info.hasCodePoints);
}

TEST_F(CodePointsConvert, CodePointsTheLibraryDoesNotKnowAreSaidAndPassedOver) {
    const ToolResult r = Tool({"convert", Fixture("unknown-cicp.png"), Fixture("unknown-to-srgb.png")});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("the code points 2/2/0/1 are none the library makes a profile of"), std::string::npos)
        << r.output;
    EXPECT_EQ(Read(Fixture("unknown-to-srgb.png")).planes, Read(Fixture("base.png")).planes);
}

struct NamedCase {
    const char* name;
    const char* description;
    bool cicp;
    unsigned char codePoints[4];
};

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
        const ToolResult r = Tool({"convert", Fixture("base16.png"), out, "--to", c.name});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find(std::string("(") + c.description + ")"), std::string::npos) << r.output;
        std::vector<unsigned char> cicp, iccp;
        bool beforeIdat = false;
        ASSERT_EQ(FindChunk(out, "cICP", cicp, beforeIdat), c.cicp);
        if (c.cicp) {
            EXPECT_TRUE(beforeIdat);
            EXPECT_EQ(cicp, std::vector<unsigned char>(c.codePoints, c.codePoints + 4));
        }
        // Read back, the file declares the same profile (its embedded one,
        // or its code points).
        const ToolResult info = Tool({"info", out});
        EXPECT_NE(info.output.find(std::string("description \"") + c.description + "\""), std::string::npos)
            << info.output;
        // Converting it back to sRGB gives the source again, within what
        // Little CMS's 16-bit resampling loses (a quarter of an 8-bit step).
        const std::string back = Fixture(std::string("back-from-") + c.name + ".png");
        ASSERT_EQ(Tool({"convert", out, back}).exitCode, 0);
        const Pixels a = Read(back), b = Read(Fixture("base16.png"));
        ASSERT_EQ(a.bits, 16);
        int worst = 0;
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < a.height; ++y)
                for (int x = 0; x < a.width; ++x) {
                    const std::size_t i = 2 * (std::size_t(y) * std::size_t(a.width) + std::size_t(x));
                    const auto& pa = a.planes[std::size_t(p)];
                    const auto& pb = b.planes[std::size_t(p)];
                    worst = std::max(worst, std::abs((pa[i] | (pa[i + 1] << 8)) - (pb[i] | (pb[i + 1] << 8))));
                }
        EXPECT_LE(worst, 64);
    }
}

std::string Output(const std::string& command) {
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
    return out;
}

// The primaries and transfer of a HEIF's nclx box, through libheif; 0/0
// when it has none.
std::pair<int, int> HeifNclx(const std::string& path) {
    std::pair<int, int> points{0, 0};
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_color_profile_nclx* nclx = nullptr;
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
    for (const char* ending : {"png", "avif", "heic", "jxl"}) {
        SCOPED_TRACE(ending);
        const std::string out = Fixture(std::string("argyll-p3.") + ending);
        const ToolResult r = Tool({"convert", Fixture("base.png"), out, "--to", p3});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("code points 12/13/0/1 written for the destination profile (its colorimetry matches them)"),
                  std::string::npos)
            << r.output;
    }
    std::vector<unsigned char> cicp;
    bool beforeIdat = false;
    ASSERT_TRUE(FindChunk(Fixture("argyll-p3.png"), "cICP", cicp, beforeIdat));
    EXPECT_EQ(cicp, (std::vector<unsigned char>{12, 13, 0, 1}));
    EXPECT_FALSE(Read(Fixture("argyll-p3.png")).info.iccProfile.empty());
    const std::string avif = Output("avifdec --info " + Fixture("argyll-p3.avif"));
    EXPECT_NE(avif.find("Color Primaries: 12"), std::string::npos) << avif;
    EXPECT_NE(avif.find("Transfer Char. : 13"), std::string::npos) << avif;
    EXPECT_NE(avif.find("ICC Profile    : Present"), std::string::npos) << avif;
    EXPECT_EQ(HeifNclx(Fixture("argyll-p3.heic")), std::make_pair(12, 13));
    const std::string jxl = Output("jxlinfo " + Fixture("argyll-p3.jxl"));
    EXPECT_NE(jxl.find("RGB, D65, P3 primaries, sRGB transfer function"), std::string::npos) << jxl;

    const std::string adobe = "/usr/share/color/argyll/ref/ClayRGB1998.icm";
    for (const char* ending : {"png", "avif", "heic"}) {
        SCOPED_TRACE(ending);
        const std::string out = Fixture(std::string("argyll-adobe.") + ending);
        const ToolResult r = Tool({"convert", Fixture("base.png"), out, "--to", adobe});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output.find("code points"), std::string::npos) << r.output;
    }
    EXPECT_FALSE(FindChunk(Fixture("argyll-adobe.png"), "cICP", cicp, beforeIdat));
    EXPECT_EQ(HeifNclx(Fixture("argyll-adobe.heic")), std::make_pair(0, 0));
    EXPECT_NE(Output("avifdec --info " + Fixture("argyll-adobe.avif")).find("Color Primaries: 2"), std::string::npos);
}

// PQ greys at 203, 100, 1000, 400 and 0 cd/m^2, into 16-bit sRGB.
TEST_F(CodePointsConvert, PQReferenceWhiteBecomesTheSdrWhite) {
    const ToolResult clip = Tool({"convert", Fixture("pq16.png"), Fixture("pq-clip.png")});
    ASSERT_EQ(clip.exitCode, 0) << clip.output;
    EXPECT_NE(clip.output.find("HDR (PQ) to SDR by --hdr clip: 203 cd/m2 to white"), std::string::npos) << clip.output;
    const Pixels c = Read(Fixture("pq-clip.png"));
    ASSERT_EQ(c.bits, 16);
    EXPECT_NEAR(c.At(1, 0), 65535, 40);
    EXPECT_NEAR(c.At(1, 1), SRGBEncode(100.0 / 203) * 65535, 80);
    EXPECT_EQ(c.At(1, 2), 65535);  // brighter than the white: clipped
    EXPECT_EQ(c.At(1, 3), 65535);
    EXPECT_NEAR(c.At(1, 4), 0, 2);

    // Another white: 100 cd/m^2 becomes white.
    ASSERT_EQ(Tool({"convert", Fixture("pq16.png"), Fixture("pq-white100.png"), "--hdr-white", "100"}).exitCode, 0);
    EXPECT_NEAR(Read(Fixture("pq-white100.png")).At(1, 1), 65535, 40);

    // Tone mapped: the 1000 cd/m^2 peak becomes white, the highlights below
    // it roll off instead of clipping, in order.
    const ToolResult tonemap = Tool({"convert", Fixture("pq16.png"), Fixture("pq-tonemap.png"), "--hdr", "tonemap"});
    ASSERT_EQ(tonemap.exitCode, 0) << tonemap.output;
    EXPECT_NE(tonemap.output.find("--hdr tonemap: BT.2390 EETF from 1000 cd/m2 peak to 203 cd/m2"), std::string::npos)
        << tonemap.output;
    const Pixels t = Read(Fixture("pq-tonemap.png"));
    EXPECT_NEAR(t.At(1, 2), 65535, 40);
    EXPECT_LT(t.At(1, 3), t.At(1, 2) - 1000);
    EXPECT_LT(t.At(1, 0), t.At(1, 3) - 1000);
    EXPECT_LT(t.At(1, 1), t.At(1, 0));
    EXPECT_LT(t.At(1, 0), c.At(1, 0) - 1000);  // the white rolled off too
    EXPECT_NEAR(t.At(1, 4), 0, 2);
}

TEST_F(CodePointsConvert, HLGReferenceWhiteBecomesTheSdrWhite) {
    const ToolResult r = Tool({"convert", Fixture("hlg16.png"), Fixture("hlg-clip.png")});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("HDR (HLG) to SDR by --hdr clip"), std::string::npos) << r.output;
    const Pixels c = Read(Fixture("hlg-clip.png"));
    EXPECT_NEAR(c.At(1, 0), 65535, 40);
    EXPECT_NEAR(c.At(1, 1), SRGBEncode(1000 * std::pow(1.0 / 12, 1.2) / 203) * 65535, 80);
    EXPECT_EQ(c.At(1, 2), 65535);
}

// A profile file whose cicp tag says PQ is an HDR destination: written in
// PQ where the format can say so, refused where it cannot.
TEST_F(CodePointsConvert, AnHdrProfileFileIsAnHdrDestination) {
    VYRColorManagementProfile pq(API_LCMS);
    ASSERT_TRUE(pq.CreateFromCodePoints({9, 16, 0, 1}));
    const VYRICCProfile& bytes = pq.GetVYRICCProfile();
    const std::string path = WriteTempFile("bt2020-pq.icc", bytes.data, bytes.size);
    const ToolResult r = Tool({"convert", Fixture("base.png"), Fixture("to-pq.png"), "--to", path});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("SDR to HDR (PQ)"), std::string::npos) << r.output;
    std::vector<unsigned char> cicp;
    bool beforeIdat = false;
    ASSERT_TRUE(FindChunk(Fixture("to-pq.png"), "cICP", cicp, beforeIdat));
    EXPECT_EQ(cicp, (std::vector<unsigned char>{9, 16, 0, 1}));
    EXPECT_EQ(Read(Fixture("to-pq.png")).bits, 16);
    const ToolResult tiff = Tool({"convert", Fixture("base.png"), Fixture("to-pq.tif"), "--to", path});
    EXPECT_EQ(tiff.exitCode, 1);
    EXPECT_NE(tiff.output.find("is HDR (PQ); a TIFF has no field for code points"), std::string::npos) << tiff.output;
    struct stat st;
    EXPECT_NE(::stat(Fixture("to-pq.tif").c_str(), &st), 0);
}

TEST_F(CodePointsConvert, HdrOptionsAreChecked) {
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--hdr", "auto"}, {"--hdr-white", "0"}, {"--hdr-peak", "20000"}}) {
        std::vector<std::string> arguments = {"convert", Fixture("pq16.png"), Fixture("never.png")};
        arguments.insert(arguments.end(), bad.begin(), bad.end());
        const ToolResult r = Tool(arguments);
        EXPECT_NE(r.exitCode, 0) << bad[0];
        EXPECT_NE(r.output.find(bad[0] + " takes"), std::string::npos) << r.output;
    }
}

}  // namespace

#endif
