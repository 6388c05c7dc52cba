// The identity 3D LUT: node layout and values, refusals and their traces.
// A recording transform shows the cube as it reaches Transform.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "support/TestSupport.h"
#include "transform/Convert16ToHalf.h"
#include "transform/RecordingTransform.h"

using namespace vyr_internal;

using namespace vyr_test;

namespace {

// Function name that the refusal tests expect in a trace; it is compared as text, so it must match
// the traced name exactly.
constexpr const char* kFunction = "VYRColorManagementTransform::Fill3DLut";

// Copies two bytes in the machine's own byte order, so an odd offset is fine. There is no bounds
// check: offset + 1 must lie inside the vector.
uint16_t Word(const std::vector<unsigned char>& b, std::size_t offset) {
    uint16_t w;
    std::memcpy(&w, &b[offset], 2);
    return w;
}

TEST(Fill3DLut, XrgbBytesGridTwo) {
    RecordingTransform t;
    // Two slices of 16 bytes, each with two rows of two 4-byte nodes. The 0xAB fill makes any byte
    // that Fill3DLut leaves alone recognisable.
    std::vector<unsigned char> buffer(2 * 16, 0xAB);
    ASSERT_TRUE(t.Fill3DLut(2, PixelFormat_XRGB, PixelSize_8U, 8, 16, buffer.data()));
    // Slowest index i steps by the slice pitch, j by the row pitch, k by one node: node (1,0,1)
    // starts at byte 16 + 4 = 20.
    auto node = [&](int i, int j, int k) { return &buffer[i * 16 + j * 8 + k * 4]; };
    // With XRGB the slowest axis lands at position 0, the middle at 1 and the fastest at 2, so
    // stepping k alone sets only the third byte.
    const unsigned char n001[] = {0x00, 0x00, 0xFF}, n010[] = {0x00, 0xFF, 0x00},
                        n100[] = {0xFF, 0x00, 0x00}, n111[] = {0xFF, 0xFF, 0xFF},
                        n000[] = {0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(node(0, 0, 1), n001, 3), 0);
    EXPECT_EQ(std::memcmp(node(0, 1, 0), n010, 3), 0);
    EXPECT_EQ(std::memcmp(node(1, 0, 0), n100, 3), 0);
    EXPECT_EQ(std::memcmp(node(1, 1, 1), n111, 3), 0);
    EXPECT_EQ(std::memcmp(node(0, 0, 0), n000, 3), 0);
    // Byte 3 of a node is the unused sample and must keep its fill.
    for (int n = 0; n < 8; ++n) EXPECT_EQ(buffer[n * 4 + 3], 0xAB) << "node " << n;

    // One image of one plane around the buffer, converted in place.
    EXPECT_EQ(t.transformCalls, 1);
    EXPECT_TRUE(t.sameImage);
    EXPECT_EQ(t.lastContext, nullptr);
    // Each slice becomes one image row: 2 * 2 nodes wide, one row per slice, with the slice pitch
    // as stride.
    EXPECT_EQ(t.width, 4);
    EXPECT_EQ(t.height, 2);
    EXPECT_EQ(t.planes, 1);
    EXPECT_EQ(t.size, PixelSize_8U);
    EXPECT_EQ(t.format, PixelFormat_XRGB);
    EXPECT_EQ(t.plane0, buffer.data());
    EXPECT_EQ(t.rowBytes, 16);
}

TEST(Fill3DLut, Bgr16UGridTwo) {
    RecordingTransform t;
    // Nodes take 6 bytes here, so node (0,0,1) starts at byte 6 and node (1,0,0) at byte 24. BGR
    // puts the fastest axis first and the slowest last.
    std::vector<unsigned char> buffer(2 * 24, 0xCD);
    ASSERT_TRUE(t.Fill3DLut(2, PixelFormat_BGR, PixelSize_16U, 12, 24, buffer.data()));
    // node (0,0,1): 0xFFFF, 0, 0; node (1,0,0): 0, 0, 0xFFFF.
    EXPECT_EQ(Word(buffer, 6), 0xFFFF);
    EXPECT_EQ(Word(buffer, 8), 0);
    EXPECT_EQ(Word(buffer, 10), 0);
    EXPECT_EQ(Word(buffer, 24), 0);
    EXPECT_EQ(Word(buffer, 26), 0);
    EXPECT_EQ(Word(buffer, 28), 0xFFFF);
}

TEST(Fill3DLut, XbgrLeavesThePositionZeroSampleAlone) {
    RecordingTransform t;
    std::vector<unsigned char> buffer(2 * 2 * 2 * 4, 0x5A);
    ASSERT_TRUE(t.Fill3DLut(2, PixelFormat_XBGR, PixelSize_8U, 8, 16, buffer.data()));
    // node (1,0,1): slowest at position 3, middle at 2, fastest at 1.
    const unsigned char* n = &buffer[16 + 4];
    EXPECT_EQ(n[0], 0x5A);
    EXPECT_EQ(n[1], 0xFF);
    EXPECT_EQ(n[2], 0x00);
    EXPECT_EQ(n[3], 0xFF);
}

// One sample size and grid with the sample expected at each node index. The test reads values[x]
// for each x below grid, so the list needs at least grid entries; 8-bit samples are widened to
// uint16_t.
struct AxisCase {
    VYRPixelSize size;
    unsigned grid;
    std::vector<uint16_t> values;
};

class Fill3DLutAxis : public ::testing::TestWithParam<AxisCase> {};

TEST_P(Fill3DLutAxis, AxisValues) {
    const AxisCase& c = GetParam();
    RecordingTransform t;
    const unsigned sample = VYRSampleByteSize(c.size), pixel = 3 * sample;
    // Pitches are tight, with no padding: for 8U and 17 nodes a row is 51 bytes and a slice 867.
    const unsigned rowPitch = c.grid * pixel, slicePitch = c.grid * rowPitch;
    std::vector<unsigned char> buffer(std::size_t(c.grid) * slicePitch);
    ASSERT_TRUE(t.Fill3DLut(c.grid, PixelFormat_RGB, c.size, rowPitch, slicePitch, buffer.data()));
    auto sampleAt = [&](std::size_t offset) {
        return sample == 1 ? uint16_t(buffer[offset]) : Word(buffer, offset);
    };
    // Moves along one axis at a time while the other two stay at node 0.
    for (unsigned x = 0; x < c.grid; ++x) {
        // PixelFormat_RGB: slowest axis at position 0, middle 1, fastest 2.
        EXPECT_EQ(sampleAt(x * pixel + 2 * sample), c.values[x]) << "fastest " << x;
        EXPECT_EQ(sampleAt(x * rowPitch + 1 * sample), c.values[x]) << "middle " << x;
        EXPECT_EQ(sampleAt(x * slicePitch), c.values[x]) << "slowest " << x;
        // The slowest sample must stay at its first value while only the fastest axis moves. For
        // 16F that value is 0x0100, not zero.
        EXPECT_EQ(sampleAt(x * pixel), c.values[0]);
    }
}

// Integer values are truncated, not rounded: node 1 of 17 in 8U is 255 / 16 = 15.94, giving 15.
// The 16F values match the 16U ones put through Convert16ToHalf: 4095 becomes 4096 / 65536 = 1/16,
// which is 0x2C00.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Fill3DLutAxis,
    ::testing::Values(
        AxisCase{PixelSize_8U, 17, {0, 15, 31, 47, 63, 79, 95, 111, 127, 143, 159, 175, 191, 207, 223, 239, 255}},
        AxisCase{PixelSize_16S, 17, {0, 2047, 4095, 6143, 8191, 10239, 12287, 14335, 16383, 18431, 20479,
                                     22527, 24575, 26623, 28671, 30719, 32767}},
        AxisCase{PixelSize_16U, 17, {0, 4095, 8191, 12287, 16383, 20479, 24575, 28671, 32767, 36863, 40959,
                                     45055, 49151, 53247, 57343, 61439, 65535}},
        AxisCase{PixelSize_16F, 17, {0x0100, 0x2C00, 0x3000, 0x3200, 0x3400, 0x3500, 0x3600, 0x3700, 0x3800,
                                     0x3880, 0x3900, 0x3980, 0x3A00, 0x3A80, 0x3B00, 0x3B80, 0x3C00}},
        AxisCase{PixelSize_16F, 3, {0x0100, 0x3800, 0x3C00}}));

