// Image files: PNG, TIFF and JPEG pixels and embedded profiles, and bad files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/icc/BuiltinProfiles.h"
#include "cli/imagefile/ImageFileCodecs.h"
#include "cli/imagefile/ImageFile.h"
#include "support/TestSupport.h"
#include "host/image/VYRImage.h"

using namespace vyr_test;

namespace {

// A planar image whose samples tell planes, rows and columns apart.
void FillPattern(VYRImage& image) {
    const bool sixteen = image.GetChannelBitCount() == 16;
    for (int p = 0; p < image.GetNbChannels(); ++p)
        for (int y = 0; y < image.GetHeight(); ++y) {
            // Rows are found by the image's own stride, which counts bytes, and not by its width,
            // so the same step serves 8-bit and 16-bit samples and passes over any padding.
            unsigned char* row = static_cast<unsigned char*>(image.GetChannelBufferAddress(p)) +
                                 std::size_t(y) * image.GetRowByteSize();
            for (int x = 0; x < image.GetWidth(); ++x) {
                // At x 2, y 1, plane 1 this is 74 + 101 + 71 = 246. The 8-bit sample is 246, and
                // one pixel to the right 283 wraps to 27. The 16-bit sample is 246 * 771 + 1 =
                // 189667, which wraps to 58595; its two bytes differ, so a swapped byte order
                // would show.
                const unsigned v = unsigned(x * 37 + y * 101 + p * 71);
                if (sixteen) reinterpret_cast<uint16_t*>(row)[x] = uint16_t(v * 257 * 3 + p);
                else row[x] = uint8_t(v);
            }
        }
}

// Flat planes, so that JPEG's loss stays within a code value or two.
void FillFlat(VYRImage& image) {
    // Planes get 60, 110 and 160 in turn. memset writes single bytes, so this suits 8-bit images
    // only.
    for (int p = 0; p < image.GetNbChannels(); ++p)
        for (int y = 0; y < image.GetHeight(); ++y)
            std::memset(static_cast<unsigned char*>(image.GetChannelBufferAddress(p)) +
                            std::size_t(y) * image.GetRowByteSize(),
                        60 + 50 * p, std::size_t(image.GetWidth()));
}

// Reads one sample at the image's own depth and widens it to int, so values from two images can be
// compared without wrapping.
int Sample(const VYRImage& image, int p, int x, int y) {
    const unsigned char* row = static_cast<const unsigned char*>(image.GetChannelBufferAddress(p)) +
                               std::size_t(y) * image.GetRowByteSize();
    return image.GetChannelBitCount() == 16 ? reinterpret_cast<const uint16_t*>(row)[x] : row[x];
}

// The name doubles as the file name, and its ending selects the format. A tolerance of 0 demands
// identical samples and also selects the varied pattern instead of flat planes.
struct RoundTrip {
    const char* name;
    int planes;
    VYRPixelSize size;
    int tolerance;  // JPEG is lossy and keeps neither 16 bits nor alpha
};

class ImageFileRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ImageFileRoundTrip, PixelsAndProfileComeBack) {
    const RoundTrip c = GetParam();
    // 19 by 7 is not a multiple of JPEG's 8 by 8 blocks, and the width is odd, so partly filled
    // blocks and uneven row lengths are exercised.
    VYRMemoryImage image(19, 7, VYRPixelType(c.planes, c.size, PixelFormat_RGB));
    ASSERT_TRUE(image.GetChannelBufferAddress(0));
    if (c.tolerance) FillFlat(image);
    else FillPattern(image);
    const std::vector<unsigned char> icc(AdobeRGB_ICC, AdobeRGB_ICC + kAdobeRGBProfileBytes);
    const std::string path = TempDir() + "/" + c.name;
    std::string error;
    ASSERT_TRUE(vyr_imagefile::WriteImageFile(path, image, icc, error)) << error;  // PNG checks the profile

