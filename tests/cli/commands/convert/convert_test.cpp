// vyrcolor-cli convert on files it wrote and on files other programs made:
// the same bytes on any number of threads, the pixels of the exact
// evaluation (Little CMS's tificc without its optimisations), the encodings
// asked for, and no file lost or left half-written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cli/commands/convert/FixtureFolder.h"
#include "cli/commands/convert/ToolProcess.h"
#include "cli/imagefile/ImageFile.h"
#include "support/ExactReference.h"
#include "support/FilePixels.h"
#include "support/TestSupport.h"

#ifdef VYR_CLI_PATH

using namespace vyr_test;

namespace {

// Both sizes have to be above 1, since WritePattern divides by kWidth - 1 and kHeight - 1. At 8
// bits the RGB pixels take 2000 * 150 * 3 = 900,000 bytes uncompressed, which has to stay above
// the 64 KiB file size limit that the write_fails_midway case sets.
constexpr int kWidth = 2000, kHeight = 150;  // several bands and strips at 8 and 16 bits
// Paths of profile files, not profile names: they go unquoted into tificc's command line, and the
// kAdobe or kSRGB file is read back to compare with the profile embedded in an output.
const std::string kSRGB = kColordSRGB, kAdobe = kColordAdobeRGB;

// One folder serves all the suites built on Convert, so what the tests write there is kept apart
// by prefixes: out-, reference- and enc-.
std::string Fixtures() { return TempDir() + "/convert"; }
std::string Fixture(const std::string& name) { return Fixtures() + "/" + name; }

// True only when the shell ran and the command ended with status 0. Paths are pasted in unquoted,
// so they must hold no spaces or shell characters.
bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// A 16-bit RGB pattern written through the tool's own writer.
bool WriteSixteenBit(const std::string& path) {
    // Each channel has a buffer of its own, and rows lie GetRowByteSize() apart, which need not
    // equal kWidth * 2. That is why the row address is computed in bytes before the cast to 16-bit
    // samples.
    VYRMemoryImage image(kWidth, kHeight, VYRPixelType(3, PixelSize_16U, PixelFormat_RGB));
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(static_cast<unsigned char*>(image.GetChannelBufferAddress(p)) +
                                                    std::size_t(y) * image.GetRowByteSize());
            // One pixel to the right adds 33 * 7 = 231 and one row down 401 * 7 = 2807, wrapping
            // at 65536, so the low byte varies as well as the high one and a loss of 16-bit
            // precision would show. The largest value before the modulo is 150,406 * 7 =
            // 1,052,842, well inside an int.
            for (int x = 0; x < kWidth; ++x) row[x] = uint16_t((x * 33 + y * 401 + p * 12345) * 7 % 65536);
        }
    std::string error;
    return vyr_imagefile::WriteImageFile(path, image, {}, error);
}

