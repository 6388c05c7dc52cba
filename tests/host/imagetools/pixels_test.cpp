// ScaleImage, ApplyMatrixImage, SaturateImage and ApplyLUTImage against a
// plain per-sample reference, on every layout and sample size, small and
// wider images, in place and out of place.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <vector>

#include "host/imagetools/ImageTools.h"
#include "support/ImageSamples.h"
#include "support/Random.h"
#include "support/TestSupport.h"

using namespace vyr_test;

namespace {

int64_t FloorDiv(int64_t a, int s) {
    const int64_t d = int64_t(1) << s;
    return a >= 0 ? a / d : -((-a + d - 1) / d);
}
int Clip(int64_t v, int low, int high) { return int(std::min<int64_t>(std::max<int64_t>(v, low), high)); }

// Reference of one pixel: the colour samples in (1 or 3), the colour samples out.
using PixelReference = std::function<void(const int* in, int* out, int colours, int rangeLow, int rangeHigh)>;
using Tool = std::function<bool(const VYRImage* src, VYRImage* dst)>;

struct Geometry { int w, h; };
const std::vector<Geometry> kGeometries = {{1, 1}, {7, 3}, {37, 2}, {301, 2}};

enum class Where { kOutOfPlace, kSameImage, kSharedBuffers };

// Runs `tool` on images of every pixel type (gray ones only when `gray`, else
// they must be refused) and compares every byte with the reference.
void CheckAgainstReference(const Tool& tool, const PixelReference& reference, bool gray, const std::string& what,
                           const std::vector<Geometry>& geometries = kGeometries, bool only16 = false) {
    for (const VYRPixelType& type : AllPixelTypes())
        for (const Geometry g : geometries)
            if (!only16 || type.GetPixelSize() != PixelSize_8U)
            for (Where where : {Where::kOutOfPlace, Where::kSameImage, Where::kSharedBuffers}) {
                if (only16 && where == Where::kSharedBuffers) continue;  // large images: the two main cases
                const std::string label = what + " " + Describe(type) + " " + std::to_string(g.w) + "x" +
                                          std::to_string(g.h) + " where " + std::to_string(int(where));
                VYRMemoryImage src(g.w, g.h, type);
                FillRandom(src, uint32_t(g.w * 131 + type.GetNbChannels() * 7 + type.GetPixelFormat()));
                VYRMemoryImage other(g.w, g.h, type);
                FillRandom(other, 99);
                VYRImage shared(g.w, g.h, type);
                for (int i = 0; i < type.GetNbChannels(); ++i) shared.SetChannelBufferAddress(src.GetChannelBufferAddress(i), i);
                shared.SetRowByteSize(src.GetRowByteSize());
                VYRImage* dst = where == Where::kOutOfPlace ? static_cast<VYRImage*>(&other)
                               : where == Where::kSameImage ? static_cast<VYRImage*>(&src) : &shared;

                // Expected: the destination as it is, with the reference's samples written in.
                VYRMemoryImage expected(g.w, g.h, type);
                CopyBuffers(*dst, expected);
                int rangeLow, rangeHigh;
                NominalRange(type.GetPixelSize(), &rangeLow, &rangeHigh);
                const int colours = ColourCount(type);
                for (int y = 0; y < g.h; ++y)
                    for (int x = 0; x < g.w; ++x) {
                        int in[3], out[3];
                        for (int r = 0; r < colours; ++r) in[r] = GetSample(src, x, y, r);
                        reference(in, out, colours, rangeLow, rangeHigh);
                        for (int r = 0; r < colours; ++r) SetSample(expected, x, y, r, out[r]);
                        if (HasExtra(type)) SetSample(expected, x, y, kRoleExtra, GetSample(src, x, y, kRoleExtra));
                    }

                const bool refused = colours == 1 && !gray;
                const std::vector<uint8_t> before = Snapshot(*dst);
                ASSERT_EQ(tool(&src, dst), !refused) << label;
                if (refused) ASSERT_EQ(Snapshot(*dst), before) << label;
                else ASSERT_EQ(Snapshot(*dst), Snapshot(expected)) << label;
            }
}

// ---- SaturateImage ----------------------------------------------------------

struct SaturateCase { int low, high; };

TEST(ImageToolsPixels, SaturateMatchesReference) {
    const SaturateCase cases[] = {{0, 65535}, {10, 200}, {-5, 70000}, {1000, 1000}, {300, 40000}, {-40000, -10}};
    for (const SaturateCase& c : cases) {
        CheckAgainstReference(
            [&](const VYRImage* s, VYRImage* d) { return SaturateImage(nullptr, s, d, c.low, c.high); },
            [&](const int* in, int* out, int colours, int rl, int rh) {
                for (int r = 0; r < colours; ++r) out[r] = Clip(Clip(in[r], c.low, c.high), rl, rh);
            },
            true, "saturate [" + std::to_string(c.low) + "," + std::to_string(c.high) + "]");
    }
}

// ---- ScaleImage ---------------------------------------------------------------

struct ScaleCase { int gains[3]; unsigned n; };

TEST(ImageToolsPixels, ScaleMatchesReference) {
    const ScaleCase cases[] = {
        {{4096, 8192, 2048}, 12},           // 1, 2 and 0.5
        {{5000, 3000, 4100}, 12},           // rounding
        {{-5, 70000, 1 << 20}, 16},         // negative, and products beyond 32 bits
        {{1, 2, 3}, 0},
        {{INT_MAX, INT_MIN, 1 << 30}, 31},
        {{3, 1, 2}, 1},                     // halves
    };
    for (const ScaleCase& c : cases) {
        CheckAgainstReference(
            [&](const VYRImage* s, VYRImage* d) { return ScaleImage(nullptr, s, d, c.gains, c.n); },
            [&](const int* in, int* out, int colours, int rl, int rh) {
                const int64_t half = c.n ? int64_t(1) << (c.n - 1) : 0;
                for (int r = 0; r < colours; ++r) out[r] = Clip(FloorDiv(int64_t(in[r]) * c.gains[r] + half, int(c.n)), rl, rh);
            },
            false, "scale n=" + std::to_string(c.n));
    }
}

// ---- ApplyMatrixImage ---------------------------------------------------------

struct MatrixCase { int m[3][3]; unsigned shift; };

TEST(ImageToolsPixels, MatrixMatchesReference) {
    const MatrixCase cases[] = {
        {{{32768, 0, 0}, {0, 32768, 0}, {0, 0, 32768}}, 15},                              // identity beyond 32-bit sums
        {{{32768, 1638, -1638}, {-1638, 32768, 1638}, {1638, -1638, 32768}}, 15},         // and full rows
        {{{32768, 32768, 32767}, {-32768, -32768, -32768}, {5, 0, -7}}, 1},               // odd samples, shift 1
        {{{1 << 22, -(1 << 22), 1 << 21}, {3, 5, 7}, {0, 0, 1}}, 30},                     // wide rows, large shift
        {{{19660, -1638, -1638}, {-819, 18022, -819}, {0, -3276, 19660}}, 14},           // a colour matrix
        {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, 0},                                           // a channel rotation
        {{{3, -1, 0}, {1, 1, 1}, {-2, 0, 5}}, 2},                                          // rounding of negatives
        {{{INT_MAX, INT_MIN, 7}, {1 << 30, 1 << 30, 1 << 30}, {-1, -1, -1}}, 30},         // huge entries
        {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 62},
    };
    for (const MatrixCase& c : cases) {
        CheckAgainstReference(
            [&](const VYRImage* s, VYRImage* d) { return ApplyMatrixImage(nullptr, s, d, c.m, c.shift); },
            [&](const int* in, int* out, int, int rl, int rh) {
                const int64_t half = c.shift ? int64_t(1) << (c.shift - 1) : 0;
                for (int a = 0; a < 3; ++a) {
                    int64_t sum = half;
                    for (int b = 0; b < 3; ++b) sum += int64_t(c.m[a][b]) * in[b];
                    out[a] = Clip(FloorDiv(sum, int(c.shift)), rl, rh);
                }
            },
            false, "matrix shift=" + std::to_string(c.shift));
    }
}

// ---- ApplyLUTImage ------------------------------------------------------------

struct LutCase { int low, high; };

// Small 16-bit images look samples up one by one; images with more samples
// than 65536 go through the curve spread over every 16-bit value.
void CheckLut(const std::vector<LutCase>& cases, const std::vector<Geometry>& geometries, bool only16 = false) {
    for (const LutCase& c : cases) {
        // Exactly high - low + 1 entries on the heap: a read outside them is caught
        // by AddressSanitizer.
        std::vector<int16_t> lut(std::size_t(c.high - c.low + 1));
        TestRandom random(12345);
        for (int16_t& e : lut) e = int16_t(random.Word());
        CheckAgainstReference(
            [&](const VYRImage* s, VYRImage* d) { return ApplyLUTImage(nullptr, s, d, lut.data(), c.low, c.high); },
            [&](const int* in, int* out, int colours, int rl, int rh) {
                for (int r = 0; r < colours; ++r) out[r] = Clip(lut[std::size_t(Clip(in[r], c.low, c.high) - c.low)], rl, rh);
            },
            true, "lut [" + std::to_string(c.low) + "," + std::to_string(c.high) + "]", geometries, only16);
    }
}

TEST(ImageToolsPixels, LutMatchesReference) {
    CheckLut({{0, 255}, {100, 1000}, {-300, 700}, {0, 32767}, {-32768, 32767}, {5, 5}, {40000, 40010}}, kGeometries);
}

TEST(ImageToolsPixels, LutOnLargeImagesMatchesReference) {
    CheckLut({{-300, 700}}, {{256, 257}}, true);
}

// Samples outside [low, high] take the first or the last entry.
TEST(ImageToolsPixels, LutClampsBeforeIndexing) {
    VYRMemoryImage image(4, 1, VYRPixelType(3, PixelSize_16U, PixelFormat_RGB));
    const int values[4] = {0, 99, 101, 65535};
    for (int x = 0; x < 4; ++x) SetSample(image, x, 0, kRoleRed, values[x]);
    const std::vector<int16_t> lut = {7, 8, 9};  // [99, 101]
    ASSERT_TRUE(ApplyLUTImage(nullptr, &image, &image, lut.data(), 99, 101));
    EXPECT_EQ(GetSample(image, 0, 0, kRoleRed), 7);
    EXPECT_EQ(GetSample(image, 1, 0, kRoleRed), 7);
    EXPECT_EQ(GetSample(image, 2, 0, kRoleRed), 9);
    EXPECT_EQ(GetSample(image, 3, 0, kRoleRed), 9);
    // Negative entries into unsigned samples are clipped to 0.
    const std::vector<int16_t> negative = {-1};
    ASSERT_TRUE(ApplyLUTImage(nullptr, &image, &image, negative.data(), 0, 0));
    EXPECT_EQ(GetSample(image, 3, 0, kRoleGreen), 0);
}

// ---- Refusals -----------------------------------------------------------------

TEST(ImageToolsPixels, RefusalsLeaveTheDestinationUntouched) {
    const VYRPixelType type(3, PixelSize_16U, PixelFormat_RGB);
    VYRMemoryImage src(5, 4, type);
    FillRandom(src, 1);
    const int gains[3] = {1, 1, 1};
    const int m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const int16_t lut[4] = {};
    const Tool tools[] = {
        [&](const VYRImage* s, VYRImage* d) { return ScaleImage(nullptr, s, d, gains, 0); },
        [&](const VYRImage* s, VYRImage* d) { return ApplyMatrixImage(nullptr, s, d, m, 0); },
        [&](const VYRImage* s, VYRImage* d) { return SaturateImage(nullptr, s, d, 0, 3); },
        [&](const VYRImage* s, VYRImage* d) { return ApplyLUTImage(nullptr, s, d, lut, 0, 3); },
    };
    std::vector<std::unique_ptr<VYRMemoryImage>> wrong;
    wrong.push_back(std::make_unique<VYRMemoryImage>(4, 4, type));                                          // width
    wrong.push_back(std::make_unique<VYRMemoryImage>(5, 3, type));                                          // height
    wrong.push_back(std::make_unique<VYRMemoryImage>(5, 4, VYRPixelType(3, PixelSize_16S, PixelFormat_RGB))); // size
    wrong.push_back(std::make_unique<VYRMemoryImage>(5, 4, VYRPixelType(4, PixelSize_16U, PixelFormat_RGB))); // planes
    wrong.push_back(std::make_unique<VYRMemoryImage>(5, 4, VYRPixelType(1, PixelSize_16U, PixelFormat_RGB))); // layout
    for (std::size_t t = 0; t < 4; ++t)
        for (auto& d : wrong) {
            FillRandom(*d, 2);
            const auto before = Snapshot(*d);
            EXPECT_FALSE(tools[t](&src, d.get())) << t;
            EXPECT_EQ(Snapshot(*d), before) << t;
        }

    // Half floats are not arithmetic samples; null images; missing buffers.
    VYRMemoryImage half(5, 4, VYRPixelType(3, PixelSize_16F, PixelFormat_RGB));
    VYRImage bare(5, 4, type);
    VYRMemoryImage dst(5, 4, type);
    FillRandom(dst, 3);
    const auto before = Snapshot(dst);
    for (const Tool& tool : tools) {
        EXPECT_FALSE(tool(&half, &half));
        EXPECT_FALSE(tool(nullptr, &dst));
        EXPECT_FALSE(tool(&src, nullptr));
        EXPECT_FALSE(tool(&bare, &dst));
    }
    // Arguments: null gains, matrix, table; n, shift and bounds out of bounds.
    EXPECT_FALSE(ScaleImage(nullptr, &src, &dst, nullptr, 0));
    EXPECT_FALSE(ScaleImage(nullptr, &src, &dst, gains, 32));
    EXPECT_FALSE(ApplyMatrixImage(nullptr, &src, &dst, nullptr, 0));
    EXPECT_FALSE(ApplyMatrixImage(nullptr, &src, &dst, m, 63));
    EXPECT_FALSE(SaturateImage(nullptr, &src, &dst, 4, 3));
    EXPECT_FALSE(ApplyLUTImage(nullptr, &src, &dst, nullptr, 0, 3));
    EXPECT_FALSE(ApplyLUTImage(nullptr, &src, &dst, lut, 3, 0));
    EXPECT_EQ(Snapshot(dst), before);

    // 16-bit samples at an odd address are refused; a single row needs no stride.
    std::vector<uint16_t> words(64, 7);
    VYRImage odd(4, 1, VYRPixelType(1, PixelSize_16U, PixelFormat_BGR));
    odd.SetChannelBufferAddress(reinterpret_cast<uint8_t*>(words.data()) + 1, 0);
    EXPECT_FALSE(SaturateImage(nullptr, &odd, &odd, 0, 3));
    VYRImage row(4, 1, VYRPixelType(1, PixelSize_16U, PixelFormat_BGR));
    row.SetChannelBufferAddress(words.data(), 0);
    EXPECT_TRUE(SaturateImage(nullptr, &row, &row, 0, 3));
    EXPECT_EQ(words[11], 3);  // the last sample of the row
    EXPECT_EQ(words[12], 7);  // and nothing after it

    // An empty image is nothing to do.
    VYRImage empty(0, 0, type);
    EXPECT_TRUE(SaturateImage(nullptr, &empty, &empty, 0, 1));
}

// The 16-bit tone curve's spread table comes from the host allocator: its exhaustion
// is false with the destination untouched, and nothing stays allocated.
TEST(ImageToolsPixels, LutAllocationFailure) {
    CountingAllocator allocator;
    {
        // Large enough for the spread table.
        VYRMemoryImage src(200, 120, VYRPixelType(3, PixelSize_16U, PixelFormat_RGB));
        VYRMemoryImage dst(200, 120, VYRPixelType(3, PixelSize_16U, PixelFormat_RGB));
        FillRandom(src, 4);
        FillRandom(dst, 5);
        const auto before = Snapshot(dst);
        const int16_t lut[2] = {1, 2};
        allocator.FailAllocationAfter(0);
        EXPECT_FALSE(ApplyLUTImage(nullptr, &src, &dst, lut, 0, 1));
        EXPECT_EQ(Snapshot(dst), before);
        EXPECT_TRUE(ApplyLUTImage(nullptr, &src, &dst, lut, 0, 1));
    }
    EXPECT_EQ(allocator.Outstanding(), 0);
}

}  // namespace
