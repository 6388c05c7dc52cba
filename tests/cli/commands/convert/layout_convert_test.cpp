// vyrcolor-cli convert on pixel layouts other programs make. Gray images
// from Pillow keep their gray and their profile (embedded, --from, else the
// built-in gray) unless --to names an RGB profile; --to a gray profile makes
// gray output from any source; the pixels are those of Little CMS's tificc
// without its optimisations at 8 bits, on both engines. Premultiplied alpha
// is converted straight and premultiplied again.
#include <gtest/gtest.h>

#include <lcms2.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/commands/convert/ToolProcess.h"
#include "cli/imagefile/ImageBands.h"
#include "support/CommandOutput.h"
#include "support/ExactReference.h"
#include "support/TestSupport.h"

#ifdef VYR_CLI_PATH

using namespace vyr_test;

namespace {

const std::string kSRGB = kColordSRGB;
const std::string kLstar = "/usr/share/color/icc/Gray-CIE_L.icc";

std::string Folder() { return TempDir() + "/convert-gray"; }
std::string In(const std::string& name) { return Folder() + "/" + name; }
bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

bool SaveGrayProfile(const std::string& path, double gamma) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    const bool saved = profile && cmsSaveProfileToFile(profile, path.c_str());
    if (profile) cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return saved;
}

// A file's rows as its reader gives them, with what it is.
struct Rows {
    int width = 0, height = 0, channels = 0, bits = 0;
    std::vector<unsigned char> bytes;
    vyr_imagefile::ImageFileInfo info;
};

Rows ReadRows(const std::string& path) {
    Rows r;
    std::string error;
    std::unique_ptr<vyr_imagefile::BandReader> reader = vyr_imagefile::OpenBandReader(path, 1LL << 30, r.info, error);
    EXPECT_TRUE(reader) << path << ": " << error;
    if (!reader) return r;
    r.width = reader->Width();
    r.height = reader->Height();
    r.channels = reader->Channels();
    r.bits = reader->Bits();
    r.bytes.resize(reader->RowBytes() * std::size_t(r.height));
    EXPECT_TRUE(reader->ReadRows(r.bytes.data(), r.height, error)) << path << ": " << error;
    return r;
}

int Sample(const Rows& r, std::size_t i) {
    return r.bits == 8 ? r.bytes[i] : r.bytes[2 * i] | (r.bytes[2 * i + 1] << 8);
}

// `text` with LINEAR and GAMMA22 replaced by the paths of those profiles.
std::string Placed(std::string text) {
    for (const auto& [word, file] : {std::pair<std::string, std::string>{"LINEAR", "linear-gray.icc"},
                                     std::pair<std::string, std::string>{"GAMMA22", "gamma22-gray.icc"}})
        for (std::size_t at; (at = text.find(word)) != std::string::npos;) text.replace(at, word.size(), In(file));
    return text;
}

struct GrayCase {
    const char* name;
    const char* input;
    const char* ending;
    std::vector<std::string> arguments;
    int channels;             // of the output
    std::string profile;      // the output's embedded profile: a file, or "builtin"
    std::string reference;    // tificc's arguments before the two files, or "" (lossy input)
    const char* referenceInput;
};