// Gradients with a fine texture as a binary PPM, for Pillow to read.
bool WritePattern(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
    std::vector<unsigned char> row(std::size_t(kWidth) * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The sum may pass 255 and the cast wraps it: at x = 1999, y = 1 it is 255 + 4 = 259,
            // stored as 3. The bright end of the gradient thus also holds jumps to near black.
            row[x * 3] = (unsigned char)(x * 255 / (kWidth - 1) + (x * y) % 7);
            row[x * 3 + 1] = (unsigned char)(y * 255 / (kHeight - 1) + (x ^ y) % 11);
            row[x * 3 + 2] = (unsigned char)((x + 3 * y) * 13);
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    // Closing writes out what is still buffered, so its result has to count towards success.
    return std::fclose(f) == 0;
}

// The parameterised suites below derive from this class too, and gtest runs the inherited
// SetUpTestSuite for each of them. MakeFolderOnce turns the later runs into an early return.
class Convert : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!MakeFolderOnce(Fixtures())) return;  // once for every suite of this process
        const std::string d = Fixtures() + "/";
        // The steps build on each other: the Pillow script reads pattern.ppm, and the tiffcp and
        // tificc commands read pil-rgb8.tif and rgb16.tif. A failed assertion leaves the function,
        // so the files after it are not made.
        ASSERT_TRUE(WritePattern(d + "pattern.ppm"));
        ASSERT_TRUE(RunFixtureScript("pillow_fixtures.py", Fixtures() + " " + d + "pattern.ppm"));
        ASSERT_TRUE(WriteSixteenBit(d + "rgb16.tif"));
        // The same pixels in another layout: separate planes in strips of 7 rows, so 150 rows make
        // 21 full strips and one of 3 rows in each plane.
        ASSERT_TRUE(Shell("tiffcp -c lzw -p separate -r 7 " + d + "pil-rgb8.tif " + d + "separate-lzw.tif"));
        ASSERT_TRUE(Shell("tiffcp -c none -r 5 " + d + "rgb16.tif " + d + "rgb16-strips.tif"));
        ASSERT_TRUE(Shell("tiffcp -c none -B " + d + "rgb16.tif " + d + "rgb16-big-endian.tif"));
        // The -e flag embeds the output profile, so this file says itself that its pixels are
        // Adobe RGB. The tificc_output case depends on that.
        ASSERT_TRUE(Shell("tificc -e -t0 -i " + kSRGB + " -o " + kAdobe + " " + d + "pil-rgb8.tif " + d +
                          "tificc-adobe.tif > /dev/null 2>&1"));
    }
};

// The converted file's pixels and the reference's, plane by plane, within
// the precision the library promises against the exact evaluation.
void ExpectReferencePixels(const std::string& converted, const std::string& reference) {
    // The assertions on size, depth and plane count come before the loops because the loops index
    // both images by the first one's dimensions. A fatal failure leaves this helper, not the test
    // that called it.
    const FilePixels a = ReadPixels(converted), b = ReadPixels(reference);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    ASSERT_EQ(a.bits, b.bits);
    // At least three planes rather than exactly three: further planes, such as alpha, are allowed
    // but not compared.
    ASSERT_GE(a.planes.size(), 3u);
    ASSERT_GE(b.planes.size(), 3u);
    const int bytes = a.bits / 8, tolerance = ExactTolerance(bytes);
    for (int p = 0; p < 3; ++p) {
        ASSERT_EQ(a.planes[p].size(), b.planes[p].size());
        int worst = 0;
        for (std::size_t i = 0; i < a.planes[p].size(); i += std::size_t(bytes)) {
            // Sixteen-bit samples are put together low byte first: the bytes 0x34, 0x12 give
            // 0x1234. The loop advances by whole samples, so i + 1 stays within the plane.
            const int x = bytes == 1 ? a.planes[p][i] : a.planes[p][i] | (a.planes[p][i + 1] << 8);
            const int y = bytes == 1 ? b.planes[p][i] : b.planes[p][i] | (b.planes[p][i + 1] << 8);
            worst = std::max(worst, std::abs(x - y));
        }
        EXPECT_LE(worst, tolerance) << "plane " << p;
    }
}

// The reference command holds one %s, which the test fills in with the path to write. An empty
// reference skips the pixel comparison, and a subsampling of 0 skips that check.
struct ConvertCase {
    const char* name;
    const char* input;
    const char* ending;
    std::vector<std::string> arguments;
    // A shell command that writes the reference into %s (tificc's
    // conversion of the same pixels without Little CMS's optimisations: the
    // exact evaluation), or empty.
    std::string reference;
    int subsampling;  // a JPEG output's chroma subsampling, or 0
};

// WithParamInterface adds the parameter to the Convert fixture without a second gtest base class,
// which TestWithParam would bring in.
class ConvertFiles : public Convert, public ::testing::WithParamInterface<ConvertCase> {};