// Positive half-precision values in bit order are in value order.
double HalfValue(uint16_t h) {
    // Exponent 0 means a subnormal with no implicit leading bit; otherwise 1024 supplies that bit.
    // For example, 0x3800 has exponent 14 and significand 0, giving 1024 * 2^-11 = 0.5. The sign
    // bit is ignored.
    const int exponent = (h >> 10) & 0x1F, significand = h & 0x3FF;
    return exponent == 0 ? std::ldexp(significand, -24) : std::ldexp(1024 + significand, exponent - 25);
}

TEST(Convert16ToHalf, GivenValues) {
    // Input v stands for (v + 1) / 65536, so 0 gives 2^-16 and 65535 gives exactly 1.0. 65534
    // falls between two halves and takes the lower, 0x3BFF.
    const std::pair<uint16_t, uint16_t> cases[] = {
        {0, 0x0100}, {1, 0x0200}, {2, 0x0300}, {3, 0x0400}, {4, 0x0500},
        {32767, 0x3800}, {65534, 0x3BFF}, {65535, 0x3C00}};
    for (auto [v, h] : cases) EXPECT_EQ(Convert16ToHalf(v), h) << v;
}

TEST(Convert16ToHalf, EveryInputTruncatesTowardsZero) {
    // The counter is wider than 16 bits because a uint16_t would wrap after 65535 and the loop
    // would never end.
    for (uint32_t v = 0; v <= 65535; ++v) {
        const double exact = (v + 1) / 65536.0;
        const uint16_t h = Convert16ToHalf(uint16_t(v));
        ASSERT_LE(HalfValue(h), exact) << v;
        ASSERT_GT(HalfValue(uint16_t(h + 1)), exact) << v;  // the largest half not above it
    }
}