// Makes the suite's files once for every test of this process.
class LayoutFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool made = false;
        if (made) return;
        made = true;
        ::mkdir(Folder().c_str(), 0755);
        ASSERT_TRUE(Shell("/usr/bin/python3 " VYR_SOURCE_DIR "/tests/cli/commands/convert/layout_fixtures.py " + Folder()));
        ASSERT_TRUE(SaveGrayProfile(In("linear-gray.icc"), 1.0));
        ASSERT_TRUE(SaveGrayProfile(In("gamma22-gray.icc"), 2.2));
        ASSERT_TRUE(Shell("tiffset -s 338 1 1 " + In("premultiplied.tif")));
        const std::string rgb = In("rgb8.tif") + " ";
        ASSERT_TRUE(Shell("tiffcp -t -w 32 -l 48 " + rgb + In("tiled.tif")));
        ASSERT_TRUE(Shell("tiffcp -t -w 48 -l 16 -p separate -c zip " + rgb + In("tiled-separate.tif")));
        ASSERT_TRUE(Shell("tiffcp -t -w 64 -l 32 -c lzw " + In("g16-lstar.tif") + " " + In("tiled-g16.tif")));
        ASSERT_TRUE(Shell("tiffcp -c jpeg -r 16 " + rgb + In("jpeg-strips.tif")));
        ASSERT_TRUE(Shell("tiffcp -c jpeg -t -w 64 -l 64 " + rgb + In("jpeg-tiles.tif")));
        ASSERT_TRUE(Shell("tiffcp " + rgb + In("g8-lstar.tif") + " " + In("tiled.tif") + " " + In("pages.tif")));
        ASSERT_TRUE(Shell("exiftool -q -overwrite_original -Artist='Page One' " + In("pages.tif")));
    }
};

class LayoutConvert : public LayoutFiles, public ::testing::WithParamInterface<GrayCase> {};

TEST_P(LayoutConvert, KeepsOrChangesGrayAsAskedWithExactPixels) {
    const GrayCase& c = GetParam();
    const std::string out = In(std::string("out-") + c.name + "." + c.ending);
    ToolRun run;
    run.arguments = {"convert", In(c.input), out, "--quiet"};
    for (const std::string& a : c.arguments) run.arguments.push_back(Placed(a));
    const ToolResult result = RunTool(run);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const Rows converted = ReadRows(out);
    EXPECT_EQ(converted.channels, c.channels);
    EXPECT_EQ(converted.info.wasGray, c.channels <= 2);
    if (c.profile == "builtin") {
        EXPECT_NE(result.output.find("built-in gray, gamma 2.2"), std::string::npos) << result.output;
        EXPECT_FALSE(converted.info.iccProfile.empty());
    } else {
        EXPECT_EQ(converted.info.iccProfile, ReadFile(Placed(c.profile)));
    }
    if (c.reference.empty()) return;
    const std::string reference = In(std::string("reference-") + c.name + ".tif");
    ASSERT_TRUE(Shell("tificc " + Placed(c.reference) + " " + In(c.referenceInput) + " " + reference + " > /dev/null 2>&1"));
    const Rows expected = ReadRows(reference);
    ASSERT_EQ(expected.channels, converted.channels);
    ASSERT_EQ(expected.bits, converted.bits);
    ASSERT_EQ(expected.bytes.size(), converted.bytes.size());
    int worst = 0;
    for (std::size_t i = 0; i < expected.bytes.size() / std::size_t(expected.bits / 8); ++i)
        worst = std::max(worst, std::abs(Sample(converted, i) - Sample(expected, i)));
    EXPECT_LE(worst, ExactTolerance(converted.bits / 8));
}

// tificc's arguments for the reference: the exact evaluation (-c0), at 16
// bits with 16-bit output (-w16). The library's float pipeline keeps gray
// with a Lab connection space within the tolerance of it, where Little CMS's
// own precalculation (-c1) is up to 36 (gray to gray) and 110 (gray to RGB)
// codes in 65535 away on these profiles.
std::string Tificc(const std::string& from, const std::string& to, bool wide = false) {
    return std::string(wide ? "-c0 -w16 " : "-c0 ") + "-t0 -i " + from + " -o " + to;
}

// Stand for the profiles the suite makes in its folder.
const std::string kLinear = "LINEAR", kGamma22 = "GAMMA22";