// The same bytes on one thread, three and every core; the pixels of the exact evaluation.
TEST_P(ConvertFiles, SameBytesOnAnyThreadCountAndExactPixels) {
    const ConvertCase& c = GetParam();
    std::vector<std::vector<unsigned char>> outputs;
    std::string firstOutput;
    // The empty string stands for leaving --threads out, which lets the tool choose the count. Its
    // output file is then named with nothing after the last dash.
    for (const char* threads : {"1", "3", ""}) {
        const std::string out = Fixture(std::string("out-") + c.name + "-" + threads + "." + c.ending);
        // The case's arguments follow these defaults, so a second --to has to override the first.
        // In tificc_output the reference is computed from Adobe RGB although --from says sRGB, so
        // that case passes only if the embedded profile wins over --from.
        std::vector<std::string> args = {"convert", Fixture(c.input), out, "--quiet", "--from", kSRGB, "--to", kAdobe};
        args.insert(args.end(), c.arguments.begin(), c.arguments.end());
        if (*threads) args.insert(args.end(), {"--threads", threads});
        const ToolResult result = RunTool(args);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        outputs.push_back(ReadFile(out));
        // Keeps the one-thread output for decoding. As the three files must be equal byte for
        // byte, checking one of them checks them all.
        if (firstOutput.empty()) firstOutput = out;
    }
    EXPECT_TRUE(outputs[0] == outputs[1]) << "1 and 3 threads differ";
    EXPECT_TRUE(outputs[0] == outputs[2]) << "1 thread and every core differ";
    const FilePixels converted = ReadPixels(firstOutput);
    EXPECT_EQ(converted.width, kWidth);
    EXPECT_EQ(converted.height, kHeight);
    std::string to = kAdobe;
    // Each --to found replaces the one before, so the last one counts, as the tool is expected to
    // treat it. With {"--to", kSRGB} the expected profile changes from kAdobe to kSRGB.
    for (std::size_t i = 0; i + 1 < c.arguments.size(); ++i)
        if (c.arguments[i] == "--to") to = c.arguments[i + 1];
    // The embedded profile has to be the profile file byte for byte, not merely an equivalent one.
    EXPECT_EQ(converted.info.iccProfile, ReadFile(to));
    if (c.subsampling) {
        EXPECT_EQ(converted.info.jpegSubsampling, c.subsampling);
    }
    if (!c.reference.empty()) {
        const std::string reference = Fixture(std::string("reference-") + c.name + ".tif");
        char command[1024];
        // The reference string is itself the format, so it may hold no other percent sign, and the
        // finished command has to fit in 1023 characters because snprintf cuts off the rest.
        std::snprintf(command, sizeof command, c.reference.c_str(), reference.c_str());
        ASSERT_TRUE(Shell(std::string(command) + " > /dev/null 2>&1")) << command;
        ExpectReferencePixels(firstOutput, reference);
    }
}

// gtest evaluates the case tables before SetUpTestSuite has made any fixture, so this only builds
// text and must not touch the input file. The trailing %s stays in place until the test runs. The
// flags have to give the reference the depth of the tool's output, hence -w16 for the 16-bit
// cases.
std::string Tificc(const std::string& flags, const std::string& input, const std::string& from = kSRGB,
                   const std::string& to = kAdobe) {
    return "tificc -c0 " + flags + " -t0 -i " + from + " -o " + to + " " + Fixture(input) + " %s";
}

