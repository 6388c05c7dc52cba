// vyrcolor-cli convert on camera-like files made by Pillow and exiftool: the
// source profile comes from the metadata (an Adobe RGB camera's ColorSpace
// 0xFFFF with InteroperabilityIndex R03 and no embedded profile), and the
// output keeps the photograph's metadata with the colour tags of its new
// profile, checked with exiftool.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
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

namespace {

// An Exif resolution that is not a number (ASCII "300300" where a rational
// belongs, written through Pillow's tag types) is left out with a warning, never read
// as the code of its first character; the rest of the Exif is kept.
class ConvertDropsInvalidResolution : public ::testing::TestWithParam<const char*> {};

TEST_P(ConvertDropsInvalidResolution, WithAWarning) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const std::string source = TempDir() + "/text-resolution.jpg";
    std::string output;
    ASSERT_EQ(RunPython("from PIL import Image, TiffImagePlugin\nimport sys\n"
                        "ifd = TiffImagePlugin.ImageFileDirectory_v2()\n"
                        "for tag in (282, 283):\n    ifd.tagtype[tag] = 2\n    ifd[tag] = '300300'\n"
                        "ifd[296] = 2\nifd[271] = 'Canon'\n"
                        "exif = b'Exif\\x00\\x00II*\\x00\\x08\\x00\\x00\\x00' + ifd.tobytes(8)\n"
                        "Image.new('RGB', (32, 24), (10, 200, 30)).save(sys.argv[1], exif=exif)\n",
                        "'" + source + "'", &output),
              0)
        << output;
    const std::string out = TempDir() + "/text-resolution-out." + GetParam();
    std::string err;
    ASSERT_EQ(RunCommand(std::string(VYR_CLI_PATH) + " convert '" + source + "' '" + out + "' --quiet --to srgb",
                         &output, &err),
              0)
        << err;
    EXPECT_NE(err.find("Exif.Image.XResolution is Ascii \"300300\""), std::string::npos) << err;
    EXPECT_NE(err.find("left out"), std::string::npos) << err;
    std::string json;
    ASSERT_EQ(RunCommand("exiftool -j -n -G1 '" + out + "'", &json), 0) << json;
    EXPECT_EQ(JsonMember(json, "IFD0:Make"), "Canon") << json;
    EXPECT_EQ(JsonMember(json, "IFD0:XResolution"), "") << json;
    EXPECT_EQ(JsonMember(json, "IFD0:YResolution"), "");
    EXPECT_EQ(json.find("\"51"), std::string::npos) << json;
    EXPECT_EQ(JsonMember(json, "PNG-pHYs:PixelsPerUnitX"), "");
    if (std::string(GetParam()) == "jpg") {
        EXPECT_EQ(JsonMember(json, "JFIF:ResolutionUnit"), "0") << json;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ConvertDropsInvalidResolution, ::testing::Values("tif", "png", "jpg"));

// Canon's maker notes count their offsets from the start of the Exif block:
// they survive only where the block keeps its layout (JPEG's APP1, PNG's
// eXIf, and a TIFF output, which places Exiv2's block at the offsets it was
// encoded for). exiftool reads the owner's name through such an offset.
class ConvertKeepsMakerNotes : public ::testing::TestWithParam<const char*> {};

TEST_P(ConvertKeepsMakerNotes, WithTheirOffsets) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const std::string source = TempDir() + "/canon-notes.jpg";
    std::string output;
    ASSERT_EQ(RunPython("from PIL import Image\nimport struct, sys\n"
                        "def ifd(entries):\n"
                        "    b = struct.pack('<H', len(entries))\n"
                        "    for e in entries: b += struct.pack('<HHII', *e)\n"
                        "    return b + struct.pack('<I', 0)\n"
                        "owner = b'Ann Example'.ljust(32, b'\\0')\n"
                        "tiff = (b'II*\\0' + struct.pack('<I', 8) + ifd([(0x10f, 2, 6, 38), (0x8769, 4, 1, 44)]) +\n"
                        "        b'Canon\\0' + ifd([(0x927c, 7, 50, 62)]) + ifd([(0x9, 2, 32, 80)]) + owner)\n"
                        "Image.new('RGB', (32, 24), (10, 200, 30)).save(sys.argv[1], exif=b'Exif\\0\\0' + tiff)\n",
                        "'" + source + "'", &output),
              0)
        << output;
    const std::string out = TempDir() + "/canon-notes-out." + GetParam();
    ASSERT_EQ(RunCli("convert '" + source + "' '" + out + "' --quiet --to srgb", &output), 0) << output;
    std::string json;
    ASSERT_EQ(RunCommand("exiftool -j -G1 '" + out + "'", &json), 0) << json;
    EXPECT_EQ(JsonMember(json, "Canon:OwnerName"), "Ann Example") << json;
    EXPECT_EQ(JsonMember(json, "ExifTool:Warning"), "") << json;
}