INSTANTIATE_TEST_SUITE_P(
    Inputs, LayoutConvert,
    ::testing::Values(
        GrayCase{"tiff_keeps_gray", "g8-lstar.tif", "tif", {}, 1, kLstar, Tificc(kLstar, kLstar), "g8-lstar.tif"},
        GrayCase{"tiff_to_rgb", "g8-lstar.tif", "tif", {"--to", kSRGB}, 3, kSRGB, Tificc(kLstar, kSRGB), "g8-lstar.tif"},
        GrayCase{"tiff_to_gray", "g8-lstar.tif", "png", {"--to", "LINEAR"}, 1, "LINEAR", Tificc(kLstar, kLinear),
                 "g8-lstar.tif"},
        GrayCase{"icm_tiff_to_rgb", "g8-lstar.tif", "tif", {"--to", kSRGB, "--engine", "icm"}, 3, kSRGB,
                 Tificc(kLstar, kSRGB), "g8-lstar.tif"},
        GrayCase{"icm_tiff_to_gray", "g8-lstar.tif", "tif", {"--to", "LINEAR", "--engine", "icm"}, 1, "LINEAR",
                 Tificc(kLstar, kLinear), "g8-lstar.tif"},
        GrayCase{"sixteen_bit_to_rgb", "g16-lstar.tif", "tif", {"--to", kSRGB}, 3, kSRGB,
                 Tificc(kLstar, kSRGB, true), "g16-lstar.tif"},
        GrayCase{"sixteen_bit_to_gray", "g16-lstar.png", "tif", {"--to", "LINEAR"}, 1, "LINEAR",
                 Tificc(kLstar, kLinear, true), "g16-lstar.tif"},
        GrayCase{"png_to_rgb", "g8-lstar.png", "png", {"--to", kSRGB}, 3, kSRGB, Tificc(kLstar, kSRGB), "g8-lstar.tif"},
        GrayCase{"no_profile_builtin_gray", "g8-plain.png", "tif", {"--to", kSRGB}, 3, kSRGB,
                 Tificc(kGamma22, kSRGB), "g8-plain.tif"},
        GrayCase{"no_profile_keeps_gray", "g8-plain.tif", "tif", {}, 1, "builtin", "", ""},
        GrayCase{"from_gray", "g8-plain.tif", "tif", {"--from", "LINEAR", "--to", kSRGB}, 3, kSRGB,
                 Tificc(kLinear, kSRGB), "g8-plain.tif"},
        GrayCase{"rgb_from_skipped", "g8-plain.png", "png", {"--from", kSRGB}, 1, "builtin", "", ""},
        GrayCase{"gray_alpha_to_rgba", "ga8-lstar.png", "png", {"--to", kSRGB}, 4, kSRGB, "", ""},
        GrayCase{"gray_alpha_keeps", "ga8-lstar.png", "tif", {}, 2, kLstar, "", ""},
        GrayCase{"jpeg_keeps_gray", "g8-lstar.jpg", "jpg", {}, 1, kLstar, "", ""},
        GrayCase{"rgb_to_gray", "rgb8.tif", "tif", {"--to", "LINEAR"}, 1, "LINEAR", Tificc(kSRGB, kLinear),
                 "rgb8.tif"}),
    [](const auto& info) { return std::string(info.param.name); });

// What a gray image cannot be converted with is named.
TEST_F(LayoutFiles, RefusesWhatCannotConvertGray) {
    struct Refusal {
        std::vector<std::string> arguments;
        const char* says;
    };
    const Refusal refusals[] = {
        {{"--to", "/usr/share/color/icc/ITULab.icc"}, "the tool converts gray, RGB and CMYK images"},
        {{"--gamut-warning", Folder() + "/warning.png"}, "--gamut-warning judges RGB to RGB conversions only"},
    };
    for (const Refusal& r : refusals) {
        ToolRun run;
        run.arguments = {"convert", In("g8-lstar.tif"), In("refused.tif")};
        run.arguments.insert(run.arguments.end(), r.arguments.begin(), r.arguments.end());
        const ToolResult result = RunTool(run);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_NE(result.output.find(r.says), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("g8-lstar.tif"), std::string::npos) << result.output;
    }
}