// Inputs that differ only in layout share a reference source: separate-lzw.tif is checked against
// pil-rgb8.tif, and the strip and big-endian files against rgb16.tif. An error in reading a layout
// therefore shows as wrong pixels instead of being repeated in the reference.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ConvertFiles,
    ::testing::Values(
        ConvertCase{"pillow_tiff", "pil-rgb8.tif", "tif", {}, Tificc("", "pil-rgb8.tif"), 0},
        ConvertCase{"tiffcp_separate_lzw", "separate-lzw.tif", "tif", {}, Tificc("", "pil-rgb8.tif"), 0},
        ConvertCase{"sixteen_bit", "rgb16.tif", "tif", {"--compress", "none"}, Tificc("-w16", "rgb16.tif"), 0},
        ConvertCase{"tiffcp_sixteen_bit_strips", "rgb16-strips.tif", "tif", {"--compress", "deflate"},
                    Tificc("-w16", "rgb16.tif"), 0},
        ConvertCase{"tiffcp_big_endian", "rgb16-big-endian.tif", "tif", {}, Tificc("-w16", "rgb16.tif"), 0},
        // tificc's own output, with its embedded Adobe RGB profile, back to sRGB
        ConvertCase{"tificc_output", "tificc-adobe.tif", "tif", {"--to", kSRGB},
                    Tificc("", "tificc-adobe.tif", kAdobe, kSRGB), 0},
        ConvertCase{"pillow_rgba_png", "pil-rgba.png", "png", {}, "", 0},
        ConvertCase{"interlaced_png", "adam7.png", "png", {"--png-level", "6"}, "", 0},
        ConvertCase{"pillow_gray_png_to_tiff", "pil-gray.png", "tif", {}, "", 0},
        ConvertCase{"pillow_444_jpeg", "pil-444.jpg", "jpg", {}, "", 444},
        ConvertCase{"pillow_progressive_jpeg", "pil-progressive.jpg", "jpg", {"--quality", "80"}, "", 420}),
    [](const auto& info) { return std::string(info.param.name); });

// The interlaced PNG holds the pixels of Pillow's TIFF, pass by pass.
TEST_F(Convert, InterlacedPngReadsAsItsPixels) {
    const FilePixels interlaced = ReadPixels(Fixture("adam7.png")), plain = ReadPixels(Fixture("pil-rgb8.tif"));
    // Without this, two reads that both came back with no planes would compare as equal.
    ASSERT_EQ(interlaced.planes.size(), 3u);
    EXPECT_TRUE(interlaced.planes == plain.planes);
}

struct EncodingCase {
    const char* name;
    const char* input;
    const char* ending;
    std::vector<std::string> arguments;
    int tiffCompression;  // expected, or 0
    int subsampling;      // expected, or 0
};

class Encodings : public Convert, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(Encodings, OutputIsEncodedAsAsked) {
    const EncodingCase& c = GetParam();
    const std::string out = Fixture(std::string("enc-") + c.name + "." + c.ending);
    // Neither --from nor --to is given, so these cases run on the tool's default profiles. Only
    // the encoding is looked at.
    std::vector<std::string> args = {"convert", Fixture(c.input), out, "--quiet"};
    args.insert(args.end(), c.arguments.begin(), c.arguments.end());
    const ToolResult result = RunTool(args);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const FilePixels written = ReadPixels(out);
    if (c.tiffCompression) {
        EXPECT_EQ(written.info.tiffCompression, c.tiffCompression);
    }
    if (c.subsampling) {
        EXPECT_EQ(written.info.jpegSubsampling, c.subsampling);
    }
    if (c.tiffCompression) {
        // Strips of many rows, not one row each.
        TIFF* tif = TIFFOpen(out.c_str(), "r");
        // The file is opened with libtiff directly because the strip height and predictor are read
        // from its tags, not from the info that ReadPixels returns.
        ASSERT_NE(tif, nullptr);
        uint32_t rows = 0;
        // The defaulted getter matters: a file without this tag is one single strip, and libtiff
        // then reports the largest 32-bit value, which rightly passes the check below.
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
        uint16_t predictor = 0;
        // The predictor is asked for and checked only with LZW (5) and Deflate (8). For the other
        // compressions it stays 0 and is not looked at.
        if (c.tiffCompression == 5 || c.tiffCompression == 8) TIFFGetField(tif, TIFFTAG_PREDICTOR, &predictor);
        TIFFClose(tif);
        EXPECT_GT(rows, 8u);
        if (c.tiffCompression == 5 || c.tiffCompression == 8) {
            EXPECT_EQ(predictor, 2);
        }
    }
}

