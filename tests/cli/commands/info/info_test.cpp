// vyrcolor-cli info, --version, --help and its failure messages, run as a
// person would, with the answers checked against Argyll's iccdump and
// exiftool on the profiles Debian installs.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli/imagefile/ImageFile.h"
#include "host/icc/BuiltinProfiles.h"
#include "support/CommandOutput.h"
#include "support/TestSupport.h"
#include "host/image/VYRImage.h"

#ifdef VYR_CLI_PATH

using namespace vyr_test;

namespace {

// Joins the tool's path and the arguments without quoting anything, so callers put single quotes
// round paths that may need them.
std::string Cli(const std::string& arguments) { return std::string(VYR_CLI_PATH) + " " + arguments; }

// Tests by opening for reading, so a file that exists but cannot be read counts as missing and its
// case is skipped.
bool FileExists(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

std::string Lower(std::string text) {
    // The cast matters: tolower is undefined for negative values, which a plain char above 127 can
    // be.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// iccdump's header line "  Name = value" (first 12 columns the name).
std::string IccdumpField(const std::string& dump, const std::string& name) {
    // Splits each line at its first " = " and strips spaces from both ends of the name, so "
    // Version  = 2.1.0" asked for "Version" gives "2.1.0". A later " = " stays in the value. The
    // first matching line wins, and a name that is not there gives an empty string.
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.front() == ' ') key.erase(key.begin());
        while (!key.empty() && key.back() == ' ') key.pop_back();
        if (key == name) return line.substr(eq + 3);
    }
    return std::string();
}

// The tag signatures iccdump lists, in order ("  sig      'desc'").
std::vector<std::string> IccdumpTags(const std::string& dump) {
    std::vector<std::string> tags;
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
        // The searched text is 10 characters long, quote included, so at + 10 is the first
        // character of the signature and the next 4 are the signature itself.
        const std::size_t at = line.find("sig      '");
        if (at != std::string::npos) tags.push_back(line.substr(at + 10, 4));
    }
    // Signatures shorter than four letters are padded with spaces, which come off here so that the
    // list can be compared with the one info gives in JSON.
    for (std::string& tag : tags)
        while (!tag.empty() && tag.back() == ' ') tag.pop_back();
    return tags;
}

// Turns iccdump's word for the device class into the four-letter signature info prints, so
// "Display" becomes "mntr". A word not in the table comes back with a "?" in front, which makes
// the comparison fail with the unknown word in its message.
std::string IccdumpClass(const std::string& name) {
    static const char* const names[][2] = {{"Input", "scnr"},       {"Display", "mntr"},  {"Output", "prtr"},
                                           {"Link", "link"},        {"Color Space", "spac"}, {"Abstract", "abst"},
                                           {"Named Color", "nmcl"}};
    for (const auto& n : names)
        if (name == n[0]) return n[1];
    return "?" + name;
}

// One installed profile to check. The name becomes the end of the test's name, so it has to be
// unique and made of letters, digits or underscores.
struct ProfileCase {
    const char* name;
    const char* path;
    const char* model;  // what info says of how it converts
};

class InfoOnInstalledProfile : public ::testing::TestWithParam<ProfileCase> {};

