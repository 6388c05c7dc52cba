// Exif and XMP in HEIF, AVIF, JPEG XL and WebP files: files made by the
// reference encoders (heif-enc, avifenc, cjxl, cwebp) from a camera-like
// JPEG whose metadata exiftool wrote are described by info and read by the
// source chain (the camera rule from a HEIC without a profile), every
// conversion between the formats keeps the photograph's tags as exiftool
// reads them back, the orientation follows each format's own, a corrupt
// Exif block is left out with a warning, and the source is opened once.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/metadata/ExifPayload.h"
#include "cli/metadata/ImageMetadata.h"
#include "support/CommandOutput.h"
#include "support/TestSupport.h"
#include "support/ToolRuns.h"

using namespace vyr_test;

namespace {

std::string Folder() { return TempDir() + "/codec-metadata"; }

// The camera file and what the reference encoders make of it; empty when a
// tool failed.
std::string CameraFiles() {
    static std::string made;
    static bool tried = false;
    if (tried) return made;
    tried = true;
    const std::string jpeg = MakeCameraFile("jpg", "codec-camera", "-ICC_Profile=");
    if (jpeg.empty()) return made;
    const std::string d = Folder() + "/";
    const std::string commands = "rm -rf '" + Folder() + "' && mkdir -p '" + Folder() + "' && cp '" + jpeg + "' " + d +
                                 "camera.jpg && heif-enc -q 90 " + d + "camera.jpg -o " + d + "camera.heic && avifenc -s 9 " +
                                 d + "camera.jpg " + d + "camera.avif && cjxl " + d + "camera.jpg " + d +
                                 "camera.jxl && cwebp -quiet -metadata all " + d + "camera.jpg -o " + d + "camera.webp";
    std::string output;
    if (RunCommand(commands, &output) != 0) return made;
    made = d;
    return made;
}

std::vector<unsigned char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct ReadCase {
    const char* file;
    const char* format;       // info's format
    const char* orientation;  // the Exif Orientation as read: 1 where the format's own was applied
    const char* source;       // profileSource: the camera rule where no profile or code points come first
};

class CodecMetadataRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CodecMetadataRead, InfoDescribesTheExifAndXmp) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const ReadCase& c = GetParam();
    const std::string d = CameraFiles();
    ASSERT_FALSE(d.empty()) << "the reference encoders failed";
    std::string json;
    ASSERT_EQ(RunCli("info --json " + d + c.file, &json), 0) << json;
    EXPECT_EQ(JsonMember(json, "format"), c.format) << json;
    EXPECT_EQ(JsonMember(json, "error"), "") << json;
    EXPECT_EQ(JsonMember(json, "camera"), "Canon EOS 5D") << json;
    EXPECT_EQ(JsonMember(json, "date taken"), "2024:05:06 07:08:09");
    EXPECT_EQ(JsonMember(json, "artist"), "Ann Example");
    EXPECT_EQ(JsonMember(json, "GPS position"), "48.858400, 2.294500");
    EXPECT_EQ(JsonMember(json, "exifColorSpace"), "65535");
    EXPECT_EQ(JsonMember(json, "interopIndex"), "R03");
    EXPECT_EQ(JsonMember(json, "orientation"), c.orientation);
    EXPECT_NE(JsonMember(json, "xmpProperties"), "0");
    EXPECT_EQ(JsonMember(json, "profileSource"), c.source);
    // The text describes the same.
    std::string text;
    ASSERT_EQ(RunCli("info " + d + c.file, &text), 0) << text;
    EXPECT_NE(text.find("Exif colour space 65535, interoperability index R03"), std::string::npos) << text;
    EXPECT_NE(text.find("camera: Canon EOS 5D"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    ReferenceEncoders, CodecMetadataRead,
    ::testing::Values(
        // heif-enc keeps the JPEG's Exif (Orientation 6) without irot; HEIF is
        // shown by its own boxes, so the pixels as read are upright as shown.
        ReadCase{"camera.heic", "HEIF", "1", "DCF"},
        // avifenc adds an nclx box (sRGB code points, which come before the
        // Exif) and turns the Exif Orientation into irot, which libheif applies.
        ReadCase{"camera.avif", "AVIF", "1", "codePoints"},
        // cjxl recompresses the JPEG: Brotli-compressed Exif and xml boxes,
        // the orientation in the codestream (read with the pixels as stored,
        // as JPEG's), its colour as JPEG XL's sRGB.
        ReadCase{"camera.jxl", "JPEG XL", "6", "codePoints"},
        // WebP has no orientation of its own: the Exif's stays.
        ReadCase{"camera.webp", "WebP", "6", "DCF"}),
    [](const auto& info) { return std::string(info.param.format == std::string("JPEG XL") ? "JXL" : info.param.format); });

// A HEIC without an ICC profile or nclx box takes its colours from its Exif,
// as a JPEG does: ColorSpace 1 or 2, or the camera rule.
struct ChainCase {
    const char* name;
    const char* changes;  // exiftool's on the camera JPEG
    const char* source;   // profileSource
    const char* profile;  // in the source line
};

class CodecMetadataChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(CodecMetadataChain, HeicWithoutProfileTakesTheExif) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const ChainCase& c = GetParam();
    const std::string jpeg = MakeCameraFile("jpg", std::string("chain-") + c.name, std::string("-ICC_Profile= ") + c.changes);
    ASSERT_FALSE(jpeg.empty());
    const std::string heic = jpeg + ".heic";
    std::string output;
    ASSERT_EQ(RunCommand("heif-enc -q 90 '" + jpeg + "' -o '" + heic + "'", &output), 0) << output;
    ASSERT_EQ(RunCommand("heif-info '" + heic + "'", &output), 0) << output;
    ASSERT_NE(output.find("color profile: no"), std::string::npos) << output;
    ASSERT_EQ(RunCli("info --json '" + heic + "'", &output), 0) << output;
    EXPECT_EQ(JsonMember(output, "profileSource"), c.source) << output;
    ASSERT_EQ(RunCli("info '" + heic + "'", &output), 0) << output;
    EXPECT_NE(output.find(c.profile), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(
    ColorSpaces, CodecMetadataChain,
    ::testing::Values(ChainCase{"srgb", "-ColorSpace#=1 -InteropIndex=R98", "Exif", "Exif ColorSpace 1 (sRGB)"},
                      ChainCase{"adobe", "-ColorSpace#=2 -InteropIndex=", "Exif", "Exif ColorSpace 2 (Adobe RGB (1998))"},
                      ChainCase{"camera_rule", "", "DCF", "the camera rule"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ConvertCase {
    const char* name;
    const char* from;         // the camera file's extension
    const char* to;           // the output's extension
    const char* orientation;  // the output's Exif Orientation
};

class CodecMetadataConvert : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(CodecMetadataConvert, KeepsThePhotographsTags) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const ConvertCase& c = GetParam();
    const std::string d = CameraFiles();
    ASSERT_FALSE(d.empty()) << "the reference encoders failed";
    const std::string out = d + "out-" + c.name + "." + c.to;
    std::string output;
    ASSERT_EQ(RunCli(std::string("convert ") + d + "camera." + c.from + " " + out + " --quiet --to srgb", &output), 0)
        << output;
    std::string json;
    ASSERT_EQ(RunCommand("exiftool -j -n -G1 '" + out + "'", &json), 0) << json;
    EXPECT_EQ(JsonMember(json, "IFD0:Make"), "Canon") << json;
    EXPECT_EQ(JsonMember(json, "IFD0:Model"), "EOS 5D");
    EXPECT_EQ(JsonMember(json, "IFD0:Artist"), "Ann Example");
    EXPECT_EQ(JsonMember(json, "IFD0:Copyright"), "(c) Ann Example");
    EXPECT_EQ(JsonMember(json, "ExifIFD:DateTimeOriginal"), "2024:05:06 07:08:09");
    EXPECT_EQ(JsonMember(json, "ExifIFD:ExposureTime"), "0.008");
    EXPECT_EQ(JsonMember(json, "GPS:GPSLatitude"), "48.8584");
    EXPECT_EQ(JsonMember(json, "IFD0:Orientation"), c.orientation);
    EXPECT_EQ(JsonMember(json, "XMP-dc:Title"), "Tower at noon");
    // The colour tags of the new profile.
    EXPECT_EQ(JsonMember(json, "ExifIFD:ColorSpace"), "1");
    EXPECT_EQ(JsonMember(json, "InteropIFD:InteropIndex"), "R98");
    EXPECT_EQ(json.find("ThumbnailImage"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, CodecMetadataConvert,
    ::testing::Values(ConvertCase{"jpg_to_heic", "jpg", "heic", "6"}, ConvertCase{"jpg_to_avif", "jpg", "avif", "6"},
                      ConvertCase{"jpg_to_jxl", "jpg", "jxl", "6"}, ConvertCase{"jpg_to_webp", "jpg", "webp", "6"},
                      ConvertCase{"heic_to_jpg", "heic", "jpg", "1"}, ConvertCase{"avif_to_png", "avif", "png", "1"},
                      ConvertCase{"jxl_to_tif", "jxl", "tif", "6"}, ConvertCase{"webp_to_jpg", "webp", "jpg", "6"},
                      ConvertCase{"heic_to_avif", "heic", "avif", "1"}, ConvertCase{"avif_to_jxl", "avif", "jxl", "1"},
                      ConvertCase{"jxl_to_webp", "jxl", "webp", "6"}, ConvertCase{"webp_to_heic", "webp", "heic", "6"}),
    [](const auto& info) { return std::string(info.param.name); });

// The Exif Orientation goes where each format is shown by: HEIF's and AVIF's
// irot and imir boxes, JPEG XL's codestream. Read back, a HEIF's or AVIF's
// pixels come turned as shown (libheif applies the boxes) with Orientation
// 1; a JPEG XL's come as stored with the codestream's orientation, as a
// JPEG's with its Exif's. Either way a round trip through the format shows
// the photograph as the JPEG did.
TEST(CodecMetadataOrientation, InTheFormatsOwnPlace) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const std::string d = CameraFiles();
    ASSERT_FALSE(d.empty()) << "the reference encoders failed";
    std::string output;
    ASSERT_EQ(RunCli("convert " + d + "camera.jpg " + d + "turned.heic --quiet", &output), 0) << output;
    ASSERT_EQ(RunCli("convert " + d + "camera.jpg " + d + "turned.avif --quiet", &output), 0) << output;
    ASSERT_EQ(RunCli("convert " + d + "camera.jpg " + d + "turned.jxl --quiet", &output), 0) << output;
    // 90 degrees clockwise is irot's 270 (counted anticlockwise).
    for (const char* file : {"turned.heic", "turned.avif"}) {
        ASSERT_EQ(RunCommand("exiftool -j -n " + d + file, &output), 0) << output;
        EXPECT_EQ(JsonMember(output, "Rotation"), "270") << file << output;
    }
    ASSERT_EQ(RunCommand("jxlinfo " + d + "turned.jxl", &output), 0) << output;
    EXPECT_NE(output.find("Orientation: 6"), std::string::npos) << output;
    struct Case {
        const char* file;
        const char* width;
        const char* height;
        const char* orientation;
    } cases[] = {{"turned.heic", "48", "64", "1"}, {"turned.avif", "48", "64", "1"}, {"turned.jxl", "64", "48", "6"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(RunCli(std::string("info --json ") + d + c.file, &output), 0) << output;
        EXPECT_EQ(JsonMember(output, "width"), c.width) << output;
        EXPECT_EQ(JsonMember(output, "height"), c.height);
        EXPECT_EQ(JsonMember(output, "orientation"), c.orientation);
        std::string err;
        const std::string jpeg = d + c.file + ".jpg";
        ASSERT_EQ(RunCommand(std::string(VYR_CLI_PATH) + " convert " + d + c.file + " " + jpeg + " --quiet", &output, &err),
                  0)
            << err;
        EXPECT_EQ(err.find("Exif.Image.Orientation 6 becomes 1") != std::string::npos, std::string(c.orientation) == "1")
            << err;
        ASSERT_EQ(RunCommand("exiftool -j -n " + jpeg, &output), 0) << output;
        EXPECT_EQ(JsonMember(output, "Orientation"), c.orientation) << output;
        EXPECT_EQ(JsonMember(output, "ImageWidth"), c.width);
    }
}

// A corrupt Exif block (its TIFF header overwritten, its offset pointing
// past the end, its first directory's offset past the end) is left out with
// a warning; the XMP and the pixels are converted all the same.
TEST(CodecMetadataCorrupt, ExifLeftOutWithAWarning) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const std::string d = CameraFiles();
    ASSERT_FALSE(d.empty()) << "the reference encoders failed";
    std::string output;
    ASSERT_EQ(RunCli("convert " + d + "camera.jpg " + d + "plain.jxl --quiet", &output), 0) << output;
    struct Case {
        const char* file;
        const char* damage;  // what is overwritten
        const char* warning;
    } cases[] = {
        {"camera.heic", "header", "the Exif block is left out: no TIFF header where the block says"},
        {"camera.webp", "header", "the Exif block is left out: no TIFF header where the block says"},
        {"plain.jxl", "header", "the Exif block is left out: no TIFF header where the block says"},
        {"camera.heic", "offset", "the Exif block is left out: the TIFF header offset"},
        {"plain.jxl", "directory", "the Exif block is left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.damage);
        std::vector<unsigned char> bytes = Bytes(d + c.file);
        // The TIFF header of the Exif block: the first "MM\0*" or "II*\0".
        std::size_t at = 0;
        for (; at + 8 < bytes.size(); ++at)
            if ((bytes[at] == 'M' && bytes[at + 1] == 'M' && bytes[at + 2] == 0 && bytes[at + 3] == 42) ||
                (bytes[at] == 'I' && bytes[at + 1] == 'I' && bytes[at + 2] == 42 && bytes[at + 3] == 0))
                break;
        ASSERT_LT(at + 8, bytes.size());
        const std::string damage = c.damage;
        if (damage == "header") {
            bytes[at] = 'X';
            bytes[at + 1] = 'Y';
        } else if (damage == "offset") {
            // The 4-byte offset before the header (or before its "Exif\0\0").
            std::size_t offset = at >= 10 && bytes[at - 6] == 'E' ? at - 10 : at - 4;
            for (int i = 0; i < 4; ++i) bytes[offset + std::size_t(i)] = 0xff;
        } else {
            const bool big = bytes[at] == 'M';
            for (int i = 0; i < 4; ++i) bytes[at + 4 + std::size_t(i)] = big ? (i == 0 ? 0x7f : 0xff) : (i == 3 ? 0x7f : 0xff);
        }
        const std::string broken = d + "broken-" + c.damage + "-" + c.file;
        Write(broken, bytes);
        std::string err;
        ASSERT_EQ(RunCommand(std::string(VYR_CLI_PATH) + " convert " + broken + " " + broken + ".jpg --quiet", &output,
                             &err),
                  0)
            << err;
        EXPECT_NE(err.find(c.warning), std::string::npos) << err;
        std::string json;
        ASSERT_EQ(RunCommand("exiftool -j -n -G1 '" + broken + ".jpg'", &json), 0) << json;
        EXPECT_EQ(JsonMember(json, "IFD0:Make"), "") << json;
        EXPECT_EQ(JsonMember(json, "XMP-dc:Title"), "Tower at noon") << json;
        ASSERT_EQ(RunCli("info --json " + broken, &json), 0) << json;
        EXPECT_EQ(JsonMember(json, "camera"), "") << json;
        EXPECT_NE(JsonMember(json, "warnings").find("the Exif block is left out"), std::string::npos) << json;
    }
}

// Reading a source's metadata opens nothing more: the one open file the
// codec reads is the only open of the source, whatever the format (Exiv2
// reads a JPEG's, PNG's and TIFF's through that open file too).
class CodecMetadataReadOnce : public ::testing::TestWithParam<const char*> {};

TEST_P(CodecMetadataReadOnce, OneOpenOfTheSource) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const std::string d = CameraFiles();
    ASSERT_FALSE(d.empty()) << "the reference encoders failed";
    const std::string extension = GetParam();
    std::string source = d + "camera." + extension;
    if (extension == "png" || extension == "tif") source = MakeCameraFile(extension, "read-once-camera");
    ASSERT_FALSE(source.empty()) << "Pillow or exiftool failed";
    const std::string folder = Folder() + "/read-once-" + extension;
    ASSERT_EQ(RunCommand("rm -rf '" + folder + "' && mkdir '" + folder + "' && cp '" + source + "' '" + folder +
                         "/camera." + extension + "'"),
              0);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_OPEN), 0);
    std::string output;
    ASSERT_EQ(RunCli("convert '" + folder + "/camera." + GetParam() + "' " + d + "read-once-" + GetParam() +
                         ".jpg --quiet",
                     &output),
              0)
        << output;
    int opens = 0;
    alignas(inotify_event) char buffer[1 << 16];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(p);
            if (event->len && (event->mask & IN_OPEN)) ++opens;
            p += sizeof(inotify_event) + event->len;
        }
    ::close(watch);
    EXPECT_EQ(opens, 1);
    ASSERT_EQ(RunCommand("exiftool -j -n -G1 " + d + "read-once-" + GetParam() + ".jpg", &output), 0) << output;
    EXPECT_EQ(JsonMember(output, "IFD0:Make"), "Canon") << output;
}

INSTANTIATE_TEST_SUITE_P(Formats, CodecMetadataReadOnce, ::testing::Values("heic", "avif", "jxl", "webp", "jpg", "png", "tif"));

// Where the TIFF structure of a format's Exif block starts.
TEST(TiffStructureStart, InTheFormatsBlocks) {
    const std::vector<unsigned char> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
    auto with = [&](std::vector<unsigned char> head) {
        head.insert(head.end(), tiff.begin(), tiff.end());
        return head;
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> block;
        bool offsetFirst;
        bool found;
        std::size_t start;
    } cases[] = {
        {"offset 0", with({0, 0, 0, 0}), true, true, 4},
        {"offset 6 past Exif marker", with({0, 0, 0, 6, 'E', 'x', 'i', 'f', 0, 0}), true, true, 10},
        {"offset 0 before Exif marker", with({0, 0, 0, 0, 'E', 'x', 'i', 'f', 0, 0}), true, true, 10},
        {"offset past the end", with({0, 0, 1, 0}), true, false, 0},
        {"offset to no header", with({0, 0, 0, 2}), true, false, 0},
        {"shorter than the offset", {0, 0}, true, false, 0},
        {"raw TIFF", tiff, false, true, 0},
        {"raw after Exif marker", with({'E', 'x', 'i', 'f', 0, 0}), false, true, 6},
        {"raw header cut short", {'I', 'I', 42, 0, 8}, false, false, 0},
        {"big-endian", {'M', 'M', 0, 42, 0, 0, 0, 8}, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t start = 99;
        std::string why;
        EXPECT_EQ(vyr_cli::TiffStructureStart(c.block, c.offsetFirst, start, why), c.found);
        if (c.found) EXPECT_EQ(start, c.start);
        else EXPECT_FALSE(why.empty());
    }
}

}  // namespace
