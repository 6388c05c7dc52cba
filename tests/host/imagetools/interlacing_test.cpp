// InterlacingImageToImage: every pair of layouts, both overloads, refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "host/imagetools/ImageTools.h"
#include "support/ImageSamples.h"
#include "support/TestSupport.h"

using namespace vyr_test;

namespace {

// Copies images with known content between pixel layouts and compares them sample by sample,
// addressing components by role so that the comparison does not depend on where a layout stores
// them. Compatible is the expected rule for a pair: equal sample byte size and equal number of
// colours, with signedness and the extra component left out. Accepted pairs go on to ExpectCopied;
// refused ones must leave the destination equal to a twin filled from the same seed. Further tests
// fix the byte order literally and cover refusals, copies onto the same image, and the overload
// that makes its destination. A pixel type with one channel is interleaved here, one with several
// is planar.
bool Compatible(const VYRPixelType& a, const VYRPixelType& b) {
    return VYRSampleByteSize(a.GetPixelSize()) == VYRSampleByteSize(b.GetPixelSize()) &&
           ColourCount(a) == ColourCount(b);
}

// Checks dst against src after a copy; `before` is dst's content before it.
void ExpectCopied(const VYRImage& src, const VYRImage& dst, const VYRImage& before, const std::string& what) {
    const int colours = ColourCount(src);
    // Only the source is examined, which is enough because callers pass pairs with equal sample
    // byte sizes.
    const bool bothBytes16 = VYRSampleByteSize(src.GetPixelSize()) == 2;
    for (int y = 0; y < src.GetHeight(); ++y)
        for (int x = 0; x < src.GetWidth(); ++x) {
            for (int r = 0; r < colours; ++r) {
                // Signed and unsigned 16-bit types may be paired, so the same bits can read as -1
                // on one side and 65535 on the other; masking turns both into 65535.
                int a = GetSample(src, x, y, r), b = GetSample(dst, x, y, r);
                if (bothBytes16) { a &= 0xFFFF; b &= 0xFFFF; }  // the bits are copied
                ASSERT_EQ(a, b) << what << " x=" << x << " y=" << y << " role " << r;
            }
            if (HasExtra(dst)) {
                // When the source has no extra component, the destination's own must survive the
                // copy, so the expected value then comes from its earlier content.
                int expected = HasExtra(src) ? GetSample(src, x, y, kRoleExtra) : GetSample(before, x, y, kRoleExtra);
                int got = GetSample(dst, x, y, kRoleExtra);
                if (bothBytes16) { expected &= 0xFFFF; got &= 0xFFFF; }
                ASSERT_EQ(expected, got) << what << " extra x=" << x << " y=" << y;
            }
        }
}

struct Size2 { int w, h; };
// The widths are odd, so code that handles pixels in blocks must also get the remainder right: 37
// is two blocks of 16 and 5 more. The single pixel is nothing but remainder.
const Size2 kSizes[] = {{1, 1}, {7, 3}, {37, 2}};

TEST(ImageToolsInterlacing, EveryPairOfLayouts) {
    const auto types = AllPixelTypes();
    for (const Size2 sz : kSizes)
        for (const VYRPixelType& ts : types)
            for (const VYRPixelType& td : types) {
                const std::string what = Describe(ts) + " -> " + Describe(td) + " " + std::to_string(sz.w) + "x" + std::to_string(sz.h);
                // `before` is a twin of `dst`: same geometry, same type and, below, same seed. It
                // stands in for the destination's old content after the call has changed `dst`.
                // The source gets another seed, so samples that were not copied show up.
                VYRMemoryImage src(sz.w, sz.h, ts), dst(sz.w, sz.h, td), before(sz.w, sz.h, td);
                FillRandom(src, 1);
                FillRandom(dst, 2);
                FillRandom(before, 2);
                const bool ok = InterlacingImageToImage(&src, &dst);
                // The result is compared with the rule in both directions, so accepting an
                // unsuitable pair fails just as refusing a good one does.
                ASSERT_EQ(ok, Compatible(ts, td)) << what;
                if (ok) ExpectCopied(src, dst, before, what);
                else ASSERT_EQ(Snapshot(dst), Snapshot(before)) << what;
            }
}

// Planar to interleaved and back gives the planes again, for every format.
TEST(ImageToolsInterlacing, RoundTripsPlanarInterleaved) {
    for (VYRPixelSize size : {PixelSize_8U, PixelSize_16U, PixelSize_16S})
        for (VYRPixelFormat format : {PixelFormat_RGB, PixelFormat_BGR, PixelFormat_XRGB, PixelFormat_XBGR, PixelFormat_Gray}) {
            const bool gray = format == PixelFormat_Gray;
            const bool extra = format == PixelFormat_XRGB || format == PixelFormat_XBGR;
            // The plane count includes the extra component: gray plus extra is 2, three colours
            // are 3, three colours plus extra are 4.
            const VYRPixelType planar(gray ? 2 : extra ? 4 : 3, size, format);
            VYRMemoryImage src(13, 5, planar);
            FillRandom(src, 7);
            // Both images start empty, so the three-argument overload has to give them their
            // geometry and memory. That is why the size of `back` is checked before its samples
            // are read.
            VYRImageLocal inter, back;
            ASSERT_TRUE(InterlacingImageToImage(&src, &inter, VYRPixelType(1, size, format)));
            ASSERT_TRUE(InterlacingImageToImage(&inter, &back, planar));
            ASSERT_EQ(back.GetWidth(), 13);
            ASSERT_EQ(back.GetHeight(), 5);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 13; ++x)
                    for (int r = 0; r < ColourCount(planar); ++r)
                        ASSERT_EQ(GetSample(src, x, y, r), GetSample(back, x, y, r)) << Describe(planar);
            // The extra component comes back too, except through interleaved
            // gray, which has none: the new extra plane is then zero.
            if (HasExtra(planar)) {
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < 13; ++x)
                        ASSERT_EQ(gray ? 0 : GetSample(src, x, y, kRoleExtra), GetSample(back, x, y, kRoleExtra));
            }
        }
}

