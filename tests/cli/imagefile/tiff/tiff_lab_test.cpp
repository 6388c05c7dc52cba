// CIELab TIFFs (photometric 8: a* and b* signed) and ICCLab TIFFs
// (photometric 9: ICC's v2 encoding), 8 and 16 bits, converted into sRGB
// as Little CMS evaluates Lab D50 into the written profile exactly (every
// stage in double precision, no grid). The 8-bit CIELab file is Pillow's;
// the others are written here with libtiff, in each kind's encoding.
#include <gtest/gtest.h>

#include <lcms2.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/imagefile/ImageBands.h"
#include "support/CommandOutput.h"
#include "support/TestSupport.h"
#include "support/ToolRuns.h"

using namespace vyr_test;

namespace {

// L*, a*, b* of the test colours: in and out of sRGB's gamut.
std::vector<cmsCIELab> Colours() {
    std::vector<cmsCIELab> lab;
    for (double l : {3.0, 30.0, 50.0, 75.0, 97.0})
        for (double a : {-70.0, -20.0, 0.0, 25.0, 70.0})
            for (double b : {-70.0, -15.0, 0.0, 30.0, 90.0}) lab.push_back({l, a, b});
    return lab;
}

struct LabKind {
    const char* name;
    uint16_t photometric, bits;
};
void PrintTo(const LabKind& k, std::ostream* os) { *os << k.name; }

// The file's samples of `c` in the kind's encoding, and the Lab they stand
// for (after that encoding's rounding).
void Encode(const LabKind& k, const cmsCIELab& c, int32_t samples[3], cmsCIELab& stored) {
    const bool cie = k.photometric == PHOTOMETRIC_CIELAB;
    if (k.bits == 8) {
        samples[0] = int32_t(std::lround(c.L * 255 / 100));
        samples[1] = int32_t(std::lround(c.a)) + (cie ? 0 : 128);
        samples[2] = int32_t(std::lround(c.b)) + (cie ? 0 : 128);
        stored = {samples[0] * 100.0 / 255, samples[1] - (cie ? 0.0 : 128), samples[2] - (cie ? 0.0 : 128)};
        return;
    }
    const double top = cie ? 65535 : 65280;
    samples[0] = int32_t(std::lround(c.L * top / 100));
    samples[1] = int32_t(std::lround(c.a * 256)) + (cie ? 0 : 32768);
    samples[2] = int32_t(std::lround(c.b * 256)) + (cie ? 0 : 32768);
    const double offset = cie ? 0 : 128;
    stored = {samples[0] * 100.0 / top, samples[1] / 256.0 - offset, samples[2] / 256.0 - offset};
}

// One row of the colours in the kind's encoding, written by libtiff.
std::string WriteLabTiff(const LabKind& k, std::vector<cmsCIELab>& stored) {
    const std::vector<cmsCIELab> colours = Colours();
    const std::string path = TempDir() + "/lab-" + k.name + ".tif";
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_TRUE(tif);
    if (!tif) return path;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(colours.size()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, k.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, k.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    std::vector<uint8_t> row8;
    std::vector<uint16_t> row16;
    stored.clear();
    for (const cmsCIELab& c : colours) {
        int32_t s[3];
        cmsCIELab back;
        Encode(k, c, s, back);
        stored.push_back(back);
        for (int32_t v : s) {
            row8.push_back(uint8_t(v & 0xFF));
            row16.push_back(uint16_t(v & 0xFFFF));
        }
    }
    EXPECT_EQ(TIFFWriteScanline(tif, k.bits == 8 ? static_cast<void*>(row8.data()) : row16.data(), 0, 0), 1);
    TIFFClose(tif);
    return path;
}

// Pillow's 8-bit CIELab TIFF of the colours.
std::string PillowLabTiff(std::vector<cmsCIELab>& stored) {
    std::string data;
    stored.clear();
    for (const cmsCIELab& c : Colours()) {
        // Pillow's LAB mode holds a* and b* offset by 128; its TIFF, signed.
        const long l = std::lround(c.L * 255 / 100), a = std::lround(c.a) + 128, b = std::lround(c.b) + 128;
        data += "(" + std::to_string(l) + "," + std::to_string(a) + "," + std::to_string(b) + "),";
        stored.push_back({l * 100.0 / 255, a - 128.0, b - 128.0});
    }
    const std::string path = TempDir() + "/lab-pillow.tif";
    std::string output;
    EXPECT_EQ(RunPython("import sys\nfrom PIL import Image\n"
                        "data = [" + data + "]\n"
                        "im = Image.new('LAB', (len(data), 1))\n"
                        "im.putdata(data)\n"
                        "im.save(sys.argv[1])\n",
                        path, &output),
              0)
        << output;
    return path;
}

// Converts `path` into an sRGB TIFF of the same depth and checks every
// pixel against Little CMS's double-precision evaluation of `stored` into
// the profile the output embeds.
void ExpectExactConversion(const std::string& path, const std::vector<cmsCIELab>& stored, int bits) {
    const std::string out = path + "-srgb.tif";
    std::string output;
    ASSERT_EQ(RunCli("convert " + path + " " + out + " --to srgb", &output), 0) << output;
    EXPECT_NE(output.find("source: CIELab samples"), std::string::npos) << output;
    vyr_imagefile::ImageFileInfo info;
    std::string error;
    auto reader = vyr_imagefile::OpenBandReader(out, vyr_imagefile::kMaxImagePixels, info, error);
    ASSERT_TRUE(reader) << error;
    ASSERT_EQ(reader->Width(), int(stored.size()));
    ASSERT_EQ(reader->Channels(), 3);
    ASSERT_EQ(reader->Bits(), bits);
    std::vector<unsigned char> rows(reader->RowBytes());
    ASSERT_TRUE(reader->ReadRows(rows.data(), 1, error)) << error;
    ASSERT_FALSE(info.iccProfile.empty());
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsOpenProfileFromMem(info.iccProfile.data(), cmsUInt32Number(info.iccProfile.size()));
    cmsHTRANSFORM exact = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    ASSERT_TRUE(exact);
    const double top = bits == 16 ? 65535 : 255;
    // Within one code at 8 bits; at 16 bits within the rounding of the
    // 16-bit stages (a few codes of 65535, well under a tenth of an 8-bit code).
    const double tolerance = bits == 16 ? 16 : 1;
    double worst = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        double rgb[3];
        cmsDoTransform(exact, &stored[i], rgb, 1);
        for (int c = 0; c < 3; ++c) {
            const double want = std::round(std::min(1.0, std::max(0.0, rgb[c])) * top);
            const double got = bits == 16 ? reinterpret_cast<const uint16_t*>(rows.data())[i * 3 + std::size_t(c)]
                                          : rows[i * 3 + std::size_t(c)];
            worst = std::max(worst, std::fabs(got - want));
            EXPECT_LE(std::fabs(got - want), tolerance)
                << "L " << stored[i].L << " a " << stored[i].a << " b " << stored[i].b << " channel " << c;
        }
    }
    cmsDeleteTransform(exact);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    ::testing::Test::RecordProperty("worstDifference", std::to_string(worst));
}

const LabKind kKinds[] = {
    {"CieLab8", PHOTOMETRIC_CIELAB, 8},
    {"CieLab16", PHOTOMETRIC_CIELAB, 16},
    {"IccLab8", PHOTOMETRIC_ICCLAB, 8},
    {"IccLab16", PHOTOMETRIC_ICCLAB, 16},
};

class TiffLab : public ::testing::TestWithParam<LabKind> {};

TEST_P(TiffLab, ConvertedAsLittleCmsEvaluatesLabExactly) {
    std::vector<cmsCIELab> stored;
    const std::string path = WriteLabTiff(GetParam(), stored);
    ExpectExactConversion(path, stored, GetParam().bits);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TiffLab, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<LabKind>& info) { return std::string(info.param.name); });

TEST(TiffLabFromPillow, ConvertedAsLittleCmsEvaluatesLabExactly) {
    std::vector<cmsCIELab> stored;
    const std::string path = PillowLabTiff(stored);
    ExpectExactConversion(path, stored, 8);
}

// The commands that measure pixels as RGB refuse CIELab by name; --assign
// does not apply to it.
TEST(TiffLabFromPillow, MeasuringCommandsAndAssignRefuseIt) {
    std::vector<cmsCIELab> stored;
    const std::string path = PillowLabTiff(stored);
    std::string output;
    EXPECT_EQ(RunCli("compare " + path + " " + path, &output), 1) << output;
    EXPECT_NE(output.find("a CIELab image: convert it"), std::string::npos) << output;
    EXPECT_EQ(RunCli("convert " + path + " " + path + "-assigned.png --assign srgb", &output), 1) << output;
    EXPECT_NE(output.find("--assign: the pixels are CIELab"), std::string::npos) << output;
    EXPECT_EQ(RunCli("convert " + path + " " + path + "-gw.png --gamut-warning " + path + "-w.png", &output), 1)
        << output;
    EXPECT_NE(output.find("a CIELab image is converted without"), std::string::npos) << output;
}

}  // namespace