// Compares info's JSON with two independent readers. exiftool is asked about each profile; iccdump
// comes last because the test ends early for a profile it cannot read, and checks placed after
// that point would be lost for version 4 profiles.
TEST_P(InfoOnInstalledProfile, AgreesWithExiftoolAndIccdump) {
    const ProfileCase& c = GetParam();
    if (!FileExists(c.path)) GTEST_SKIP() << c.path << " is not installed";
    std::string json, err;
    ASSERT_EQ(RunCommand(Cli("info --json '" + std::string(c.path) + "'"), &json, &err), 0) << err;
    EXPECT_EQ(JsonMember(json, "kind"), "profile");
    EXPECT_EQ(JsonMember(json, "model"), c.model);
    EXPECT_EQ(JsonMember(json, "opensOnEngine"), "true");
    EXPECT_GT(std::stol(JsonMember(json, "hash")), 5);

    std::string exif;
    ASSERT_EQ(RunCommand("exiftool -j -n -G1 '" + std::string(c.path) + "'", &exif), 0) << exif;
    // With -n exiftool gives the version as the number in the header: the major version in the
    // high byte, then minor and bug fix in four bits each. 1072 is 0x0430, so 1072 >> 8 is 4,
    // (1072 >> 4) & 15 is 3 and 1072 & 15 is 0, which makes "4.3.0".
    const unsigned version = unsigned(std::stoul(JsonMember(exif, "ICC-header:ProfileVersion")));
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u", version >> 8, (version >> 4) & 15, version & 15);
    EXPECT_EQ(JsonMember(json, "version"), text);
    EXPECT_EQ(JsonMember(json, "classSignature"), JsonMember(exif, "ICC-header:ProfileClass"));
    // The header pads colour space signatures to four characters, as in "RGB ". Trimming is done
    // on exiftool's side alone, so info has to give the short form by itself.
    auto trimmed = [](std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    };
    EXPECT_EQ(JsonMember(json, "colorSpace"), trimmed(JsonMember(exif, "ICC-header:ColorSpaceData")));
    EXPECT_EQ(JsonMember(json, "connectionSpace"), trimmed(JsonMember(exif, "ICC-header:ProfileConnectionSpace")));
    EXPECT_EQ(JsonMember(json, "intentNumber"), JsonMember(exif, "ICC-header:RenderingIntent"));
    // A multi-language description: Little CMS reads the en-US one, exiftool
    // lists every language (-a) with the language-less ones under one name.
    std::string listed;
    // -s3 prints bare values, one to a line, so each line is one description. It is enough that
    // info's description is among them, since the two tools may prefer different languages.
    ASSERT_EQ(RunCommand("exiftool -a -s3 -ProfileDescription '" + std::string(c.path) + "'", &listed), 0);
    std::vector<std::string> descriptions;
    std::istringstream lines(listed);
    for (std::string line; std::getline(lines, line);) descriptions.push_back(line);
    EXPECT_NE(std::find(descriptions.begin(), descriptions.end(), JsonMember(json, "description")), descriptions.end())
        << JsonMember(json, "description") << " not in\n" << listed;
    // exiftool prints the white point to 5 significant digits.
    const std::vector<double> white = Numbers(JsonMember(json, "whitePoint"));
    const std::vector<double> exifWhite = Numbers(JsonMember(exif, "ICC_Profile:MediaWhitePoint"));
    // These are ASSERTs because the loop below indexes three values in both lists; a missing white
    // point must stop the test before that.
    ASSERT_EQ(white.size(), 3u);
    ASSERT_EQ(exifWhite.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(white[i], exifWhite[i], 1e-4) << i;
    // exiftool gives the ID as decimal bytes, which are joined as two hex digits each: 10 becomes
    // "0a". An ID of nothing but zeros means none was computed, and info shows that as an empty
    // string, not as a row of zeros.
    std::string id;
    bool zero = true;
    for (double byte : Numbers(JsonMember(exif, "ICC-header:ProfileID"))) {
        std::snprintf(text, sizeof text, "%02x", unsigned(byte));
        id += text;
        zero = zero && byte == 0;
    }
    EXPECT_EQ(JsonMember(json, "profileId"), zero ? "" : id);

    // Argyll reads version 2 profiles only.
    std::string dump;
    // Either a failing exit or output without a header ends the test here as passed, with the
    // exiftool checks above already made.
    if (RunCommand("iccdump -v 2 '" + std::string(c.path) + "'", &dump) != 0 || dump.find("Header:") == std::string::npos)
        return;
    EXPECT_EQ(JsonMember(json, "version"), IccdumpField(dump, "Version"));
    EXPECT_EQ(JsonMember(json, "classSignature"), IccdumpClass(IccdumpField(dump, "Device Class")));
    // iccdump and info may differ in the case of these names, so both sides are lowered. For the
    // intent further down only iccdump's side is, so info must print that word in lower case.
    EXPECT_EQ(Lower(JsonMember(json, "colorSpace")), Lower(IccdumpField(dump, "Color Space")));
    EXPECT_EQ(Lower(JsonMember(json, "connectionSpace")), Lower(IccdumpField(dump, "Conn. Space")));
    EXPECT_EQ(JsonMember(json, "intent"), Lower(IccdumpField(dump, "Rndrng Intnt")));
    // Compares the lists as they stand, so a tag that is missing, repeated or out of order fails.
    EXPECT_EQ(JsonStrings(json, "tags"), IccdumpTags(dump));
}

// The cases cover each kind of model named here: matrix/TRC, gray TRC, table and named colours. A
// profile that is not installed skips its own case and leaves the others running.
INSTANTIATE_TEST_SUITE_P(
    Installed, InfoOnInstalledProfile,
    ::testing::Values(ProfileCase{"ColordSRGB", kColordSRGB, "matrix/TRC"},
                      ProfileCase{"ColordAdobeRGB", kColordAdobeRGB, "matrix/TRC"},
                      ProfileCase{"ColordProPhoto", kColordProPhoto, "matrix/TRC"},
                      ProfileCase{"ColordX11Colors", "/usr/share/color/icc/colord/x11-colors.icc", "named colours"},
                      ProfileCase{"FreeSRGB", kFreeSRGB, "matrix/TRC"},
                      ProfileCase{"FreeGray", kFreeGray, "gray TRC"},
                      ProfileCase{"FreeGrayLab", "/usr/share/color/icc/Gray-CIE_L.icc", "gray TRC"},
                      ProfileCase{"FreeLab", "/usr/share/color/icc/ITULab.icc", "table"},
                      ProfileCase{"FreeAbstract", "/usr/share/color/icc/CineLogCurve.icc", "table"},
                      ProfileCase{"FreeAdobeCompatible", "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc",
                                  "matrix/TRC"},
                      ProfileCase{"ArgyllSRGB", kArgyllSRGB, "matrix/TRC"},
                      ProfileCase{"ArgyllProPhoto", kArgyllProPhoto, "matrix/TRC"},
                      ProfileCase{"ArgyllLabInput", "/usr/share/color/argyll/ref/lab2lab.icm", "table"}),
    [](const auto& info) { return std::string(info.param.name); });

// An image: the declared profile and how it was found, and its metadata.
struct ImageCase {
    // Ends the test's name and is also handed to MakeCameraFile, so it should differ between
    // cases.
    const char* name;
    const char* extension;
    const char* changes;      // exiftool arguments over the camera file's
    const char* source;       // profileSource
    const char* description;  // the declared profile's
    bool refused = false;     // the embedded profile does not open
};

class InfoOnImage : public ::testing::TestWithParam<ImageCase> {};

// Builds a camera file, changes its colour tags as the case says, and expects both engines to
// report the same profile and the same way of finding it. The camera's other metadata is expected
// unchanged in each case, because the changes touch only the colour space, the interoperability
// index and the profile.
TEST_P(InfoOnImage, SaysHowTheProfileWasFound) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const ImageCase& c = GetParam();
    const std::vector<unsigned char> gray = ReadFile(kFreeGray);
    // Guarantees that the 200 bytes written next are a real cut. They hold the whole 128-byte ICC
    // header but not the profile's full data, which gives the refused cases a profile that looks
    // like one and does not open. It must be written before MakeCameraFile runs, as the changes
    // may embed it.
    ASSERT_GT(gray.size(), 200u);
    WriteTempFile("truncated.icc", gray.data(), 200);
    std::string changes = c.changes;
    // TMP in a case stands for the temporary directory, whose path is not known when the table of
    // cases is built.
    for (std::size_t at; (at = changes.find("TMP")) != std::string::npos;) changes.replace(at, 3, TempDir());
    const std::string path = MakeCameraFile(c.extension, c.name, changes);
    ASSERT_FALSE(path.empty());
    for (const char* engine : {"lcms", "icm"}) {
        std::string json, err;
        ASSERT_EQ(RunCommand(Cli("info --json --engine " + std::string(engine) + " '" + path + "'"), &json, &err), 0)
            << err;
        EXPECT_EQ(JsonMember(json, "kind"), "image");
        EXPECT_EQ(JsonMember(json, "profileSource"), c.source) << json;
        EXPECT_EQ(JsonMember(json, "description"), c.description) << engine;
        // A refused profile is reported on its own, beside the source that was used in its place,
        // so a user can tell it from a file that had no profile.
        EXPECT_EQ(JsonMember(json, "embeddedProfileRefused"), c.refused ? "true" : "false");
        EXPECT_EQ(JsonMember(json, "error"), "");  // the metadata reads, a refused profile or not
        EXPECT_EQ(JsonMember(json, "orientation"), "6");
        EXPECT_EQ(JsonMember(json, "resolution"), "300x300 per inch");
        EXPECT_EQ(JsonMember(json, "camera"), "Canon EOS 5D");
        EXPECT_EQ(JsonMember(json, "artist"), "Ann Example");
        EXPECT_EQ(JsonMember(json, "GPS position"), "48.858400, 2.294500");
        EXPECT_EQ(JsonMember(json, "iptcDatasets"), "3");  // and exiftool's record version
    }
    // The plain text form is checked once more without --engine, to see that the metadata reaches
    // it too.
    std::string text;
    ASSERT_EQ(RunCommand(Cli("info '" + path + "'"), &text), 0) << text;
    EXPECT_NE(text.find("camera: Canon EOS 5D"), std::string::npos) << text;
}