// The memory order of the interleaved formats, spelt out byte by byte.
TEST(ImageToolsInterlacing, InterleavedByteOrder) {
    // `expect` lists bytes from the lowest address up. Three-sample formats leave its fourth byte
    // unused, and `samples` keeps that byte out of the comparison.
    struct Case { VYRPixelFormat format; int samples; uint8_t expect[4]; };
    const Case cases[] = {
        {PixelFormat_RGB, 3, {30, 20, 10}},        // B,G,R
        {PixelFormat_BGR, 3, {10, 20, 30}},        // R,G,B
        {PixelFormat_XRGB, 4, {30, 20, 10, 40}},   // B,G,R,X
        {PixelFormat_XBGR, 4, {40, 10, 20, 30}},   // X,R,G,B
    };
    for (const Case& c : cases) {
        // One source serves every case. Its planes are in the order red, green, blue, extra, so
        // the formats without an extra component must drop the 40.
        VYRMemoryImage planar(1, 1, VYRPixelType(4, PixelSize_8U, PixelFormat_XRGB));
        const uint8_t values[4] = {10, 20, 30, 40};  // red, green, blue, extra planes
        for (int i = 0; i < 4; ++i) *static_cast<uint8_t*>(planar.GetChannelBufferAddress(i)) = values[i];
        VYRImageLocal inter;
        ASSERT_TRUE(InterlacingImageToImage(&planar, &inter, VYRPixelType(1, PixelSize_8U, c.format)));
        EXPECT_EQ(0, std::memcmp(inter.GetChannelBufferAddress(0), c.expect, std::size_t(c.samples))) << c.format;
    }
}

