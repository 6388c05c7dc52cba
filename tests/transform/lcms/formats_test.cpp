// Little CMS format numbers and the 15-bit sample widening.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstring>
#include <vector>

#include "transform/SampleCopy.h"
#include "transform/lcms/VYRColorManagementTransformLCMS.h"

using namespace vyr_internal;

namespace {

// Pins two conversions to literal numbers: a pixel type's plane count, sample size and format to
// the packed Little CMS format, and 15-bit samples to 16-bit and back. Each FormatCase row is
// turned into a VYRPixelType whose number must equal expected, where 0 means the type has no
// format. The run tests go through CopySamples, which puts a guard sample behind the output;
// single colours follow another rule for negative values and are tested apart.
struct FormatCase {
    int planes;
    VYRPixelSize size;
    VYRPixelFormat format;
    uint32_t expected;
};

TEST(LittleCmsFormat, Table) {
    const VYRPixelSize sixteen[] = {PixelSize_16U, PixelSize_16S, PixelSize_16F};
    // The numbers are sums of Little CMS fields: 0x44499 is RGB 0x40000, swap-first 0x4000,
    // reversed order 0x400, one extra channel 0x80, three channels 0x18 and one byte per sample.
    // In these rows a single plane is colour only as XRGB and gray otherwise.
    std::vector<FormatCase> cases = {
        {1, PixelSize_8U, PixelFormat_XRGB, 0x44499}, {1, PixelSize_8U, PixelFormat_RGB, 0x30009},
        {1, PixelSize_8U, PixelFormat_Gray, 0x30009}, {1, PixelSize_8U, PixelFormat_XBGR, 0x30009},
        {1, PixelSize_8U, PixelFormat_None, 0x30009}, {2, PixelSize_8U, PixelFormat_Gray, 0x31089},
        {3, PixelSize_8U, PixelFormat_RGB, 0x41019},  {3, PixelSize_8U, PixelFormat_XRGB, 0x41019},
        {4, PixelSize_8U, PixelFormat_XRGB, 0x41099}, {0, PixelSize_8U, PixelFormat_RGB, 0},
        {5, PixelSize_8U, PixelFormat_RGB, 0},        {3, PixelSize_None, PixelFormat_RGB, 0},
        {3, static_cast<VYRPixelSize>(0x14), PixelFormat_RGB, 0},
    };
    for (VYRPixelSize s : sixteen) {
        cases.push_back({1, s, PixelFormat_XRGB, 0x4449A});
        cases.push_back({1, s, PixelFormat_BGR, 0x3000A});
        cases.push_back({2, s, PixelFormat_Gray, 0x3108A});
        cases.push_back({3, s, PixelFormat_RGB, 0x4101A});
        cases.push_back({4, s, PixelFormat_RGB, 0x4109A});
    }
    for (const FormatCase& c : cases) {
        VYRPixelType type(c.planes, c.size, c.format);
        EXPECT_EQ(VYRColorManagementTransformLCMS::GetCMSFormat(&type), c.expected)
            << c.planes << " planes, size " << c.size << ", format " << c.format;
    }
    EXPECT_EQ(VYRColorManagementTransformLCMS::GetCMSFormat(nullptr), 0u);
    // The named Little CMS types among them.
    EXPECT_EQ(0x44499u, uint32_t(TYPE_BGRA_8));
    EXPECT_EQ(0x41019u, uint32_t(TYPE_RGB_8_PLANAR));
    EXPECT_EQ(0x4101Au, uint32_t(TYPE_RGB_16_PLANAR));
    EXPECT_EQ(0x3000Au, uint32_t(TYPE_GRAY_16));
}

std::vector<uint16_t> CopySamples(void* (*copy)(void*, const void*, std::size_t), std::vector<uint16_t> in) {
    std::vector<uint16_t> out(in.size() + 1, 0xABCD);
    EXPECT_EQ(copy(out.data(), in.data(), in.size() * 2), out.data());
    EXPECT_EQ(out.back(), 0xABCD);  // byte count / 2 samples, no more
    out.pop_back();
    return out;
}

// A sample v becomes 2v plus its bit 14, so 16384 gives 32768 + 1 and 32767 reaches 65535. Samples
// with the top bit set become 0.
TEST(LittleCmsSamples, Copy15To16) {
    EXPECT_EQ(CopySamples(VYRColorManagementTransformLCMS::Copy15To16,
                  {0, 1, 16383, 16384, 32767, 0x8000, 0xFFFF, 0xC000}),
              (std::vector<uint16_t>{0, 2, 32766, 32769, 65535, 0, 0, 0}));
}

TEST(LittleCmsSamples, Copy16To15) {
    EXPECT_EQ(CopySamples(VYRColorManagementTransformLCMS::Copy16To15, {0, 1, 2, 32769, 65535, 0x8000}),
              (std::vector<uint16_t>{0, 0, 1, 16384, 32767, 0x4000}));
}

TEST(LittleCmsSamples, OddByteCountLeavesTheLastByte) {
    unsigned char in[3] = {0xFF, 0x3F, 0x7F}, out[3] = {0, 0, 0x55};
    VYRColorManagementTransformLCMS::Copy15To16(out, in, 3);
    EXPECT_EQ(out[2], 0x55);
}

// Negative values are not cut to 0 as in Copy15To16: 0x8000 gives 0xFFFE here.
TEST(LittleCmsSamples, SingleColourWidening) {
    const std::pair<int16_t, uint16_t> cases[] = {
        {0, 0}, {16383, 32766}, {16384, 32769}, {32767, 65535},
        {int16_t(0x8000), 0xFFFE}, {int16_t(0xBFFF), 0xFFFE},   // bit 14 clear
        {int16_t(0xC000), 0xFFFF}, {-1, 0xFFFF}};               // bit 14 set
    for (auto [v, w] : cases) EXPECT_EQ(WidenColor15To16(v), w) << v;
}

}  // namespace