// In the keeps_ cases no option is passed, so the output has to take its compression or
// subsampling from the input. A PNG has no TIFF compression to hand on, and the expected result is
// Deflate.
INSTANTIATE_TEST_SUITE_P(
    Options, Encodings,
    ::testing::Values(EncodingCase{"keeps_deflate", "pil-rgb8.tif", "tif", {}, 8, 0},
                      EncodingCase{"keeps_lzw", "separate-lzw.tif", "tif", {}, 5, 0},
                      EncodingCase{"keeps_none", "rgb16-strips.tif", "tif", {}, 1, 0},
                      EncodingCase{"png_becomes_deflate", "pil-rgba.png", "tif", {}, 8, 0},
                      EncodingCase{"asked_none", "pil-rgb8.tif", "tif", {"--compress", "none"}, 1, 0},
                      EncodingCase{"asked_lzw", "rgb16.tif", "tif", {"--compress", "lzw"}, 5, 0},
                      EncodingCase{"asked_zstd", "pil-rgb8.tif", "tif", {"--compress", "zstd"}, 50000, 0},
                      EncodingCase{"keeps_444", "pil-444.jpg", "jpg", {}, 0, 444},
                      EncodingCase{"asked_422", "pil-444.jpg", "jpg", {"--subsampling", "422"}, 0, 422},
                      EncodingCase{"tiff_to_jpeg_420", "pil-rgb8.tif", "jpg", {}, 0, 420}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- what must never happen to the user's files ----

// A folder of its own for each case, with a target that must stay as it was.
struct Scene {
    // A case's set function may change any of these fields. The folder is made before it runs, so
    // it can place its own input there.
    std::string folder, input, output;
    std::vector<std::string> arguments;
    long long fileSizeLimit = -1;
};

// The result of mkdir is not looked at and an existing folder is used again, so each scene needs a
// name of its own.
std::string NewFolder(const std::string& name) {
    const std::string folder = TempDir() + "/scene-" + name;
    ::mkdir(folder.c_str(), 0755);
    return folder;
}

// The limit can only shorten: the default npos is larger than any file, so the whole file is
// copied, while 3000 keeps the first 3000 bytes. The path is returned whether or not the file
// could be opened, so a failed copy shows up when the file is used.
std::string CopyOf(const std::string& from, const std::string& to, std::size_t bytes = std::string::npos) {
    std::vector<unsigned char> data = ReadFile(from);
    if (bytes < data.size()) data.resize(bytes);
    FILE* f = std::fopen(to.c_str(), "wb");
    if (f) {
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    return to;
}

// ASSERT_NE needs a function returning void, and its failure ends only this helper; the calling
// test goes on.
void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Most significant byte first, as PNG stores its numbers: 65500 becomes 00 00 FF DC. The shift
// count has to be signed, because the loop ends when it drops from 0 to -8.
void PutU32(std::vector<unsigned char>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back((unsigned char)(v >> s));
}

// A PNG of a few dozen bytes that declares `width` x `height` RGB pixels and
// holds an empty compressed stream.
std::vector<unsigned char> HollowPng(uint32_t width, uint32_t height) {
    // The result is 65 bytes whatever size is declared: 8 for the signature, 25 for IHDR, 20 for
    // IDAT and 12 for IEND.
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto chunk = [&](const char* kind, std::vector<unsigned char> body) {
        // The length counts the body alone, while the checksum covers type and body. Both have to
        // be right, or a reader could refuse the file for a damaged chunk before it gets to the
        // declared size.
        PutU32(png, uint32_t(body.size()));
        std::vector<unsigned char> typed(kind, kind + 4);
        typed.insert(typed.end(), body.begin(), body.end());
        png.insert(png.end(), typed.begin(), typed.end());
        // CRC-32 of type and body, as PNG wants.
        uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char byte : typed) {
            crc ^= byte;
            // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is mixed in only for a set bit, without a branch.
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        PutU32(png, crc ^ 0xFFFFFFFFu);
    };
    std::vector<unsigned char> header;
    PutU32(header, width);
    PutU32(header, height);
    // Eight bits per sample and colour type 2, which is RGB; the zeros are the compression method,
    // filter method and no interlacing.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    chunk("IEND", {});
    return png;
}

// A small JPEG whose frame header declares `width` x `height`.
std::vector<unsigned char> JpegDeclaring(const std::string& jpeg, uint16_t width, uint16_t height) {
    std::vector<unsigned char> bytes = ReadFile(jpeg);
    // Looks for the first baseline (FF C0) or progressive (FF C2) frame header. After the marker
    // come two bytes of length and one of precision, so the height is at i + 5 and the width,
    // which follows it, at i + 7. The search is byte by byte and relies on no earlier segment
    // holding such a pair. Without a match the bytes come back unchanged.
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
            bytes[i + 5] = (unsigned char)(height >> 8);
            bytes[i + 6] = (unsigned char)height;
            bytes[i + 7] = (unsigned char)(width >> 8);
            bytes[i + 8] = (unsigned char)width;
            break;
        }
    return bytes;
}

struct RefusalCase {
    const char* name;
    std::function<void(Scene&)> set;
    const char* message;  // a part of what the tool says
};

// These cases share the fixtures but write into a folder of their own, so a leftover temporary
// file can be put down to the case that made it.
class Refusals : public Convert, public ::testing::WithParamInterface<RefusalCase> {};

// Exit 1 with a clear message, the target as it was and no temporary file
// left, in a few MB however large the image claims to be.
TEST_P(Refusals, FailCleanlyAndLeaveTheTarget) {
    const RefusalCase& c = GetParam();
    Scene scene;
    scene.folder = NewFolder(c.name);
    scene.input = Fixture("pil-rgb8.tif");
    scene.output = scene.folder + "/target.tif";
    // Has to run before the target is written, because a case may point the output somewhere else.
    c.set(scene);
    // True when the output path starts with the scene's folder. For /dev/full and the /proc path
    // it is false, and the test then neither writes nor reads back a target there.
    const bool ownTarget = scene.output.rfind(scene.folder, 0) == 0;
    const std::vector<unsigned char> before = {'k', 'e', 'e', 'p'};
    if (ownTarget) WriteBytes(scene.output, before);

    ToolRun run;
    run.arguments = {"convert", scene.input, scene.output, "--quiet"};
    run.arguments.insert(run.arguments.end(), scene.arguments.begin(), scene.arguments.end());
    run.fileSizeLimit = scene.fileSizeLimit;
    const ToolResult result = RunTool(run);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    // Far below what zero-filling the declared image would take; the
    // tool's own peak, whatever the test process holds.
    EXPECT_GT(result.peakKilobytes, 0);
    // The limit is 256 MiB. The 30000 x 30000 images would need 2.7 billion bytes as 8-bit RGB, so
    // allocating and filling the whole picture cannot go unnoticed.
    EXPECT_LT(result.peakKilobytes, 256 * 1024);
    if (ownTarget) {
        EXPECT_EQ(ReadFile(scene.output), before);
    }
    EXPECT_TRUE(FilesContaining(scene.folder, "vyrtmp").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        RefusalCase{"device_output", [](Scene& s) { s.output = "/dev/full"; }, "not a regular file"},
        RefusalCase{"unwritable_folder", [](Scene& s) { s.output = "/proc/vyr-target.tif"; }, "cannot create"},
        RefusalCase{"write_fails_midway",
                    [](Scene& s) {
                        // Without compression the output needs about 900,000 bytes, so the 65,536
                        // byte limit is certain to be hit after the tool has begun to write.
                        s.arguments = {"--compress", "none"};
                        s.fileSizeLimit = 64 * 1024;
                    },
                    "cannot write"},
        RefusalCase{"fifo_input",
                    [](Scene& s) {
                        // No one opens this FIFO for writing, so an ordinary blocking open for
                        // reading would wait for ever. The tool has to find out what kind of file
                        // it is first.
                        s.input = s.folder + "/fifo.tif";
                        ::mkfifo(s.input.c_str(), 0644);
                    },
                    "not a regular file"},
        RefusalCase{"folder_input", [](Scene& s) { s.input = s.folder; }, "not a regular file"},
        RefusalCase{"png_bomb",
                    [](Scene& s) {
                        s.input = s.folder + "/bomb.png";
                        // 65500 * 65500 is 4,290,250,000 pixels: just below 2^32, but too many for
                        // a signed 32-bit count, so the limit has to be checked in a wider or
                        // unsigned type.
                        WriteBytes(s.input, HollowPng(65500, 65500));
                    },
                    "more than the limit"},
        RefusalCase{"png_hollow_under_the_limit",
                    [](Scene& s) {
                        s.input = s.folder + "/hollow.png";
                        // 900 million pixels pass the pixel limit, so the refusal has to come from
                        // the missing image data. The expected message is therefore just the
                        // file's name.
                        WriteBytes(s.input, HollowPng(30000, 30000));
                    },
                    "hollow.png"},
        RefusalCase{"jpeg_bomb",
                    [](Scene& s) {
                        s.input = s.folder + "/bomb.jpg";
                        WriteBytes(s.input, JpegDeclaring(Fixture("pil-444.jpg"), 65500, 65500));
                    },
                    "more than the limit"},
        RefusalCase{"jpeg_hollow_under_the_limit",
                    [](Scene& s) {
                        s.input = s.folder + "/hollow.jpg";
                        // A progressive image is spread over several scans, so a decoder normally
                        // holds the coefficients of the whole picture. That makes this the harder
                        // JPEG case for the memory bound.
                        WriteBytes(s.input, JpegDeclaring(Fixture("pil-progressive.jpg"), 30000, 30000));
                    },
                    "hollow.jpg"},
        RefusalCase{"jpeg_truncated",
                    [](Scene& s) {
                        s.input = s.folder + "/cut.jpg";
                        CopyOf(Fixture("pil-444.jpg"), s.input, ReadFile(Fixture("pil-444.jpg")).size() / 2);
                    },
                    "cut.jpg"},
        RefusalCase{"jpeg_corrupt",
                    [](Scene& s) {
                        s.input = s.folder + "/corrupt.jpg";
                        std::vector<unsigned char> bytes = ReadFile(Fixture("pil-444.jpg"));
                        // Overwrites 64 bytes from a third of the way in and keeps the length, so
                        // the damage lies inside the file instead of being a missing end. In JPEG
                        // data 0xFF introduces a marker.
                        for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 64; ++i) bytes[i] = 0xFF;
                        WriteBytes(s.input, bytes);
                    },
                    "corrupt.jpg"},
        RefusalCase{"tiff_truncated",
                    [](Scene& s) {
                        s.input = s.folder + "/cut.tif";
                        CopyOf(Fixture("rgb16-strips.tif"), s.input, ReadFile(Fixture("rgb16-strips.tif")).size() / 2);
                    },
                    "cut.tif"},
        RefusalCase{"over_max_pixels", [](Scene& s) { s.arguments = {"--max-pixels", "1000"}; }, "more than the limit"}),
    [](const auto& info) { return std::string(info.param.name); });

// The input as its own output: converted in place, never truncated first.
TEST_F(Convert, InputAsItsOwnOutput) {
    const std::string folder = NewFolder("self");
    const std::string self = CopyOf(Fixture("pil-rgb8.tif"), folder + "/self.tif");
    const std::string other = folder + "/other.tif";
    // The same conversion into a separate file gives the bytes to expect. Had the tool emptied its
    // output before reading the input, self.tif could not match them.
    ASSERT_EQ(RunTool({"convert", Fixture("pil-rgb8.tif"), other, "--quiet", "--to", "adobergb"}).exitCode, 0);
    const ToolResult result = RunTool({"convert", self, self, "--quiet", "--to", "adobergb"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(ReadFile(self), ReadFile(other));
    EXPECT_TRUE(FilesContaining(folder, "vyrtmp").empty());
}

// Many inputs into a folder: every file that can be converted is, one line
// each, a summary, and exit 1 for the one that failed.
TEST_F(Convert, BatchGoesOnPastAFailure) {
    const std::string folder = NewFolder("batch");
    const std::string out = folder + "/out";
    ::mkdir(out.c_str(), 0755);
    const std::string cut = CopyOf(Fixture("pil-444.jpg"), folder + "/cut.jpg", 3000);
    // The cut file comes second, so the two inputs listed after it show that the batch goes on. It
    // is also the reason for exit 1 although three outputs are written.
    const ToolResult result = RunTool({"convert", Fixture("pil-rgba.png"), cut, Fixture("pil-rgb8.tif"),
                                    Fixture("pil-444.jpg"), "--out-dir", out, "--threads", "8", "--quiet"});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("3 of 4 files converted"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("cut.jpg"), std::string::npos) << result.output;
    for (const char* name : {"pil-rgba.png", "pil-rgb8.tif", "pil-444.jpg"}) {
        // Even with --quiet each converted file gets its line, and the output keeps the input's
        // file name inside the folder.
        EXPECT_NE(result.output.find(std::string("-> ") + out + "/" + name), std::string::npos) << result.output;
        EXPECT_EQ(ReadPixels(out + "/" + name).width, kWidth);
    }
    struct stat st;
    EXPECT_NE(::stat((out + "/cut.jpg").c_str(), &st), 0);
    EXPECT_TRUE(FilesContaining(out, "vyrtmp").empty());
}

// ---- interrupted conversions ----

// 3000x2000 16-bit pixels that Deflate cannot shrink, uncompressed: a
// conversion that takes a while on one thread.
std::string LargeInput() {
    // The static is initialised on the first call, so both signal cases share one file of about 36
    // MB. The call has to come from a test of a Convert suite, as the fixture folder must already
    // exist.
    static const std::string path = [] {
        const std::string p = Fixture("large16.tif");
        TIFF* tif = TIFFOpen(p.c_str(), "w");
        if (!tif) return p;
        const uint32_t w = 3000, h = 2000;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
        std::vector<uint16_t> row(w * 3);
        // The xorshift steps below never leave zero once they reach it, so the starting state must
        // not be zero. A fixed state also gives the same pixels on each run.
        uint32_t state = 2463534242u;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint16_t& s : row) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                s = uint16_t(state);
            }
            TIFFWriteScanline(tif, row.data(), y, 0);
        }
        TIFFClose(tif);
        return p;
    }();
    return path;
}