// info names the profile convert takes for a gray image: its embedded gray
// profile, else the built-in gray, whose bytes are the same on every run.
TEST_F(LayoutFiles, InfoNamesTheGrayProfileConvertTakes) {
    ToolRun plain, embedded;
    plain.arguments = {"info", "--json", In("g8-plain.png")};
    embedded.arguments = {"info", "--json", In("g16-lstar.png")};
    const ToolResult a = RunTool(plain), b = RunTool(embedded);
    ASSERT_EQ(a.exitCode, 0) << a.output;
    ASSERT_EQ(b.exitCode, 0) << b.output;
    EXPECT_NE(a.output.find("\"description\": \"built-in gray, gamma 2.2\""), std::string::npos) << a.output;
    EXPECT_NE(a.output.find("\"profileSource\": \"fallback\""), std::string::npos) << a.output;
    EXPECT_NE(b.output.find("\"description\": \"Gray CIE*L\""), std::string::npos) << b.output;
    EXPECT_NE(b.output.find("\"profileSource\": \"embedded\""), std::string::npos) << b.output;

    ToolRun twice;
    twice.arguments = {"convert", In("g8-plain.png"), In("builtin-1.png"), "--quiet"};
    ASSERT_EQ(RunTool(twice).exitCode, 0);
    twice.arguments[2] = In("builtin-2.png");
    ASSERT_EQ(RunTool(twice).exitCode, 0);
    EXPECT_EQ(ReadFile(In("builtin-1.png")), ReadFile(In("builtin-2.png")));
}

// What libtiff's own RGBA interface decodes from `path`, as interleaved RGB rows.
std::vector<unsigned char> LibtiffRgb(const std::string& path, int& width, int& height) {
    std::vector<unsigned char> rgb;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return rgb;
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint32_t> abgr(std::size_t(w) * h);
    if (TIFFReadRGBAImageOriented(tif, w, h, abgr.data(), ORIENTATION_TOPLEFT, 0)) {
        for (uint32_t p : abgr) rgb.insert(rgb.end(), {uint8_t(TIFFGetR(p)), uint8_t(TIFFGetG(p)), uint8_t(TIFFGetB(p))});
        width = int(w);
        height = int(h);
    }
    TIFFClose(tif);
    return rgb;
}

// Interleaved 8-bit RGB rows as a plain TIFF, for tificc to read.
bool WritePlainRgb(const std::string& path, const std::vector<unsigned char>& rgb, int width, int height) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y)
        ok = TIFFWriteScanline(tif, const_cast<unsigned char*>(rgb.data()) + std::size_t(y) * width * 3, uint32_t(y)) >= 0;
    TIFFClose(tif);
    return ok;
}

int WorstDifference(const Rows& a, const Rows& b) {
    EXPECT_EQ(a.bytes.size(), b.bytes.size());
    EXPECT_EQ(a.bits, b.bits);
    int worst = 0;
    for (std::size_t i = 0; i < std::min(a.bytes.size(), b.bytes.size()) / std::size_t(a.bits / 8); ++i)
        worst = std::max(worst, std::abs(Sample(a, i) - Sample(b, i)));
    return worst;
}

struct TiffCase {
    const char* name;
    const char* input;
    std::vector<std::string> arguments;
    std::string reference;  // tificc's arguments, on `referenceInput`: the same pixels in strips
    const char* referenceInput;
};

class TiffLayouts : public LayoutFiles, public ::testing::WithParamInterface<TiffCase> {};