TEST(ImageToolsInterlacing, RefusesMismatchesUntouched) {
    const VYRPixelType rgb8(1, PixelSize_8U, PixelFormat_RGB), planar16(3, PixelSize_16U, PixelFormat_RGB);
    VYRMemoryImage src(4, 4, planar16);
    FillRandom(src, 3);
    // Each destination differs from the source in one condition that matters: this one has the
    // right sample size but is a pixel narrower, the next has the right dimensions but 8-bit
    // samples.
    VYRMemoryImage narrower(3, 4, VYRPixelType(1, PixelSize_16U, PixelFormat_RGB));
    VYRMemoryImage eight(4, 4, rgb8);
    FillRandom(narrower, 4);
    FillRandom(eight, 5);
    // Taken before the refused calls and compared after them, so a call that returns false after
    // writing some pixels is caught too.
    const auto n0 = Snapshot(narrower), e0 = Snapshot(eight);
    EXPECT_FALSE(InterlacingImageToImage(&src, &narrower));  // size
    EXPECT_FALSE(InterlacingImageToImage(&src, &eight));     // 16-bit into 8-bit
    EXPECT_FALSE(InterlacingImageToImage(nullptr, &eight));
    EXPECT_FALSE(InterlacingImageToImage(&src, nullptr));
    EXPECT_EQ(Snapshot(narrower), n0);
    EXPECT_EQ(Snapshot(eight), e0);

    // An image without buffers, an unknown format, an image too short for its rows.
    VYRImage bare(4, 4, VYRPixelType(1, PixelSize_16U, PixelFormat_RGB));
    EXPECT_FALSE(InterlacingImageToImage(&src, &bare));
    VYRMemoryImage unknown(4, 4, VYRPixelType(3, PixelSize_16U, VYRPixelFormat(5)));
    EXPECT_FALSE(InterlacingImageToImage(&src, &unknown));
    VYRMemoryImage cramped(4, 4, VYRPixelType(1, PixelSize_16U, PixelFormat_RGB));
    // A row needs 4 pixels * 3 samples * 2 bytes = 24 bytes, so a row size of 8 would make the
    // rows overlap.
    cramped.SetRowByteSize(8);
    EXPECT_FALSE(InterlacingImageToImage(&src, &cramped));

    // Gray into colour.
    VYRMemoryImage gray(4, 4, VYRPixelType(2, PixelSize_16U, PixelFormat_Gray));
    EXPECT_FALSE(InterlacingImageToImage(&gray, &eight));

    // Samples of a byte size the tools do not know (4 bytes here) are not
    // copied as if they were 16-bit ones: both overloads refuse them.
    const VYRPixelType wide3(3, VYRPixelSize(0x14), PixelFormat_RGB), wide1(1, VYRPixelSize(0x14), PixelFormat_RGB);
    VYRMemoryImage wideSrc(4, 4, wide3), wideDst(4, 4, wide1);
    // Without these checks the refusals below could come from missing buffers instead of the
    // unknown sample size. The two types agree in sample size and colours, so nothing else sets
    // them apart.
    ASSERT_NE(wideSrc.GetChannelBufferAddress(0), nullptr);
    ASSERT_NE(wideDst.GetChannelBufferAddress(0), nullptr);
    EXPECT_FALSE(InterlacingImageToImage(&wideSrc, &wideDst));
    VYRImageLocal made;
    EXPECT_FALSE(InterlacingImageToImage(&wideSrc, &made, wide1));
    // The refusal has to come before any memory is attached to the destination.
    EXPECT_EQ(made.GetChannelBufferAddress(0), nullptr);
}

TEST(ImageToolsInterlacing, InPlaceOnlyWhenTheLayoutAgrees) {
    VYRMemoryImage image(5, 2, VYRPixelType(1, PixelSize_16U, PixelFormat_RGB));
    FillRandom(image, 9);
    const auto before = Snapshot(image);
    EXPECT_TRUE(InterlacingImageToImage(&image, &image));
    EXPECT_EQ(Snapshot(image), before);
    // Source and destination are one image here, and the requested type is planar while the image
    // is interleaved. The last snapshot comparison of this test also covers this call, showing
    // that the refusal changed no samples.
    EXPECT_FALSE(InterlacingImageToImage(&image, &image, VYRPixelType(3, PixelSize_16U, PixelFormat_RGB)));
    EXPECT_TRUE(InterlacingImageToImage(&image, &image, VYRPixelType(1, PixelSize_16U, PixelFormat_RGB)));
    EXPECT_EQ(Snapshot(image), before);
}