INSTANTIATE_TEST_SUITE_P(Formats, ConvertKeepsMakerNotes, ::testing::Values("tif", "png", "jpg"));

// A BigTIFF (libtiff's tiffcp -8) keeps its orientation and resolution, which
// Exiv2 does not read from it, and info describes its metadata.
TEST(BigTiffMetadata, OrientationAndResolutionKept) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const std::string classic = TempDir() + "/classic.tif", big = TempDir() + "/big.tif";
    std::string output;
    ASSERT_EQ(RunPython("from PIL import Image\nimport sys\n"
                        "Image.new('RGB', (32, 24), (10, 200, 30)).save(sys.argv[1], dpi=(240, 240))\n",
                        "'" + classic + "'", &output),
              0)
        << output;
    ASSERT_EQ(RunCommand("exiftool -q -overwrite_original -Orientation#=8 -Make=Canon '" + classic + "' && tiffcp -8 '" +
                             classic + "' '" + big + "'",
                         &output),
              0)
        << output;
    ASSERT_EQ(RunCli("info --json '" + big + "'", &output), 0) << output;
    EXPECT_EQ(output.find("unknown image type"), std::string::npos) << output;
    EXPECT_NE(output.find("240"), std::string::npos) << output;
    for (const char* to : {"jpg", "tif"}) {
        const std::string out = TempDir() + "/from-big." + to;
        ASSERT_EQ(RunCli("convert '" + big + "' '" + out + "' --quiet --to srgb", &output), 0) << output;
        std::string json;
        ASSERT_EQ(RunCommand("exiftool -j -n -G1 '" + out + "'", &json), 0) << json;
        EXPECT_EQ(JsonMember(json, "IFD0:Orientation"), "8") << to << json;
        EXPECT_EQ(JsonMember(json, "IFD0:XResolution"), "240") << to;
        EXPECT_EQ(JsonMember(json, "IFD0:Make"), "Canon") << to;
    }
}

// The output is written once: while convert runs, nothing reads the file it
// writes (no second pass through Exiv2, no reading back to compare or to
// patch), and it is opened for writing only by the output room, which
// creates it, and by the codec. inotify sees every open and read in the
// folder.
class ConvertWritesOnce : public ::testing::TestWithParam<const char*> {};

TEST_P(ConvertWritesOnce, NeverReadingTheOutputBack) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const std::string source = MakeCameraFile("jpg", "write-once");
    ASSERT_FALSE(source.empty());
    const std::string folder = TempDir() + "/write-once-" + GetParam();
    ASSERT_EQ(RunCommand("rm -rf '" + folder + "' && mkdir '" + folder + "'"), 0);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_ACCESS | IN_CLOSE_WRITE | IN_MODIFY), 0);
    const std::string out = folder + "/out." + GetParam();
    std::string output;
    ASSERT_EQ(RunCli("convert '" + source + "' '" + out + "' --quiet --to adobergb", &output), 0) << output;
    int reads = 0, writtenAndClosed = 0, writes = 0;
    alignas(inotify_event) char buffer[1 << 16];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(p);
            if (event->len) {
                if (event->mask & IN_ACCESS) ++reads;
                if (event->mask & IN_CLOSE_WRITE) ++writtenAndClosed;
                if (event->mask & IN_MODIFY) ++writes;
            }
            p += sizeof(inotify_event) + event->len;
        }
    ::close(watch);
    EXPECT_GT(writes, 0);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(writtenAndClosed, 2);
    std::string json;
    ASSERT_EQ(RunCommand("exiftool -j -n -G1 '" + out + "'", &json), 0) << json;
    EXPECT_EQ(JsonMember(json, "IFD0:Make"), "Canon") << json;
    EXPECT_EQ(JsonMember(json, "XMP-dc:Title"), "Tower at noon");
    EXPECT_EQ(JsonMember(json, "IPTC:City"), std::string(GetParam()) == "webp" ? "" : "Paris");  // WebP holds none
    EXPECT_EQ(JsonMember(json, "ExifIFD:ColorSpace"), "65535");
}

