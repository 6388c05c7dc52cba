#include "support/FilePixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "host/image/VYRImage.h"

namespace vyr_test {

int FilePixels::At(std::size_t p, std::size_t i) const {
    const std::vector<unsigned char>& plane = planes[p];
    return bits == 8 ? plane[i] : plane[2 * i] | (plane[2 * i + 1] << 8);
}

int FilePixels::At(std::size_t p, int x, int y) const {
    return At(p, std::size_t(y) * (rowBytes / std::size_t(bits / 8)) + std::size_t(x));
}

FilePixels ReadPixels(const std::string& path) {
    FilePixels pixels;
    VYRImage image;
    std::string error;
    EXPECT_TRUE(vyr_imagefile::ReadImageFile(path, image, pixels.info, error)) << path << ": " << error;
    pixels.width = image.GetWidth();
    pixels.height = image.GetHeight();
    pixels.bits = image.GetChannelBitCount();
    pixels.rowBytes = std::size_t(image.GetRowByteSize());
    for (int p = 0; p < image.GetNbChannels() && image.GetChannelBufferAddress(0); ++p) {
        const auto* first = static_cast<const unsigned char*>(image.GetChannelBufferAddress(p));
        pixels.planes.emplace_back(first, first + pixels.rowBytes * std::size_t(image.GetHeight()));
    }
    return pixels;
}

int WorstDifference(const FilePixels& a, const FilePixels& b) {
    EXPECT_EQ(a.planes.size(), b.planes.size());
    EXPECT_EQ(a.bits, b.bits);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    if (a.planes.size() != b.planes.size() || a.bits != b.bits || a.width != b.width || a.height != b.height)
        return 1 << 20;
    int worst = 0;
    for (std::size_t p = 0; p < a.planes.size(); ++p) {
        EXPECT_EQ(a.planes[p].size(), b.planes[p].size());
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) worst = std::max(worst, std::abs(a.At(p, x, y) - b.At(p, x, y)));
    }
    return worst;
}

}  // namespace vyr_test