    // Starts out empty: the reader has to give it its size, depth and storage, which the checks
    // below compare with what was written.
    VYRImage back;
    vyr_imagefile::ImageFileInfo info;
    ASSERT_TRUE(vyr_imagefile::ReadImageFile(path, back, info, error)) << error;
    EXPECT_EQ(back.GetWidth(), 19);
    EXPECT_EQ(back.GetHeight(), 7);
    EXPECT_EQ(back.GetChannelBitCount(), image.GetChannelBitCount());
    EXPECT_EQ(info.bitsPerSample, image.GetChannelBitCount());
    EXPECT_EQ(info.iccProfile, icc);
    // Fatal, unlike the checks above, because the loop reads planes by number and must not go past
    // those that came back.
    ASSERT_EQ(back.GetNbChannels(), c.planes);
    for (int p = 0; p < c.planes; ++p)
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 19; ++x)
                ASSERT_NEAR(Sample(back, p, x, y), Sample(image, p, x, y), c.tolerance)
                    << "plane " << p << " x " << x << " y " << y;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ImageFileRoundTrip,
                         ::testing::Values(RoundTrip{"rt8.png", 3, PixelSize_8U, 0},
                                           RoundTrip{"rt16.png", 3, PixelSize_16U, 0},
                                           RoundTrip{"rta16.png", 4, PixelSize_16U, 0},
                                           RoundTrip{"rt8.tif", 3, PixelSize_8U, 0},
                                           RoundTrip{"rt16.tiff", 3, PixelSize_16U, 0},
                                           RoundTrip{"rta8.tif", 4, PixelSize_8U, 0},
                                           RoundTrip{"rt8.jpg", 3, PixelSize_8U, 3}),
                         [](const auto& info) {
                             // GoogleTest allows no dots in a test's name, so rt8.png becomes
                             // rt8_png.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == '.') ch = '_';
                             return n;
                         });

TEST(ImageFile, BadFilesFailClearly) {
    VYRMemoryImage image(16, 16, VYRPixelType(3, PixelSize_8U, PixelFormat_RGB));
    FillPattern(image);
    std::string error;
    const std::string png = TempDir() + "/good.png", tif = TempDir() + "/good.tif", jpg = TempDir() + "/good.jpg";
    ASSERT_TRUE(vyr_imagefile::WriteImageFile(png, image, {}, error)) << error;
    ASSERT_TRUE(vyr_imagefile::WriteImageFile(tif, image, {}, error)) << error;
    ASSERT_TRUE(vyr_imagefile::WriteImageFile(jpg, image, {}, error)) << error;

    // A path that does not exist, and a directory that does exist but is no file to decode.
    std::vector<std::string> bad = {"/nonexistent/x.png", TempDir()};
    for (const std::string& good : {png, tif, jpg}) {
        std::vector<unsigned char> bytes = ReadFile(good);
        // Makes sure that both cuts really shorten the file and differ from each other: from 41
        // bytes up, half is at least 20, more than the 12 kept by the other cut.
        ASSERT_GT(bytes.size(), 40u);
        const std::string name = good.substr(good.rfind('/') + 1);
        bad.push_back(WriteTempFile("cut-" + name, bytes.data(), bytes.size() / 2));
        // Twelve bytes leave a PNG its 8-byte signature and the length of its first chunk, so the
        // format is recognised but nothing can be decoded.
        bad.push_back(WriteTempFile("head-" + name, bytes.data(), 12));
    }
    // The ending promises a PNG but the content is plain text.
    bad.push_back(WriteTempFile("text.png", "hello", 5));
    for (const std::string& path : bad) {
        SCOPED_TRACE(path);
        VYRImage out;
        vyr_imagefile::ImageFileInfo info;
        // Emptied each time, so that a message left by an earlier file cannot satisfy the check
        // below.
        error.clear();
        EXPECT_FALSE(vyr_imagefile::ReadImageFile(path, out, info, error));
        EXPECT_FALSE(error.empty());
        // A failed read must leave no half-decoded pixels behind in the output image.
        EXPECT_EQ(out.GetChannelBufferAddress(0), nullptr);
    }
}