// Together the cases fix the order of the search: an embedded profile that opens, then what the
// Exif tags declare, then the sRGB fallback. With no changes the camera file declares Adobe RGB by
// the DCF rule; "-InteropIndex=" deletes the tag that says so, which leaves the fallback. The two
// refused cases show that a bad embedded profile lets the search go on: to DCF while the tag is
// there, to the fallback once it is deleted.
INSTANTIATE_TEST_SUITE_P(
    Cases, InfoOnImage,
    ::testing::Values(
        ImageCase{"JpegDcfAdobe", "jpg", "", "DCF", "Adobe RGB (1998) built-in"},
        ImageCase{"TiffDcfAdobe", "tif", "", "DCF", "Adobe RGB (1998) built-in"},
        ImageCase{"PngDcfAdobe", "png", "", "DCF", "Adobe RGB (1998) built-in"},
        ImageCase{"JpegExifSRGB", "jpg", "-ColorSpace#=1 -InteropIndex=R98", "Exif", "sRGB built-in (IEC 61966-2.1)"},
        ImageCase{"JpegUncalibrated", "jpg", "-InteropIndex=", "fallback", "sRGB built-in (IEC 61966-2.1)"},
        ImageCase{"JpegEmbedded", "jpg", "'-ICC_Profile<=/usr/share/color/icc/colord/ProPhotoRGB.icc'", "embedded",
                  "ProPhoto RGB"},
        ImageCase{"TiffEmbedded", "tif", "'-ICC_Profile<=/usr/share/color/icc/colord/ProPhotoRGB.icc'", "embedded",
                  "ProPhoto RGB"},
        ImageCase{"TiffRefusedProfileThenDcf", "tif", "'-ICC_Profile<=TMP/truncated.icc'", "DCF",
                  "Adobe RGB (1998) built-in", true},
        ImageCase{"JpegRefusedProfileThenFallback", "jpg", "'-ICC_Profile<=TMP/truncated.icc' -InteropIndex=", "fallback",
                  "sRGB built-in (IEC 61966-2.1)", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A gray JPEG's profile is found by the image reader and the metadata
// reader alike.
TEST(InfoOnGrayJpeg, FindsTheEmbeddedGrayProfile) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const std::string path = TempDir() + "/gray.jpg";
    // Mode 'L' makes Pillow write a JPEG with a single gray channel, and icc_profile embeds the
    // gray profile's bytes as they are.
    ASSERT_EQ(RunCommand("/usr/bin/python3 -c \"from PIL import Image; Image.new('L', (16, 16), 128).save('" + path +
                         "', icc_profile=open('" + kFreeGray + "', 'rb').read())\""),
              0);
    std::string json, err;
    ASSERT_EQ(RunCommand(Cli("info --json '" + path + "'"), &json, &err), 0) << err;
    EXPECT_EQ(JsonMember(json, "profileSource"), "embedded");
    EXPECT_EQ(JsonMember(json, "description"), "Gray");
    EXPECT_EQ(JsonMember(json, "colorSpace"), "GRAY");
    EXPECT_EQ(JsonMember(json, "gray"), "true");
    EXPECT_EQ(JsonMember(json, "readersDisagreeOnProfile"), "false");
}

TEST(CliVersion, NamesTheLibraryAndLittleCms) {
    std::string out;
    ASSERT_EQ(RunCommand(Cli("--version"), &out), 0);
    // The encoded version is major * 1000 + minor * 10, so 2160 gives 2160 / 1000 = 2 and 160 / 10
    // = 16, "Little CMS 2.16". The number comes from the library this test runs with, so the tool
    // has to use the same release.
    const int lcms = cmsGetEncodedCMMversion();
    char expected[64];
    std::snprintf(expected, sizeof expected, "Little CMS %d.%d", lcms / 1000, (lcms % 1000) / 10);
    EXPECT_NE(out.find(expected), std::string::npos) << out;
    // Holds the major version at 0; a move to version 1 needs this text changed.
    EXPECT_NE(out.find("vyrcolor 0."), std::string::npos) << out;
}

TEST(CliHelp, EveryCommandPrintsItsOwnUsage) {
    for (const char* command : {"info", "convert", "lut", "sample"}) {
        std::string out, err;
        ASSERT_EQ(RunCommand(Cli(std::string(command) + " --help"), &out, &err), 0) << command << err;
        EXPECT_NE(out.find(std::string("vyrcolor-cli ") + command + " "), std::string::npos) << out;
        // The usage of one command must not show a line of another. The space after the name keeps
        // the match to whole command names.
        for (const char* other : {"info", "convert", "lut"}) {
            if (std::string(other) != command) {
                EXPECT_EQ(out.find(std::string("vyrcolor-cli ") + other + " "), std::string::npos) << command << out;
            }
        }
        // Help that was asked for belongs on standard output, with nothing on the error stream.
        EXPECT_TRUE(err.empty()) << err;
    }
    std::string out;
    EXPECT_EQ(RunCommand(Cli("help convert"), &out), 0);
    EXPECT_NE(out.find("vyrcolor-cli convert"), std::string::npos);
    EXPECT_EQ(RunCommand(Cli("--help"), &out), 0);
    EXPECT_NE(out.find("vyrcolor-cli lut"), std::string::npos);
    // A mistake on the command line is exit code 2, unlike the 1 that CliFailure expects when the
    // command is well formed but the work fails.
    EXPECT_EQ(RunCommand(Cli("convert --frobnicate a b"), &out), 2);
    EXPECT_NE(out.find("unknown option --frobnicate"), std::string::npos) << out;
}

// Each failure is one line that names the file, the profile and the cause.
struct FailureCase {
    // Ends the test's name. The mentions below must each be found in the error line, in whatever
    // order.
    const char* name;
    const char* arguments;  // after the tool's path; IN is an sRGB PNG
    std::vector<const char*> mentions;
};

class CliFailure : public ::testing::TestWithParam<FailureCase> {};

// Prepares a good image and a text file that is no profile, so that each case fails for the one
// cause it is about. IN and TMP in the arguments are replaced by the image's path and the
// temporary directory.
TEST_P(CliFailure, IsOneLineWithFileProfileAndCause) {
    const std::string in = TempDir() + "/failure-in.png";
    VYRMemoryImage image(8, 8, VYRPixelType(3, PixelSize_8U, PixelFormat_RGB));
    std::string error;
    ASSERT_TRUE(vyr_imagefile::WriteImageFile(in, image, std::vector<unsigned char>(sRGB_ICC, sRGB_ICC + kSRGBProfileBytes), error));
    // The length of 20 is the text without its terminating zero.
    WriteTempFile("failure-text.icc", "not a profile at all", 20);
    std::string arguments = GetParam().arguments;
    for (std::size_t at; (at = arguments.find("IN")) != std::string::npos;) arguments.replace(at, 2, in);
    for (std::size_t at; (at = arguments.find("TMP")) != std::string::npos;) arguments.replace(at, 3, TempDir());
    std::string out, err;
    EXPECT_EQ(RunCommand(Cli(arguments), &out, &err), 1) << out << err;
    // Needed before the next check: for an empty string both find and size() - 1 give npos, and
    // the comparison would pass with no message at all.
    ASSERT_FALSE(err.empty());
    // The first line break has to be the last character, which allows exactly one line and
    // requires it to be ended.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;  // one line
    EXPECT_EQ(err.find("vyrcolor-cli: "), 0u) << err;
    for (const char* mention : GetParam().mentions) EXPECT_NE(err.find(mention), std::string::npos) << mention << "\n" << err;
}

// The cases cover missing files, files of the wrong kind and profiles that cannot serve in the
// place they were given. They do not skip, so the profiles named under /usr/share/color/icc must
// be installed.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliFailure,
    ::testing::Values(
        FailureCase{"MissingInput", "convert TMP/none.png TMP/out.png", {"none.png", "No such file or directory"}},
        FailureCase{"MissingProfile",
                    "convert IN TMP/out.png --to TMP/none.icc",
                    {"failure-in.png", "destination profile", "none.icc", "No such file or directory"}},
        FailureCase{"NotAProfile",
                    "convert IN TMP/out.png --to TMP/failure-text.icc",
                    {"failure-in.png", "failure-text.icc", "not an ICC profile"}},
        FailureCase{"LabDestination",
                    "convert IN TMP/out.png --to /usr/share/color/icc/ITULab.icc",
                    {"failure-in.png", "destination profile \"ITULab\"", "Lab", "RGB"}},
        FailureCase{"GrayDestination",
                    "convert IN TMP/out.png --to /usr/share/color/icc/Gray.icc --engine icm",
                    {"failure-in.png", "\"Gray\"", "engine icm cannot convert RGB 8-bit pixels into GRAY ones"}},
        FailureCase{"AbstractLutSource",
                    "lut TMP/out.cube --from /usr/share/color/icc/CineLogCurve.icc",
                    {"out.cube", "source profile \"CineLogCurve\"", "abstract"}},
        FailureCase{"InfoOnMissingFile", "info TMP/none.icc", {"none.icc", "No such file or directory"}},
        FailureCase{"InfoOnText", "info TMP/failure-text.icc", {"failure-text.icc", "neither an ICC profile nor an image"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The other engine names profiles by their description too.
TEST(CliNames, ProfilesByDescriptionOnEitherEngine) {
    // Both engines write to the same output path, so the second convert also relies on an existing
    // file being replaced.
    const std::string in = TempDir() + "/names-in.png", out = TempDir() + "/names-out.tif";
    VYRMemoryImage image(8, 8, VYRPixelType(3, PixelSize_8U, PixelFormat_RGB));
    std::string error;
    ASSERT_TRUE(vyr_imagefile::WriteImageFile(in, image, ReadFile(kColordProPhoto), error)) << error;
    for (const char* engine : {"lcms", "icm"}) {
        std::string text;
        ASSERT_EQ(RunCommand(Cli("convert " + in + " " + out + " --to adobergb --engine " + engine), &text), 0) << text;
        // The source is named from the profile embedded in the PNG and the destination from the
        // built-in one, although the command line calls it just adobergb.
        EXPECT_NE(text.find("(ProPhoto RGB)"), std::string::npos) << text;
        EXPECT_NE(text.find("(Adobe RGB (1998) built-in)"), std::string::npos) << text;
        ASSERT_EQ(RunCommand(Cli(std::string("info --engine ") + engine + " " + kColordProPhoto), &text), 0);
        EXPECT_NE(text.find("description \"ProPhoto RGB\""), std::string::npos) << text;
    }
}

}  // namespace

#endif  // VYR_CLI_PATH