// Tiled and JPEG-compressed TIFFs (made by tiffcp) convert to the pixels of
// the same image in strips; JPEG is decoded as libtiff's RGBA interface
// decodes it.
TEST_P(TiffLayouts, ConvertAsTheSamePixelsInStrips) {
    const TiffCase& c = GetParam();
    std::string referenceInput = In(c.referenceInput);
    if (std::string(c.input).rfind("jpeg", 0) == 0) {
        int width = 0, height = 0;
        const std::vector<unsigned char> decoded = LibtiffRgb(In(c.input), width, height);
        const Rows read = ReadRows(In(c.input));
        ASSERT_EQ(read.channels, 3);
        EXPECT_TRUE(read.bytes == decoded) << "the reader and TIFFReadRGBAImage decode differently";
        referenceInput = In(std::string("decoded-") + c.name + ".tif");
        ASSERT_TRUE(WritePlainRgb(referenceInput, decoded, width, height));
    }
    const std::string out = In(std::string("out-") + c.name + ".tif");
    ToolRun run;
    run.arguments = {"convert", In(c.input), out, "--quiet"};
    for (const std::string& a : c.arguments) run.arguments.push_back(Placed(a));
    const ToolResult result = RunTool(run);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string reference = In(std::string("reference-") + c.name + ".tif");
    ASSERT_TRUE(Shell("tificc " + Placed(c.reference) + " " + referenceInput + " " + reference + " > /dev/null 2>&1"));
    const Rows converted = ReadRows(out);
    EXPECT_LE(WorstDifference(converted, ReadRows(reference)), ExactTolerance(converted.bits / 8));
}

