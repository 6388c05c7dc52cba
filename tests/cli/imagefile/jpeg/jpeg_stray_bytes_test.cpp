// A JPEG with stray bytes before a marker (libjpeg's "extraneous bytes"
// warning: padding some cameras and editors leave between segments) reads
// as the same file without them; a JPEG cut short is still refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/imagefile/ImageBands.h"
#include "cli/imagefile/ImageFile.h"
#include "host/image/VYRImage.h"
#include "support/TestSupport.h"

using namespace vyr_test;

namespace {

std::vector<unsigned char> Rows(const std::string& path, std::string& error) {
    vyr_imagefile::ImageFileInfo info;
    std::unique_ptr<vyr_imagefile::BandReader> reader = vyr_imagefile::OpenBandReader(path, 1LL << 30, info, error);
    if (!reader) return {};
    std::vector<unsigned char> rows(reader->RowBytes() * std::size_t(reader->Height()));
    if (!reader->ReadRows(rows.data(), reader->Height(), error)) return {};
    return rows;
}

TEST(JpegStrayBytes, BeforeAMarkerReadAsWithoutThem) {
    VYRMemoryImage image(40, 24, VYRPixelType(3, PixelSize_8U, PixelFormat_RGB));
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x)
                static_cast<unsigned char*>(image.GetChannelBufferAddress(p))[y * image.GetRowByteSize() + x] =
                    (unsigned char)(x * 5 + y * 7 + p * 60);
    const std::string clean = TempDir() + "/stray-clean.jpg";
    std::string error;
    ASSERT_TRUE(vyr_imagefile::WriteImageFile(clean, image, {}, error)) << error;
    std::vector<unsigned char> bytes = ReadFile(clean);
    ASSERT_GT(bytes.size(), 30u);
    // After the first segment (SOI, then APP0 with its length), three
    // bytes that belong to no segment.
    const std::size_t afterApp0 = 4 + (std::size_t(bytes[4]) << 8 | bytes[5]);
    std::vector<unsigned char> padded(bytes.begin(), bytes.begin() + std::ptrdiff_t(afterApp0));
    padded.insert(padded.end(), {0x00, 0x13, 0x37});
    padded.insert(padded.end(), bytes.begin() + std::ptrdiff_t(afterApp0), bytes.end());
    const std::string stray = WriteTempFile("stray-bytes.jpg", padded.data(), padded.size());

    const std::vector<unsigned char> want = Rows(clean, error);
    ASSERT_FALSE(want.empty()) << error;
    const std::vector<unsigned char> got = Rows(stray, error);
    EXPECT_EQ(got, want) << error;

    // Cut short in the scan: refused, as before.
    const std::string cut = WriteTempFile("stray-cut.jpg", bytes.data(), bytes.size() - 40);
    error.clear();
    EXPECT_TRUE(Rows(cut, error).empty());
    EXPECT_FALSE(error.empty());
}

}  // namespace