TEST(Fill3DLut, RefusedPixelFormatIsTracedAndWritesNothing) {
    // The last size is itself refused when the format is good, yet the format trace is expected
    // here too: the format is checked before the size.
    for (VYRPixelSize size : {PixelSize_8U, PixelSize_16U, static_cast<VYRPixelSize>(0x14)}) {
        ExpectTraces traces;
        RecordingTransform t;
        std::vector<unsigned char> buffer(64, 0x77);
        EXPECT_FALSE(t.Fill3DLut(2, PixelFormat_Gray, size, 8, 32, buffer.data()));
        EXPECT_EQ(traces.Traces(), (std::vector<Trace>{{"unsupported pixel format", kFunction,
                                                         ".\\ColorManagementTransform(130)"}}));
        EXPECT_EQ(buffer, std::vector<unsigned char>(64, 0x77));
        EXPECT_EQ(t.transformCalls, 0);
    }
}

TEST(Fill3DLut, RefusedPixelSizeIsTraced) {
    ExpectTraces traces;
    RecordingTransform t;
    std::vector<unsigned char> buffer(64, 0x77);
    // RGB is an accepted format, so the size alone causes this refusal.
    EXPECT_FALSE(t.Fill3DLut(2, PixelFormat_RGB, static_cast<VYRPixelSize>(0x14), 6, 32, buffer.data()));
    EXPECT_EQ(traces.Traces(), (std::vector<Trace>{{"unsupported pixel size", kFunction,
                                                     ".\\ColorManagementTransform(163)"}}));
    EXPECT_EQ(buffer, std::vector<unsigned char>(64, 0x77));
    EXPECT_EQ(t.transformCalls, 0);
}