INSTANTIATE_TEST_SUITE_P(
    Tiffcp, TiffLayouts,
    ::testing::Values(
        TiffCase{"tiled", "tiled.tif", {"--from", kSRGB, "--to", kColordAdobeRGB}, Tificc(kSRGB, kColordAdobeRGB),
                 "rgb8.tif"},
        TiffCase{"tiled_separate_deflate", "tiled-separate.tif", {"--from", kSRGB, "--to", kColordAdobeRGB},
                 Tificc(kSRGB, kColordAdobeRGB), "rgb8.tif"},
        TiffCase{"tiled_gray16_lzw", "tiled-g16.tif", {"--to", "LINEAR"}, Tificc(kLstar, kLinear, true), "g16-lstar.tif"},
        TiffCase{"jpeg_strips", "jpeg-strips.tif", {"--from", kSRGB, "--to", kColordAdobeRGB},
                 Tificc(kSRGB, kColordAdobeRGB), ""},
        TiffCase{"jpeg_tiles", "jpeg-tiles.tif", {"--from", kSRGB, "--to", kColordAdobeRGB},
                 Tificc(kSRGB, kColordAdobeRGB), ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Every page of a multi-page TIFF (tiffcp's: RGB, gray with its profile,
// tiled RGB) becomes a page of the output, each converted as itself; the
// first page's metadata is kept. --page picks one; a PNG is refused a file
// of several pages unless --page says which.
TEST_F(LayoutFiles, EveryPageOrTheOneAskedFor) {
    const std::string out = In("pages-out.tif");
    ToolRun run;
    run.arguments = {"convert", In("pages.tif"), out, "--quiet", "--from", kSRGB};
    ToolResult result = RunTool(run);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    vyr_imagefile::ImageFileInfo info;
    std::string error;
    ASSERT_TRUE(vyr_imagefile::OpenBandReader(out, 1LL << 30, info, error)) << error;
    EXPECT_EQ(info.pages, 3);
    const std::string rgbReference = In("reference-pages-rgb.tif");
    ASSERT_TRUE(Shell("tificc -c0 -t0 -i " + kSRGB + " -o " + kSRGB + " " + In("rgb8.tif") + " " + rgbReference +
                      " > /dev/null 2>&1"));
    const std::string grayReference = In("reference-pages-gray.tif");
    ASSERT_TRUE(Shell("tificc -c0 -t0 -i " + kLstar + " -o " + kLstar + " " + In("g8-lstar.tif") + " " +
                      grayReference + " > /dev/null 2>&1"));
    const std::string references[3] = {rgbReference, grayReference, rgbReference};
    for (int page = 0; page < 3; ++page) {
        vyr_imagefile::ImageFileInfo pageInfo;
        std::unique_ptr<vyr_imagefile::BandReader> reader = vyr_imagefile::OpenBandReader(out, 1LL << 30, page, pageInfo, error);
        ASSERT_TRUE(reader) << error;
        Rows rows;
        rows.width = reader->Width();
        rows.height = reader->Height();
        rows.channels = reader->Channels();
        rows.bits = reader->Bits();
        rows.bytes.resize(reader->RowBytes() * std::size_t(rows.height));
        ASSERT_TRUE(reader->ReadRows(rows.bytes.data(), rows.height, error)) << error;
        EXPECT_EQ(rows.channels, page == 1 ? 1 : 3) << "page " << page + 1;
        // The gray page keeps its own profile; the RGB pages take the default --to, the built-in sRGB.
        if (page == 1) {
            EXPECT_EQ(pageInfo.iccProfile, ReadFile(kLstar));
        } else {
            EXPECT_FALSE(pageInfo.iccProfile.empty() || pageInfo.iccProfile == ReadFile(kLstar)) << "page " << page + 1;
        }
        EXPECT_LE(WorstDifference(rows, ReadRows(references[page])), ExactTolerance(1)) << "page " << page + 1;
    }
    run.arguments = {"info", "--json", In("pages.tif")};
    result = RunTool(run);
    EXPECT_NE(result.output.find("\"pages\": 3"), std::string::npos) << result.output;
    std::string artist;
    ASSERT_TRUE(RunCommand("exiftool -s3 -Artist " + out, &artist) == 0);
    EXPECT_EQ(artist, "Page One\n");

    run.arguments = {"convert", In("pages.tif"), In("page-two.png"), "--quiet", "--page", "2"};
    result = RunTool(run);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const Rows two = ReadRows(In("page-two.png"));
    EXPECT_EQ(two.channels, 1);
    EXPECT_EQ(two.info.iccProfile, ReadFile(kLstar));

    struct Refusal {
        std::vector<std::string> arguments;
        const char* says;
    };
    for (const Refusal& r : {Refusal{{In("pages.tif"), In("refused.png")}, "pick it with --page N"},
                             Refusal{{In("pages.tif"), In("refused.tif"), "--page", "4"}, "no page 4 (the file has 3 pages)"},
                             Refusal{{In("g8-plain.png"), In("refused.png"), "--page", "2"}, "a file of one page"}}) {
        run.arguments = {"convert", "--quiet"};
        run.arguments.insert(run.arguments.end(), r.arguments.begin(), r.arguments.end());
        result = RunTool(run);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_NE(result.output.find(r.says), std::string::npos) << result.output;
    }
}

// A profile the pixels cannot take is treated alike in PNG, JPEG and TIFF
// (whether or not the codec's library accepts it): passed over with the same
// warning for the next source, or refused with the same message.
TEST_F(LayoutFiles, RefusedProfilesAlikeInEveryFormat) {
    struct Profile {
        const char* stem;
        int exitCode;
        const char* says;
    };
    for (const Profile& p : {Profile{"refused-gray-srgb", 0, "is RGB and the pixels are gray; trying the built-in gray"},
                             Profile{"refused-truncated", 0, "does not open on engine lcms; trying the built-in sRGB"},
                             Profile{"refused-lab", 1, "is a Lab colour space profile"}}) {
        std::string first;
        for (const char* ending : {"png", "jpg", "tif"}) {
            const std::string name = std::string(p.stem) + "." + ending;
            ToolRun run;
            run.arguments = {"convert", "--quiet", In(name), In("out-" + name + ".tif")};
            const ToolResult result = RunTool(run);
            EXPECT_EQ(result.exitCode, p.exitCode) << result.output;
            EXPECT_NE(result.output.find(p.says), std::string::npos) << result.output;
            // The same words after the file's name.
            const std::size_t after = result.output.find(name);
            ASSERT_NE(after, std::string::npos) << result.output;
            const std::string message = result.output.substr(after + name.size(), result.output.find('\n', after) - after - name.size());
            if (first.empty()) first = message;
            EXPECT_EQ(message, first) << name;
        }
    }
}

// compare reads a gray image through its gray profile: against its own
// conversion into sRGB it differs by rounding only (taken as sRGB it would
// differ by about 17).
TEST_F(LayoutFiles, CompareTakesGrayThroughItsProfile) {
    ToolRun run;
    run.arguments = {"convert", "--quiet", In("g16-lstar.png"), In("compared-srgb.tif"), "--to", kSRGB};
    ASSERT_EQ(RunTool(run).exitCode, 0);
    run.arguments = {"compare", In("g16-lstar.png"), In("compared-srgb.tif"), "--fail-above", "0.25"};
    const ToolResult result = RunTool(run);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("(Gray CIE*L) against"), std::string::npos) << result.output;
}

// libjpeg's messages that name the format are not prefixed twice.
TEST_F(LayoutFiles, JpegMessagesNameTheFormatOnce) {
    FILE* f = std::fopen(In("no-image.jpg").c_str(), "wb");
    ASSERT_TRUE(f);
    const unsigned char bytes[] = {0xFF, 0xD8, 0xFF, 0xD9};
    ASSERT_EQ(std::fwrite(bytes, 1, sizeof bytes, f), sizeof bytes);
    ASSERT_EQ(std::fclose(f), 0);
    ToolRun run;
    run.arguments = {"convert", "--quiet", In("no-image.jpg"), In("no-image.png")};
    const ToolResult result = RunTool(run);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.output.find("no-image.jpg: JPEG datastream contains no image"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("JPEG: JPEG"), std::string::npos) << result.output;
}

uint16_t ExtraSampleKind(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return 0xFFFF;
    uint16_t count = 0, *kinds = nullptr, kind = 0xFFFF;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) && count && kinds) kind = kinds[0];
    TIFFClose(tif);
    return kind;
}

// A premultiplied TIFF is divided by its alpha, converted, and multiplied
// again, tagged as before; a PNG of it holds the straight colour.
TEST_F(LayoutFiles, PremultipliedAlphaStaysPremultiplied) {
    // The reference: the straight colour the premultiplied samples hold, through tificc.
    const std::string reference = In("reference-recovered-alpha.tif");
    ASSERT_TRUE(Shell("tificc -c0 -t0 -i " + kSRGB + " -o " + kColordAdobeRGB + " " + In("recovered-alpha.tif") + " " +
                      reference + " > /dev/null 2>&1"));
    const Rows straight = ReadRows(reference), source = ReadRows(In("premultiplied.tif"));
    ASSERT_EQ(straight.channels, 4);
    ASSERT_EQ(source.channels, 4);
    EXPECT_TRUE(source.info.premultipliedAlpha);
    ToolRun info;
    info.arguments = {"info", "--json", In("premultiplied.tif")};
    const ToolResult described = RunTool(info);
    EXPECT_NE(described.output.find("\"premultipliedAlpha\": true"), std::string::npos) << described.output;
    for (const char* ending : {"tif", "png"}) {
        const std::string out = In(std::string("premultiplied-out.") + ending);
        ToolRun run;
        run.arguments = {"convert", In("premultiplied.tif"), out, "--quiet", "--from", kSRGB, "--to", kColordAdobeRGB};
        const ToolResult result = RunTool(run);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        const Rows converted = ReadRows(out);
        ASSERT_EQ(converted.channels, 4);
        ASSERT_EQ(converted.bytes.size(), straight.bytes.size());
        const bool tiff = std::string(ending) == "tif";
        if (tiff) {
            EXPECT_EQ(ExtraSampleKind(out), EXTRASAMPLE_ASSOCALPHA);
        }
        int worst = 0;
        for (std::size_t p = 0; p < converted.bytes.size(); p += 4) {
            const int alpha = source.bytes[p + 3];
            ASSERT_EQ(converted.bytes[p + 3], alpha);
            for (int c = 0; c < 3; ++c) {
                const int want = tiff ? (straight.bytes[p + c] * alpha + 127) / 255 : straight.bytes[p + c];
                worst = std::max(worst, std::abs(converted.bytes[p + c] - want));
            }
        }
        EXPECT_LE(worst, ExactTolerance(1)) << ending;
    }
}

}  // namespace

#endif