TEST(ImageToolsInterlacing, ThreeArgumentsMakesTheDestination) {
    // Declared outside the inner block so that it outlives the images: their destructors run at
    // the closing brace, and only then is the number of outstanding allocations meaningful.
    CountingAllocator allocator;
    {
        VYRMemoryImage src(6, 3, VYRPixelType(3, PixelSize_16S, PixelFormat_RGB));
        FillRandom(src, 11);
        VYRImageLocal t;
        // The source is signed and the request unsigned. Equal byte sizes make the pair
        // acceptable, and the result must carry the requested type, not the source's.
        const VYRPixelType p(1, PixelSize_16U, PixelFormat_RGB);
        ASSERT_TRUE(InterlacingImageToImage(&src, &t, p));
        EXPECT_EQ(t.GetWidth(), 6);
        EXPECT_EQ(t.GetHeight(), 3);
        EXPECT_EQ(t.GetNbChannels(), 1);
        EXPECT_EQ(t.GetPixelSize(), PixelSize_16U);
        EXPECT_EQ(t.GetPixelFormat(), PixelFormat_RGB);
        EXPECT_TRUE(t.OwnsPixels());

        // Owned pixels of another geometry are made anew.
        VYRMemoryImage other(2, 2, VYRPixelType(1, PixelSize_8U, PixelFormat_XRGB));
        ASSERT_TRUE(InterlacingImageToImage(&src, &other, p));
        EXPECT_EQ(other.GetWidth(), 6);
        EXPECT_EQ(other.GetPixelSize(), PixelSize_16U);
        // Pixel (5, 2) is the last one of the 6x3 result and lies outside the old 2x2 geometry, so
        // reading it shows that the new memory covers the whole image.
        EXPECT_EQ(GetSample(other, 5, 2, kRoleBlue) & 0xFFFF, GetSample(src, 5, 2, kRoleBlue) & 0xFFFF);

        // Attached caller memory of another geometry is refused untouched.
        uint8_t memory[64] = {};
        VYRImage attached(2, 2, VYRPixelType(1, PixelSize_8U, PixelFormat_RGB));
        // The result would need 6 * 3 * 2 = 36 bytes a row, 108 in three rows, but the caller's
        // array has 64. Memory the image does not own cannot be replaced by a larger block, so the
        // call must refuse.
        attached.SetChannelBufferAddress(memory, 0);
        attached.SetRowByteSize(8);
        EXPECT_FALSE(InterlacingImageToImage(&src, &attached, p));
        EXPECT_EQ(attached.GetWidth(), 2);
        EXPECT_EQ(attached.GetChannelBufferAddress(0), memory);

        // An unsupported pair leaves the destination as it was.
        VYRImageLocal untouched;
        // The source has 16-bit samples and the request is for 8-bit ones. Width 0 and a null
        // address afterwards show that the pair is judged before the destination is set up.
        EXPECT_FALSE(InterlacingImageToImage(&src, &untouched, VYRPixelType(1, PixelSize_8U, PixelFormat_RGB)));
        EXPECT_EQ(untouched.GetWidth(), 0);
        EXPECT_EQ(untouched.GetChannelBufferAddress(0), nullptr);

        // Exhausted memory: false.
        allocator.FailAllocationAfter(0);
        VYRImageLocal starved;
        // `starved` has no pixels yet, so the call must allocate and meets the forced failure. The
        // source was created earlier and is still valid, which leaves memory as the only reason
        // for the false result.
        EXPECT_FALSE(InterlacingImageToImage(&src, &starved, p));
    }
    // Zero covers the replaced pixels of `other` and the failed call as well as the ordinary
    // images.
    EXPECT_EQ(allocator.Outstanding(), 0);
}

}  // namespace
