// Words that come from files (a profile's description, Exif strings, file
// names) reach a terminal escaped, and JSON as valid UTF-8, in every command
// that prints them: a hostile file sends no escape sequence and forges no
// line of the tool's.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <string>
#include <vector>

#include "cli/imagefile/ImageFile.h"
#include "cli/report/Report.h"
#include "host/image/VYRImage.h"
#include "support/TestSupport.h"
#include "support/ToolRuns.h"

namespace {

using namespace vyr_test;
using vyr_cli::Json;

// sRGB whose (version 2, single-byte) description holds a Latin-1 byte, an
// escape sequence and a line of its own.
std::vector<unsigned char> HostileProfile() {
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(p, 2.1);
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", "Caf\xE9 RGB\x1b[31m\nvyrcolor-cli: forged");
    cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    return bytes;
}

std::string Cli(const std::string& arguments) { return std::string(VYR_CLI_PATH) + " " + arguments; }

// Nothing a terminal would act on: no escape character, and every line the
// tool's own.
void ExpectSafe(const std::string& printed, const std::string& what) {
    EXPECT_EQ(printed.find('\x1b'), std::string::npos) << what << "\n" << printed;
    EXPECT_EQ(printed.find("\nvyrcolor-cli: forged"), std::string::npos) << what << "\n" << printed;
    EXPECT_EQ(printed.find('\r'), std::string::npos) << what;
}

TEST(TextFromFiles, IsEscapedOnTheTerminalAndValidInJson) {
    const std::string dir = TempDir();
    const std::string image = dir + "/esc\x1b[2Jname.png", profile = dir + "/hostile.icc";
    const std::vector<unsigned char> bytes = HostileProfile();
    WriteTempFile("hostile.icc", bytes.data(), bytes.size());
    VYRMemoryImage pixels(8, 8, VYRPixelType(3, PixelSize_8U, PixelFormat_RGB));
    std::string error;
    ASSERT_TRUE(vyr_imagefile::WriteImageFile(image, pixels, bytes, error)) << error;
    const std::string in = "'" + image + "'";

    const std::vector<std::string> texts = {
        "info " + in,
        "info " + profile,
        "convert " + in + " " + dir + "/hostile-out.png",
        "convert " + in + " " + dir + "/hostile-out.png --to " + profile,
        "compare " + in + " " + in,
        "plot gamut " + dir + "/hostile.svg " + profile + " --image " + in,
        "lut " + dir + "/hostile.cube --from " + profile,
        "extract " + in + " " + dir + "/extracted.icc",
        "convert " + dir + "/none\x1b[2J.png " + dir + "/x.png",
    };
    for (const std::string& arguments : texts) {
        std::string printed;
        RunCommand(Cli(arguments), &printed);
        ExpectSafe(printed, arguments);
        EXPECT_EQ(RunCommand(Cli(arguments + " --json"), &printed), arguments.find("none") == std::string::npos ? 0 : 1)
            << printed;
    }
    for (const std::string& arguments : texts) {
        if (arguments.find("none") != std::string::npos) continue;
        std::string out, err;
        ASSERT_EQ(RunCommand(Cli(arguments + " --json"), &out, &err), 0) << arguments << "\n" << err;
        ExpectSafe(err, arguments);
        // nlohmann's parser refuses what is not valid UTF-8.
        Json parsed;
        ASSERT_NO_THROW(parsed = Json::parse(out)) << arguments << "\n" << out;
        EXPECT_TRUE(parsed.is_object()) << out;
        const std::string text = parsed.dump();
        EXPECT_EQ(text.find("Caf\xE9"), std::string::npos) << text;
    }
    std::string out;
    ASSERT_EQ(RunCommand(Cli("info --json " + in), &out), 0);
    const Json described = Json::parse(out);
    EXPECT_EQ(described["file"], image);
    EXPECT_NE(described["profile"]["description"].get<std::string>().find("\x1b[31m\nvyrcolor-cli: forged"),
              std::string::npos)
        << out;
    ASSERT_EQ(RunCommand(Cli("info " + in), &out), 0);
    EXPECT_NE(out.find("esc\\x1b[2Jname.png: PNG image"), std::string::npos) << out;
    EXPECT_NE(out.find("\\x1b[31m\\nvyrcolor-cli: forged"), std::string::npos) << out;
}

// An Exif string in Latin-1, as many cameras write them: its byte is
// U+FFFD in JSON and an escape in the text.
TEST(TextFromFiles, Latin1ExifStringsAreValidJson) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "python3-pil or exiftool is not installed";
    const std::string path = MakeCameraFile("jpg", "latin1", "-charset exif=latin '-Artist=Caf\xC3\xA9'");
    ASSERT_FALSE(path.empty());
    std::string out;
    ASSERT_EQ(RunCommand(Cli("info --json '" + path + "'"), &out), 0) << out;
    const Json described = Json::parse(out);
    EXPECT_EQ(described["metadata"]["summary"]["artist"], "Caf\xEF\xBF\xBD");
    ASSERT_EQ(RunCommand(Cli("info '" + path + "'"), &out), 0) << out;
    EXPECT_NE(out.find("artist: Caf\\xe9"), std::string::npos) << out;
}

}  // namespace
