// Several threads converting strips of one image through one transform give
// the bytes one thread gives. Built with -DVYR_SANITIZE=thread this also
// shows that a conversion writes nothing shared.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "support/LcmsReference.h"
#include "transform/VYRColorManagementTransform.h"

using namespace vyr_test;

namespace {

// Rows [first, first + rows) of `image` as an image of its own over the same memory.
void Strip(const VYRImage& image, int first, int rows, VYRImage* strip) {
    strip->SetGeometry(image.GetWidth(), rows, image);
    for (int p = 0; p < image.GetNbChannels(); ++p)
        strip->SetChannelBufferAddress(RowOf(image, p, first), p);
    strip->SetRowByteSize(image.GetRowByteSize());
}

void ConvertInStrips(VYRColorManagementTransform& t, const VYRImage& source, VYRImage& destination,
                     int threads) {
    const int height = source.GetHeight();
    std::vector<std::thread> workers;
    std::vector<char> results(threads, 0);
    for (int n = 0; n < threads; ++n) {
        workers.emplace_back([&, n] {
            const int first = height * n / threads, last = height * (n + 1) / threads;
            VYRImage in, out;
            Strip(source, first, last - first, &in);
            Strip(destination, first, last - first, &out);
            results[n] = t.Transform(&in, &out, nullptr);
            // and single colours at the same time
            uint8_t r = uint8_t(n), g = 128, b = 255;
            results[n] &= t.TransformColor8(&r, &g, &b);
        });
    }
    for (std::thread& w : workers) w.join();
    for (char r : results) EXPECT_TRUE(r);
}

TEST(LcmsThreads, StripsGiveTheBytesOfOneThread) {
    VYRColorManagementProfile srgb(API_LCMS), adobe(API_LCMS);
    ASSERT_TRUE(srgb.Create_sRGB());
    ASSERT_TRUE(adobe.Create_AdobeRGB());
    for (VYRPixelType type : {VYRPixelType(3, PixelSize_8U, PixelFormat_RGB),
                              VYRPixelType(1, PixelSize_16U, PixelFormat_XRGB)}) {
        const int width = 317, height = 203;
        VYRMemoryImage source(width, height, type), one(width, height, type), eight(width, height, type);
        FillRandom(source, 99);
        std::unique_ptr<VYRColorManagementTransform> t(VYRColorManagementTransform::GetNewInstance(API_LCMS));
        ASSERT_TRUE(t->Create(&srgb, &source, &adobe, &one, 0));
        ASSERT_TRUE(t->Transform(&source, &one, nullptr));
        ConvertInStrips(*t, source, eight, 8);
        EXPECT_EQ(PixelBytes(eight), PixelBytes(one));
    }
}

}  // namespace