class Interrupted : public Convert, public ::testing::WithParamInterface<int> {};

// The signal comes once the temporary file exists: the target stays as it
// was and the temporary file goes.
TEST_P(Interrupted, TargetStaysAndTemporaryFileGoes) {
    const std::string folder = NewFolder(std::string("signal-") + std::to_string(GetParam()));
    const std::string target = folder + "/target.tif";
    const std::vector<unsigned char> before = {'o', 'l', 'd'};
    WriteBytes(target, before);
    ToolRun run;
    // One thread, Deflate and noise that does not compress keep the temporary file around for long
    // enough that the signal arrives before the target is replaced.
    run.arguments = {"convert", LargeInput(), target, "--threads", "1", "--compress", "deflate", "--quiet"};
    run.signalWhenFileIn = {folder, "vyrtmp"};
    run.signal = GetParam();
    const ToolResult result = RunTool(run);
    // Fatal, because if the conversion had finished first, the checks below would say nothing
    // about an interruption.
    ASSERT_TRUE(result.signalSent) << "the conversion ended before the signal: " << result.output;
    // The process has to end by the signal itself, not through a normal exit after cleaning up, so
    // that whoever started it can see that it was interrupted.
    EXPECT_EQ(result.endingSignal, GetParam()) << result.output;
    EXPECT_EQ(ReadFile(target), before);
    EXPECT_TRUE(FilesContaining(folder, "vyrtmp").empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "SIGINT" : "SIGTERM"; });

}  // namespace

#endif
