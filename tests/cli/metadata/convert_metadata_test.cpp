// vyrcolor-cli convert on camera-like files made by Pillow and exiftool: the
// source profile comes from the metadata (an Adobe RGB camera's ColorSpace
// 0xFFFF with InteroperabilityIndex R03 and no embedded profile), and the
// output keeps the photograph's metadata with the colour tags of its new
// profile, checked with exiftool.
#include <gtest/gtest.h>

#include <string>

#include "support/CommandOutput.h"
#include "support/TestSupport.h"
#include "support/ToolRuns.h"

using namespace vyr_test;

namespace {

struct ConvertMetadataCase {
    const char* name;
    const char* from;        // the camera file's extension
    const char* to;          // the output's extension
    const char* profile;     // --to
    const char* colorSpace;  // the output's Exif ColorSpace (exiftool -n)
    const char* interop;     // its InteroperabilityIndex, "" for none
};

class ConvertKeepsMetadata : public ::testing::TestWithParam<ConvertMetadataCase> {};

TEST_P(ConvertKeepsMetadata, WithTheNewColourTags) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const ConvertMetadataCase& c = GetParam();
    // No embedded profile: the camera's Exif alone declares Adobe RGB (1998).
    const std::string source = MakeCameraFile(c.from, std::string("camera-") + c.name, "-ICC_Profile=");
    ASSERT_FALSE(source.empty());
    const std::string out = TempDir() + "/converted-" + c.name + "." + c.to;
    std::string output;
    ASSERT_EQ(RunCli("convert '" + source + "' '" + out + "' --quiet --to " + c.profile, &output), 0) << output;
    EXPECT_NE(output.find("(Adobe RGB (1998)"), std::string::npos) << "source profile from the camera rule: " << output;

    std::string json;
    ASSERT_EQ(RunCommand("exiftool -j -n -G1 '" + out + "'", &json), 0) << json;
    EXPECT_EQ(JsonMember(json, "IFD0:Make"), "Canon") << json;
    EXPECT_EQ(JsonMember(json, "IFD0:Orientation"), "6");
    EXPECT_EQ(JsonMember(json, "IFD0:Artist"), "Ann Example");
    EXPECT_EQ(JsonMember(json, "IFD0:Copyright"), "(c) Ann Example");
    EXPECT_EQ(JsonMember(json, "IFD0:XResolution"), "300");
    EXPECT_EQ(JsonMember(json, "ExifIFD:DateTimeOriginal"), "2024:05:06 07:08:09");
    EXPECT_EQ(JsonMember(json, "GPS:GPSLatitude"), "48.8584");
    EXPECT_EQ(JsonMember(json, "XMP-dc:Title"), "Tower at noon");
    EXPECT_EQ(JsonMember(json, "ExifIFD:ColorSpace"), c.colorSpace);
    EXPECT_EQ(JsonMember(json, "InteropIFD:InteropIndex"), c.interop);
    EXPECT_EQ(json.find("ThumbnailImage"), std::string::npos);
    EXPECT_NE(JsonMember(json, "ICC-header:ProfileClass"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertKeepsMetadata,
    ::testing::Values(ConvertMetadataCase{"jpg_to_tif_srgb", "jpg", "tif", "srgb", "1", "R98"},
                      ConvertMetadataCase{"jpg_to_jpg_adobe", "jpg", "jpg", "adobergb", "65535", "R03"},
                      ConvertMetadataCase{"tif_to_png_srgb", "tif", "png", "srgb", "1", "R98"},
                      ConvertMetadataCase{"tif_to_jpg_prophoto", "tif", "jpg",
                                          "/usr/share/color/icc/colord/ProPhotoRGB.icc", "65535", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A file whose only metadata is what many programs write beside any image
// (a resolution, in TIFF an orientation) keeps it in every output format.
class ConvertKeepsResolution : public ::testing::TestWithParam<const char*> {};

TEST_P(ConvertKeepsResolution, InTheFormatsOwnFields) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const std::string source = TempDir() + "/dpi-only.tif";
    std::string output;
    ASSERT_EQ(RunPython("from PIL import Image\nimport sys\n"
                        "Image.new('RGB', (32, 24), (10, 200, 30)).save(sys.argv[1], dpi=(300, 300))\n",
                        "'" + source + "'", &output),
              0)
        << output;
    ASSERT_EQ(RunCommand("exiftool -q -overwrite_original -Orientation#=1 '" + source + "'", &output), 0) << output;
    const std::string out = TempDir() + "/dpi-only-out." + GetParam();
    ASSERT_EQ(RunCli("convert '" + source + "' '" + out + "' --quiet --to adobergb", &output), 0) << output;
    std::string json;
    ASSERT_EQ(RunCommand("exiftool -j -n '" + out + "'", &json), 0) << json;
    EXPECT_EQ(JsonMember(json, "XResolution"), "300") << json;
    EXPECT_EQ(JsonMember(json, "YResolution"), "300");
    EXPECT_EQ(JsonMember(json, "ProfileDescription"), "Adobe RGB (1998) built-in");
}

INSTANTIATE_TEST_SUITE_P(Formats, ConvertKeepsResolution, ::testing::Values("tif", "png", "jpg"));

}  // namespace