// Flipped bits anywhere after the signature: a clean failure or some image,
// never a crash (AddressSanitizer watches the reads).
TEST(ImageFile, MangledFilesNeverCrash) {
    VYRMemoryImage image(16, 16, VYRPixelType(3, PixelSize_8U, PixelFormat_RGB));
    FillPattern(image);
    std::string error;
    for (const char* name : {"m.png", "m.tif", "m.jpg"}) {
        const std::string good = TempDir() + "/" + name;
        ASSERT_TRUE(vyr_imagefile::WriteImageFile(good, image, {}, error)) << error;
        const std::vector<unsigned char> bytes = ReadFile(good);
        // Small steps damage much of the file, while 29 leaves long intact runs, so that decoding
        // can get further before it meets a changed byte.
        for (std::size_t step : {3u, 7u, 29u}) {
            std::vector<unsigned char> mangled = bytes;
            // XOR with a nonzero value changes each byte it touches. Starting at 8 keeps the PNG
            // signature whole.
            for (std::size_t i = 8; i < mangled.size(); i += step) mangled[i] ^= 0x5A;
            const std::string path = WriteTempFile(std::string("mangled-") + std::to_string(step) + name,
                                                   mangled.data(), mangled.size());
            VYRImage out;
            vyr_imagefile::ImageFileInfo info;
            // Either result is accepted, but a failure has to come with a message.
            if (!vyr_imagefile::ReadImageFile(path, out, info, error)) {
                EXPECT_FALSE(error.empty());
            }
        }
    }
}

// Three separate reasons to refuse: a single-channel image, a name whose ending tells no format,
// and a directory that is not there.
TEST(ImageFile, WritingRefusesWhatItCannotStore) {
    std::string error;
    VYRMemoryImage gray(4, 4, VYRPixelType(1, PixelSize_8U, PixelFormat_Gray));
    EXPECT_FALSE(vyr_imagefile::WriteImageFile(TempDir() + "/gray.png", gray, {}, error));
    VYRMemoryImage rgb(4, 4, VYRPixelType(3, PixelSize_8U, PixelFormat_RGB));
    EXPECT_FALSE(vyr_imagefile::WriteImageFile(TempDir() + "/noending", rgb, {}, error));
    EXPECT_FALSE(vyr_imagefile::WriteImageFile("/nonexistent/dir/x.png", rgb, {}, error));
}

// Files that declare a size beyond the limit are refused before memory is
// sized for them: a progressive JPEG whose libjpeg buffers would be sized by
// its header as decoding starts, and a PNG beside a lowered limit.
TEST(ImageFileLimits, DeclaredSizeBeyondTheLimitIsRefusedFirst) {
    const std::string dir = std::string(VYR_TEST_DATA_DIR) + "/fuzz/image_file/";
    VYRImage image;
    vyr_imagefile::ImageFileInfo info;
    std::string error;
    // Going by its name, the file declares 60000 * 60000 = 3.6 billion pixels, more than a signed
    // 32-bit integer holds, so the count has to be made in a wider type.
    EXPECT_FALSE(vyr_imagefile::ReadImageFile(dir + "jpeg-progressive-declares-60000-square.jpg", image, info, error));
    EXPECT_NE(error.find("pixels"), std::string::npos) << error;
    EXPECT_EQ(image.GetChannelBufferAddress(0), nullptr);

    error.clear();
    // The last argument lowers the limit to 4194304 pixels. A square of 16384 has 268435456, 64
    // times as many.
    EXPECT_FALSE(vyr_imagefile::ReadImageFile(dir + "png-declares-16384-square-rgba16.png", image, info, error, 1LL << 22));
    EXPECT_NE(error.find("pixels"), std::string::npos) << error;
    EXPECT_EQ(image.GetChannelBufferAddress(0), nullptr);
}

}  // namespace