// A grid of 0 or 1 node per axis has no step between nodes (its grid value
// would divide by zero): refused, traced, nothing written.
TEST(Fill3DLut, GridSizeBelowTwoIsRefused) {
    for (unsigned grid : {0u, 1u}) {
        ExpectTraces traces;
        RecordingTransform t;
        std::vector<unsigned char> buffer(64, 0x77);
        // Pitches of 3 bytes hold a single RGB node, so for grid 1 it is the grid size, not the
        // pitch, that is refused.
        EXPECT_FALSE(t.Fill3DLut(grid, PixelFormat_RGB, PixelSize_8U, 3, 3, buffer.data()));
        // ASSERT stops the test here, since the next lines index the first trace.
        ASSERT_EQ(traces.Traces().size(), 1u);
        EXPECT_EQ(traces.Traces()[0].message, "unsupported grid size");
        EXPECT_EQ(traces.Traces()[0].function, kFunction);
        EXPECT_EQ(buffer, std::vector<unsigned char>(64, 0x77));
        EXPECT_EQ(t.transformCalls, 0);
    }
}

// Pitches that would put nodes or image rows past gridSize slices of
// slicePitch bytes, and a null buffer, are refused before anything is written.
TEST(Fill3DLut, BufferThatCannotHoldTheCubeIsRefused) {
    // In turn: a slice one byte short of 12, a second row that runs past its slice (8 + 6 = 14), a
    // row pitch below two nodes, and a slice pitch whose double wraps to 0 in 32 bits.
    struct Case { unsigned rowPitch, slicePitch; };
    // grid 2, RGB 8U: 3-byte nodes, image rows of 4 nodes = 12 bytes.
    for (Case c : {Case{6, 11}, Case{8, 12}, Case{3, 6}, Case{6, 0x80000000u}}) {
        ExpectTraces traces;
        RecordingTransform t;
        std::vector<unsigned char> buffer(64, 0x77);
        EXPECT_FALSE(t.Fill3DLut(2, PixelFormat_RGB, PixelSize_8U, c.rowPitch, c.slicePitch, buffer.data()))
            << c.rowPitch << " " << c.slicePitch;
        EXPECT_EQ(traces.Traces().size(), 1u);
        EXPECT_EQ(buffer, std::vector<unsigned char>(64, 0x77));
        EXPECT_EQ(t.transformCalls, 0);
    }
    ExpectTraces traces;
    RecordingTransform t;
    // These pitches fit the cube exactly, leaving the null pointer as the only reason to refuse.
    EXPECT_FALSE(t.Fill3DLut(2, PixelFormat_RGB, PixelSize_8U, 6, 12, nullptr));
    ASSERT_EQ(traces.Traces().size(), 1u);
    EXPECT_EQ(traces.Traces()[0].message, "null buffer");
}

TEST(Fill3DLut, FailingTransformGivesFalseAfterWritingTheCube) {
    RecordingTransform t;
    t.result = false;
    std::vector<unsigned char> buffer(2 * 12, 0);
    EXPECT_FALSE(t.Fill3DLut(2, PixelFormat_BGR, PixelSize_8U, 6, 12, buffer.data()));
    EXPECT_EQ(t.transformCalls, 1);
    // The cube is written before Transform runs, so a false result does not mean that the buffer
    // is unchanged.
    EXPECT_EQ(buffer[3], 0xFF);  // node (0,0,1): fastest axis at position 0
}

TEST(Fill3DLut, EmptyTransformLeavesTheIdentityCube) {
    // Create is not called on this instance, so its Transform has nothing to convert with and
    // Fill3DLut returns false. No trace is expected.
    std::unique_ptr<VYRColorManagementTransform> t(VYRColorManagementTransform::GetNewInstance(API_LCMS));
    std::vector<unsigned char> buffer(2 * 16, 0x11);
    EXPECT_FALSE(t->Fill3DLut(2, PixelFormat_XRGB, PixelSize_8U, 8, 16, buffer.data()));
    const unsigned char n111[] = {0xFF, 0xFF, 0xFF, 0x11};
    // Node (1,1,1) is the last four bytes, from 28; its unused fourth byte still holds the fill.
    EXPECT_EQ(std::memcmp(&buffer[16 + 8 + 4], n111, 4), 0);
}

}  // namespace
