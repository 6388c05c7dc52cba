// The image tools give the same bytes on the portable loops and on the
// vector ones: every tool and form of its arithmetic, every pixel type and
// sample size, widths around the vector lengths (the remainders), out of
// place and in place, on random samples.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/imagetools/ImageTools.h"
#include "support/ForcedLevel.h"
#include "support/ImageSamples.h"

using namespace vyr_test;

namespace {

using Tool = std::function<bool(const VYRImage* src, VYRImage* dst)>;

struct ToolCase {
    const char* name;
    Tool run;
    bool gray;  // takes gray images too
};
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

// Widths from one pixel to past several 32-byte vectors of 8-bit and 16-bit
// samples, with every kind of remainder; height 2 so that rows follow rows.
const int kWidths[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 100, 127, 129, 255, 257};

// Large enough that ApplyLUTImage spreads a 16-bit curve over every value.
const int kLargeWidth = 11 * 1024 + 5;

const int16_t* Curve() {
    static const std::vector<int16_t> curve = [] {
        std::vector<int16_t> c(65536);
        uint32_t state = 99;
        for (int16_t& e : c) {
            state = state * 1103515245u + 12345u;
            e = int16_t(state >> 16);
        }
        return c;
    }();
    return curve.data();
}

const int kColourMatrix[3][3] = {{19660, -1638, -1638}, {-819, 18022, -819}, {0, -3276, 19660}};
const int kFullRows[3][3] = {{32768, 1638, -1638}, {-1638, 32768, 1638}, {1638, -1638, 32768}};
const int kHugeEntries[3][3] = {{INT_MAX, INT_MIN, 7}, {1 << 30, 1 << 30, 1 << 30}, {-1, -1, -1}};
const int kWideRows[3][3] = {{1 << 22, -(1 << 22), 1 << 21}, {3, 5, 7}, {0, 0, 1}};
const int kBalance[3] = {9000, 8192, 12000};
const int kHugeGains[3] = {-5, 70000, 1 << 20};

// One case per tool and form of its arithmetic (the matrix's four kinds of
// sums, the scale's 32-bit and 64-bit products, the curve's direct lookup
// and its spread table).
const ToolCase kTools[] = {
    {"saturate", [](const VYRImage* s, VYRImage* d) { return SaturateImage(nullptr, s, d, 300, 40000); }, true},
    {"saturate_narrow", [](const VYRImage* s, VYRImage* d) { return SaturateImage(nullptr, s, d, 10, 200); }, true},
    {"scale_32bit", [](const VYRImage* s, VYRImage* d) { return ScaleImage(nullptr, s, d, kBalance, 13); }, false},
    {"scale_64bit", [](const VYRImage* s, VYRImage* d) { return ScaleImage(nullptr, s, d, kHugeGains, 16); }, false},
    {"matrix_narrow", [](const VYRImage* s, VYRImage* d) { return ApplyMatrixImage(nullptr, s, d, kColourMatrix, 14); },
     false},
    {"matrix_halved", [](const VYRImage* s, VYRImage* d) { return ApplyMatrixImage(nullptr, s, d, kFullRows, 15); },
     false},
    {"matrix_double", [](const VYRImage* s, VYRImage* d) { return ApplyMatrixImage(nullptr, s, d, kWideRows, 30); },
     false},
    {"matrix_double_huge",
     [](const VYRImage* s, VYRImage* d) { return ApplyMatrixImage(nullptr, s, d, kHugeEntries, 30); }, false},
    {"matrix_wide", [](const VYRImage* s, VYRImage* d) { return ApplyMatrixImage(nullptr, s, d, kHugeEntries, 62); },
     false},
    {"lut", [](const VYRImage* s, VYRImage* d) { return ApplyLUTImage(nullptr, s, d, Curve(), -32768, 32767); },
     true},
    {"lut_clamped", [](const VYRImage* s, VYRImage* d) { return ApplyLUTImage(nullptr, s, d, Curve(), 100, 1000); },
     true},
};

enum class Where { kOutOfPlace, kInPlace };

// The destination's bytes after `tool` on the given level, and its result.
struct Outcome {
    bool ok;
    std::vector<uint8_t> bytes;
};
Outcome RunAt(bool portable, const Tool& tool, const VYRPixelType& type, int width, int height, uint32_t seed,
              Where where) {
    return AtLevel(portable, [&] {
        VYRMemoryImage src(width, height, type), dst(width, height, type);
        FillRandom(src, seed);
        FillRandom(dst, seed + 1);
        VYRImage* target = where == Where::kInPlace ? static_cast<VYRImage*>(&src) : &dst;
        const bool ok = tool(&src, target);
        return Outcome{ok, Snapshot(*target)};
    });
}

class ImageToolsVectorLevels : public testing::TestWithParam<ToolCase> {};

TEST_P(ImageToolsVectorLevels, PortableAndVectorGiveTheSameBytes) {
    const ToolCase& c = GetParam();
    for (const VYRPixelType& type : AllPixelTypes()) {
        if (ColourCount(type) == 1 && !c.gray) continue;
        std::vector<int> widths(std::begin(kWidths), std::end(kWidths));
        widths.push_back(kLargeWidth);
        for (int width : widths)
            for (Where where : {Where::kOutOfPlace, Where::kInPlace}) {
                const uint32_t seed = uint32_t(width * 977 + type.GetNbChannels() * 31 + type.GetPixelFormat());
                const Outcome portable = RunAt(true, c.run, type, width, 2, seed, where);
                const Outcome vector = RunAt(false, c.run, type, width, 2, seed, where);
                const std::string what = std::string(c.name) + " " + Describe(type) + " width " +
                                         std::to_string(width) + (where == Where::kInPlace ? " in place" : "");
                ASSERT_TRUE(portable.ok) << what;
                ASSERT_TRUE(vector.ok) << what;
                ASSERT_EQ(portable.bytes, vector.bytes) << what;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, ImageToolsVectorLevels, testing::ValuesIn(kTools),
                         [](const testing::TestParamInfo<ToolCase>& info) { return std::string(info.param.name); });

// InterlacingImageToImage between every pair of layouts that pair up.
TEST(ImageToolsVectorLevels, InterlacingGivesTheSameBytes) {
    const std::vector<VYRPixelType> types = AllPixelTypes();
    for (const VYRPixelType& from : types)
        for (const VYRPixelType& to : types) {
            if (VYRSampleByteSize(from.GetPixelSize()) != VYRSampleByteSize(to.GetPixelSize()) ||
                ColourCount(from) != ColourCount(to))
                continue;
            for (int width : kWidths) {
                const uint32_t seed = uint32_t(width * 13 + from.GetNbChannels() + to.GetPixelFormat());
                auto run = [&] {
                    VYRMemoryImage src(width, 2, from), dst(width, 2, to);
                    FillRandom(src, seed);
                    FillRandom(dst, seed + 1);
                    const bool ok = InterlacingImageToImage(&src, &dst);
                    return Outcome{ok, Snapshot(dst)};
                };
                const Outcome portable = AtLevel(true, run), vector = AtLevel(false, run);
                const std::string what = Describe(from) + " -> " + Describe(to) + " width " + std::to_string(width);
                ASSERT_TRUE(portable.ok) << what;
                ASSERT_TRUE(vector.ok) << what;
                ASSERT_EQ(portable.bytes, vector.bytes) << what;
            }
        }
}

}  // namespace
