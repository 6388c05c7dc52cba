// Interleaving of planes into R,G,B scratch pixels, at every width around
// the vector block sizes, against sample-by-sample expectations, and the
// portable loops against the vector ones.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/ForcedLevel.h"
#include "support/Random.h"
#include "transform/RowInterleave.h"

using namespace vyr_internal;

using vyr_test::TestRandom;
using vyr_test::Widen15;

namespace {

// Checks the row routines in two ways. The direct tests compare each output sample with one worked
// out from the input, and the parameterized test runs every entry of kRowCases at both levels
// through AtLevel and compares whole buffers. The second way shows only that the levels agree, so
// the right values rest on the direct tests. Widths start at 0 and rise one by one, which covers
// rows shorter than a vector block and each length of remainder, and 0xEE bytes behind the outputs
// reveal writes past the end.
TEST(RowInterleave, EightBitBothWays) {
    TestRandom random(1);
    for (int width = 0; width <= 50; ++width) {
        std::vector<uint8_t> r(width), g(width), b(width), rgb(3 * width + 1, 0xEE);
        for (int p = 0; p < width; ++p) r[p] = random.Byte(), g[p] = random.Byte(), b[p] = random.Byte();
        InterleaveRgb8(r.data(), g.data(), b.data(), rgb.data(), width);
        for (int p = 0; p < width; ++p) {
            ASSERT_EQ(rgb[3 * p], r[p]) << width;
            ASSERT_EQ(rgb[3 * p + 1], g[p]) << width;
            ASSERT_EQ(rgb[3 * p + 2], b[p]) << width;
        }
        EXPECT_EQ(rgb[3 * width], 0xEE);
        std::vector<uint8_t> r2(width + 1, 0xEE), g2(width + 1, 0xEE), b2(width + 1, 0xEE);
        // The input was just checked against the planes, so a mismatch below points at the
        // deinterleaving. The outputs are one byte longer than the row to hold a guard.
        DeinterleaveRgb8(rgb.data(), r2.data(), g2.data(), b2.data(), width);
        EXPECT_TRUE(std::equal(r.begin(), r.end(), r2.begin()));
        EXPECT_TRUE(std::equal(g.begin(), g.end(), g2.begin()));
        EXPECT_TRUE(std::equal(b.begin(), b.end(), b2.begin()));
        EXPECT_EQ(r2[width], 0xEE);
        EXPECT_EQ(b2[width], 0xEE);
    }
}

TEST(RowInterleave, SixteenBitBothWaysAtOddAddresses) {
    TestRandom random(2);
    for (bool fifteen : {false, true})
        for (int width = 0; width <= 30; ++width) {
            // one byte off: attached caller memory need not be aligned
            std::vector<unsigned char> planes(3 * 2 * width + 1), rgb(6 * width + 3, 0xEE);
            random.Fill(planes.data(), planes.size());
            // The three planes lie back to back from offset 1, each 2 * width bytes long, so at
            // width 10 they start at bytes 1, 21 and 41.
            const unsigned char* r = planes.data() + 1;
            const unsigned char* g = r + 2 * width;
            const unsigned char* b = g + 2 * width;
            InterleaveRgb16(r, g, b, rgb.data() + 1, width, fifteen);
            // Words are read with memcpy because these addresses are odd, where dereferencing a
            // uint16_t pointer would be undefined.
            auto word = [](const unsigned char* p) { uint16_t w; std::memcpy(&w, p, 2); return w; };
            for (int p = 0; p < width; ++p)
                for (int c = 0; c < 3; ++c) {
                    const uint16_t v = word((c == 0 ? r : c == 1 ? g : b) + 2 * p);
                    ASSERT_EQ(word(rgb.data() + 1 + 6 * p + 2 * c), fifteen ? Widen15(v) : v) << width;
                }
            // The pixels fill bytes 1 to 6 * width, which makes this the first byte behind them.
            EXPECT_EQ(rgb[6 * width + 1], 0xEE);
            std::vector<unsigned char> out(3 * 2 * width + 2, 0xEE);
            DeinterleaveRgb16(rgb.data() + 1, out.data() + 1, out.data() + 1 + 2 * width,
                              out.data() + 1 + 4 * width, width, fifteen);
            for (int p = 0; p < width; ++p)
                for (int c = 0; c < 3; ++c) {
                    // The expected value comes from the interleaved word, not from the original
                    // plane, so the check does not need widening to be reversible.
                    const uint16_t w = word(rgb.data() + 1 + 6 * p + 2 * c);
                    ASSERT_EQ(word(out.data() + 1 + 2 * (c * width + p)), fifteen ? uint16_t(w >> 1) : w);
                }
            EXPECT_EQ(out[6 * width + 1], 0xEE);
        }
}

TEST(RowInterleave, MergeBgrxTakesTheExtraByte) {
    for (int width = 0; width <= 9; ++width) {
        std::vector<uint8_t> colour(4 * width), extra(4 * width), out(4 * width + 1, 0xEE);
        // The two value ranges stay apart, 0 to 35 and 200 to 235 at the greatest width, so a byte
        // taken from the wrong input shows.
        for (int i = 0; i < 4 * width; ++i) colour[i] = uint8_t(i), extra[i] = uint8_t(200 + i);
        MergeBgrx8(colour.data(), extra.data(), out.data(), width);
        for (int p = 0; p < width; ++p) {
            for (int c = 0; c < 3; ++c) ASSERT_EQ(out[4 * p + c], colour[4 * p + c]);
            ASSERT_EQ(out[4 * p + 3], extra[4 * p + 3]);
        }
        EXPECT_EQ(out[4 * width], 0xEE);
        // in place: the extra bytes of the output itself
        std::vector<uint8_t> self = extra;
        // Extra input and output are one buffer here, so each fourth byte has to survive the write
        // of its own pixel.
        MergeBgrx8(colour.data(), self.data(), self.data(), width);
        for (int p = 0; p < width; ++p) ASSERT_EQ(self[4 * p + 3], extra[4 * p + 3]);
    }
}

}  // namespace

