// HdrConverter's two ways: tables and a matrix for matrix/TRC and HDR
// sources, Little CMS for the others (CMYK, table-based profiles), on real
// profiles from colord, Ghostscript and the library; the same codes either
// way where both can convert; and the content light level gathered over
// several calls (bands on several threads) as over one.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cli/pipeline/HdrConverter.h"
#include "cli/source/SourceProfiles.h"

namespace {

using vyr_cli::HdrConverter;

VYRColorManagementProfile Named(const std::string& name) {
    VYRColorManagementProfile profile(API_LCMS);
    std::string error;
    EXPECT_TRUE(vyr_cli::OpenNamedProfile(name, profile, error)) << name << ": " << error;
    return profile;
}

bool Make(HdrConverter& converter, const std::string& from, const std::string& to, int bits, int colours,
          bool alpha = false, bool bpc = false) {
    std::string note, error;
    const bool made = converter.Create(Named(from), Named(to), INTENT_PERCEPTUAL, bpc, bits, colours, alpha, 203.0,
                                       note, error);
    EXPECT_TRUE(made) << from << " -> " << to << ": " << error;
    return made;
}

// Every 8-bit code of each colour, and mixes of them: `colours` samples a pixel.
std::vector<unsigned char> Ramp(int colours, std::size_t pixels) {
    std::vector<unsigned char> in(pixels * std::size_t(colours));
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = (unsigned char)((i * 37 + i / 7) % 256);
    return in;
}

TEST(HdrConverter, TablesForMatrixTrcAndHdrSourcesLittleCmsForTheOthers) {
    const struct {
        const char* from;
        const char* to;
        int bits, colours;
        bool bpc, byTables;
    } cases[] = {
        {"srgb", "rec2100-pq", 8, 3, false, true},
        {"srgb", "rec2100-hlg", 16, 3, false, true},
        {"/usr/share/color/icc/colord/AdobeRGB1998.icc", "displayp3-pq", 16, 3, true, true},
        {"/usr/share/color/icc/colord/ProPhotoRGB.icc", "rec2100-pq", 8, 3, false, true},
        {"/usr/share/color/icc/ghostscript/default_gray.icc", "rec2100-pq", 8, 1, false, true},
        {"rec2100-hlg", "rec2100-pq", 16, 3, false, true},
        {"rec2100-pq", "displayp3-hlg", 16, 3, false, true},
        // Ghostscript's esRGB: curves that start steeply, and a matrix.
        {"/usr/share/color/icc/ghostscript/esrgb.icc", "rec2100-pq", 8, 3, false, true},
        // Tables of Lab (Argyll's); tables beside curves and a matrix,
        // which the intent takes (the check refutes the matrix); CMYK.
        {VYR_SOURCE_DIR "/tests/data/lcms/lut-lab-prophoto.icc", "rec2100-pq", 16, 3, false, false},
        {VYR_SOURCE_DIR "/tests/data/lcms/lut-xyzmatrix-clay.icc", "rec2100-hlg", 8, 3, false, false},
        {"/usr/share/color/icc/ghostscript/default_cmyk.icc", "rec2100-pq", 8, 4, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        HdrConverter converter;
        if (!Make(converter, c.from, c.to, c.bits, c.colours, false, c.bpc)) continue;
        EXPECT_EQ(converter.ConvertsByTables(), c.byTables);
    }
}

// A gray pixel is an RGB pixel of three equal samples: the gray source
// through its one curve and column, the RGB one through three, give the
// same light. Ghostscript's gray profile has sRGB's curve and white.
TEST(HdrConverter, GrayAndRgbSourcesOfTheSameLightGiveTheSameCodes) {
    HdrConverter rgb, gray;
    ASSERT_TRUE(Make(rgb, "srgb", "rec2100-pq", 8, 3));
    ASSERT_TRUE(Make(gray, "/usr/share/color/icc/ghostscript/default_gray.icc", "rec2100-pq", 8, 1));
    std::vector<unsigned char> grays(256), rgbs(256 * 3);
    for (int v = 0; v < 256; ++v) grays[std::size_t(v)] = rgbs[3 * std::size_t(v)] = rgbs[3 * std::size_t(v) + 1] =
        rgbs[3 * std::size_t(v) + 2] = (unsigned char)v;
    std::vector<uint16_t> fromGray(256 * 3), fromRgb(256 * 3);
    std::vector<double> scratch;
    gray.Convert(grays.data(), 256, fromGray.data(), scratch);
    rgb.Convert(rgbs.data(), 256, fromRgb.data(), scratch);
    // Black, and the SDR white at 203 cd/m^2 (PQ 58 %).
    EXPECT_EQ(fromRgb[0], 0);
    EXPECT_NEAR(fromRgb[3 * 255 + 1] / 65535.0, 0.5807, 0.0002);
    int worst = 0;
    for (std::size_t i = 0; i < fromRgb.size(); ++i) worst = std::max(worst, std::abs(fromRgb[i] - fromGray[i]));
    // Ghostscript's gray and the built-in sRGB each hold the curve their own way.
    EXPECT_LE(worst, 2) << "of 65535";
}

// An 8-bit HDR signal v is the 16-bit signal v * 257: code / 255 of the same encoding.
TEST(HdrConverter, AnEightBitHdrSourceIsTheSignalOfItsSixteenBitCodes) {
    for (const char* from : {"rec2100-pq", "rec2100-hlg"}) {
        SCOPED_TRACE(from);
        HdrConverter eight, sixteen;
        ASSERT_TRUE(Make(eight, from, "displayp3-hlg", 8, 3));
        ASSERT_TRUE(Make(sixteen, from, "displayp3-hlg", 16, 3));
        EXPECT_TRUE(eight.ConvertsByTables());
        const std::size_t pixels = 4096;
        const std::vector<unsigned char> in8 = Ramp(3, pixels);
        std::vector<uint16_t> in16(in8.begin(), in8.end());
        for (uint16_t& v : in16) v = uint16_t(v * 257);
        std::vector<uint16_t> a(pixels * 3), b(pixels * 3);
        std::vector<double> scratch;
        eight.Convert(in8.data(), pixels, a.data(), scratch);
        sixteen.Convert(reinterpret_cast<const unsigned char*>(in16.data()), pixels, b.data(), scratch);
        int worst = 0;
        for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
        EXPECT_LE(worst, 1);
        EXPECT_GT(*std::max_element(a.begin(), a.end()), 60000);
    }
}

TEST(HdrConverter, TheContentLightLevelOfBandsOnThreadsIsThatOfTheWhole) {
    const std::size_t pixels = 30000;
    std::vector<unsigned char> in = Ramp(4, pixels);  // RGBA
    in[4 * 5000] = in[4 * 5000 + 1] = in[4 * 5000 + 2] = 255;  // white
    for (const char* to : {"rec2100-pq", "rec2100-hlg"}) {
        SCOPED_TRACE(to);
        HdrConverter whole, banded;
        ASSERT_TRUE(Make(whole, "displayp3", to, 8, 3, true));
        ASSERT_TRUE(Make(banded, "displayp3", to, 8, 3, true));
        std::vector<uint16_t> a(pixels * 4), b(pixels * 4);
        std::vector<double> scratch;
        whole.Convert(in.data(), pixels, a.data(), scratch);
        std::vector<std::thread> threads;
        for (std::size_t band = 0; band < 3; ++band)
            threads.emplace_back([&, band] {
                std::vector<double> own;
                const std::size_t first = band * pixels / 3, last = (band + 1) * pixels / 3;
                banded.Convert(in.data() + first * 4, last - first, b.data() + first * 4, own);
            });
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(a, b);
        const vyr_imagefile::ContentLightLevel one = whole.TakeContentLightLevel(), three = banded.TakeContentLightLevel();
        EXPECT_EQ(one.maxCll, three.maxCll);
        EXPECT_EQ(one.maxFall, three.maxFall);
        // The SDR white is among the pixels; Display P3's saturated colours
        // in BT.2020 are no brighter in any channel. The average is below.
        EXPECT_NEAR(one.maxCll / 10000.0, 203.0, 1.0);
        EXPECT_GT(one.maxFall, 0u);
        EXPECT_LT(one.maxFall, one.maxCll);
        // The alpha is widened.
        EXPECT_EQ(a[3], in[3] * 257);
        // Taken, the level starts again.
        EXPECT_EQ(whole.TakeContentLightLevel().maxCll, 0u);
    }
}

}  // namespace