INSTANTIATE_TEST_SUITE_P(Formats, ConvertWritesOnce, ::testing::Values("tif", "png", "jpg", "webp"));

// A file whose Exif is not a TIFF structure: Pillow's pixels, then an Exif
// block of garbage where its TIFF header belongs (a JPEG's APP1 "Exif\0\0"
// segment after SOI, a PNG's eXIf chunk after IHDR), which makes Exiv2's
// reading of the whole file fail.
const char* const kGarbageExif = R"(
import struct, sys, zlib
from PIL import Image
path = sys.argv[1]
garbage = b"\x13\x37 not a TIFF header " * 4
Image.new("RGB", (16, 8), (200, 40, 10)).save(path)
data = open(path, "rb").read()
if path.endswith(".jpg"):
    block = b"Exif\0\0" + garbage
    data = data[:2] + b"\xff\xe1" + struct.pack(">H", len(block) + 2) + block + data[2:]
else:
    body = b"eXIf" + garbage
    chunk = struct.pack(">I", len(garbage)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    data = data[:33] + chunk + data[33:]
open(path, "wb").write(data)
)";

class UnreadableMetadata : public ::testing::TestWithParam<const char*> {};

// The pixels convert; the metadata is left out, and one note on standard
// error (with --json too) names the file, escaped as every note is, and says
// why, as info does.
TEST_P(UnreadableMetadata, IsLeftOutWithANote) {
    if (!HavePillowAndExiftool()) GTEST_SKIP() << "needs Pillow and exiftool";
    const std::string extension = GetParam();
    const std::string made = TempDir() + "/garbage-exif." + extension;
    std::string output;
    ASSERT_EQ(RunPython(kGarbageExif, "'" + made + "'", &output), 0) << output;
    const std::string source = TempDir() + "/unreadable\x1b[31m-exif." + extension;
    const std::string shown = TempDir() + "/unreadable\\x1b[31m-exif." + extension;
    ASSERT_EQ(std::rename(made.c_str(), source.c_str()), 0);

    std::string info;
    ASSERT_EQ(RunCli("info '" + source + "'", &info), 0) << info;
    const std::size_t line = info.find("\n  metadata: " + shown + ": metadata: ");
    ASSERT_NE(line, std::string::npos) << info;
    const std::size_t causeAt = info.find(": metadata: ", line) + 12;
    const std::string cause = info.substr(causeAt, info.find('\n', causeAt) - causeAt);
    ASSERT_FALSE(cause.empty());
    const std::string note =
        "vyrcolor-cli: " + shown + ": its metadata (Exif, XMP, IPTC) could not be read and is not carried over: " + cause + "\n";

    const std::string out = TempDir() + "/unreadable-exif-out." + extension;
    for (const char* json : {"", " --json"}) {
        SCOPED_TRACE(json);
        std::string printed, said;
        ASSERT_EQ(RunCommand(std::string(VYR_CLI_PATH) + " convert '" + source + "' '" + out + "' --quiet" + json,
                             &printed, &said),
                  0)
            << said;
        EXPECT_NE(said.find(note), std::string::npos) << said;
        EXPECT_EQ(said.find("could not be read"), said.rfind("could not be read")) << "one note: " << said;
        EXPECT_EQ(said.find('\x1b'), std::string::npos);
        EXPECT_EQ(printed.find('\x1b'), std::string::npos);
        if (*json) {
            EXPECT_EQ(JsonMember(printed, "converted"), "true") << printed;
        }
    }
    std::string written;
    ASSERT_EQ(RunCommand("exiftool -j -G1 '" + out + "'", &written), 0) << written;
    EXPECT_EQ(written.find("ExifIFD:"), std::string::npos) << written;
    EXPECT_EQ(written.find("IFD0:"), std::string::npos) << written;
}

INSTANTIATE_TEST_SUITE_P(Formats, UnreadableMetadata, ::testing::Values("jpg", "png"));

}  // namespace