// ---- Both vector levels ------------------------------------------------------

namespace {

// One routine over `width` pixels of random input at an odd offset: the
// bytes of its output buffer (with a guard byte past the end).
struct RowCase {
    const char* name;
    // These sizes set the buffer lengths in the test. merge_bgrx8 reads 8 bytes per pixel because
    // its two 4-byte inputs share one buffer.
    std::size_t inBytesPerPixel, outBytesPerPixel;
    void (*run)(const unsigned char* in, unsigned char* out, int width);
};
// GoogleTest finds this overload by argument type and prints the name in place of the struct's raw
// bytes.
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

// Each lambda cuts the single input or output buffer into the planes its routine expects, one
// after the other. At width 10 the 8-bit planes start at 0, 10 and 20, and the 16-bit ones at 0,
// 20 and 40. For widen15 and narrow15 the width counts samples.
const RowCase kRowCases[] = {
    {"interleave8", 3, 3,
     [](const unsigned char* in, unsigned char* out, int w) { InterleaveRgb8(in, in + w, in + 2 * w, out, w); }},
    {"deinterleave8", 3, 3,
     [](const unsigned char* in, unsigned char* out, int w) { DeinterleaveRgb8(in, out, out + w, out + 2 * w, w); }},
    {"interleave16", 6, 6,
     [](const unsigned char* in, unsigned char* out, int w) {
         InterleaveRgb16(in, in + 2 * w, in + 4 * w, out, w, false);
     }},
    {"interleave15", 6, 6,
     [](const unsigned char* in, unsigned char* out, int w) {
         InterleaveRgb16(in, in + 2 * w, in + 4 * w, out, w, true);
     }},
    {"deinterleave16", 6, 6,
     [](const unsigned char* in, unsigned char* out, int w) {
         DeinterleaveRgb16(in, out, out + 2 * w, out + 4 * w, w, false);
     }},
    {"deinterleave15", 6, 6,
     [](const unsigned char* in, unsigned char* out, int w) {
         DeinterleaveRgb16(in, out, out + 2 * w, out + 4 * w, w, true);
     }},
    {"widen15", 2, 2, [](const unsigned char* in, unsigned char* out, int w) { Widen15Run(in, out, std::size_t(w)); }},
    {"narrow15", 2, 2, [](const unsigned char* in, unsigned char* out, int w) { Narrow15Run(in, out, std::size_t(w)); }},
    {"merge_bgrx8", 8, 4,
     [](const unsigned char* in, unsigned char* out, int w) { MergeBgrx8(in, in + 4 * w, out, w); }},
};

class RowInterleaveLevels : public testing::TestWithParam<RowCase> {};

TEST_P(RowInterleaveLevels, PortableAndVectorGiveTheSameBytes) {
    const RowCase& c = GetParam();
    std::mt19937 rng(3);
    for (int width = 0; width <= 70; ++width) {
        std::vector<unsigned char> in(c.inBytesPerPixel * std::size_t(width) + 1);
        for (auto& byte : in) byte = uint8_t(rng());
        // Every run gets a fresh buffer filled with 0xEE, so a byte that one level writes and the
        // other leaves alone makes the results differ, including the byte before the output.
        auto run = [&] {
            std::vector<unsigned char> out(c.outBytesPerPixel * std::size_t(width) + 2, 0xEE);
            c.run(in.data() + 1, out.data() + 1, width);
            return out;
        };
        const std::vector<unsigned char> portable = vyr_test::AtLevel(true, run);
        const std::vector<unsigned char> vector = vyr_test::AtLevel(false, run);
        ASSERT_EQ(portable, vector) << c.name << " width " << width;
        // The buffers are equal by now, so one look at the guard covers both levels.
        ASSERT_EQ(portable.back(), 0xEE) << c.name << " width " << width;
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique,
// which binds the names in kRowCases.
INSTANTIATE_TEST_SUITE_P(Routines, RowInterleaveLevels, testing::ValuesIn(kRowCases),
                         [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

}  // namespace
