// CMYK conversions, black-point compensation, soft proofs with a gamut check,
// ink limiting and the adaptation state, on both engines, against tificc
// (Little CMS applied to files) with its exact evaluation (-c0): every
// 8-bit sample within 1 code. Ghostscript's CMYK profiles (libgs-common).
#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <fstream>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "host/image/VYRImage.h"
#include "profile/VYRColorManagementProfile.h"
#include "support/CommandOutput.h"
#include "support/TestHarness.h"
#include "support/TestSupport.h"
#include "support/TiffSamples.h"
#include "transform/VYRColorManagementTransform.h"

using namespace vyr_test;

namespace {

// Turns each table row into a tificc command line and into the matching VYRTransformOptions, runs
// both on one seeded random image and compares the results byte by byte. Space decides the sample
// count, the TIFF photometric tag and the pixel type, which have to agree with one another. Load
// and Store translate between TIFF sample order and the engines' pixel order, so comparisons are
// made in TIFF order. The reference file is written first; the engines then run in turn on the
// same input bytes.
enum class Space { Rgb, Cmyk, Gray };

int SamplesOf(Space s) { return s == Space::Cmyk ? 4 : s == Space::Rgb ? 3 : 1; }
int PhotometricOf(Space s) {
    return s == Space::Cmyk ? PHOTOMETRIC_SEPARATED : s == Space::Rgb ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
}
// The interleaved pixel type both engines take for a space: B,G,R,X for RGB.
VYRPixelType TypeOf(Space s) {
    const VYRPixelFormat f = s == Space::Cmyk ? PixelFormat_CMYK : s == Space::Rgb ? PixelFormat_XRGB : PixelFormat_Gray;
    return VYRPixelType(1, PixelSize_8U, f);
}

// TIFF order (R,G,B / C,M,Y,K / gray) to and from the image's pixels.
void Load(VYRImage& image, Space s, const std::vector<uint8_t>& tiff) {
    // n counts the samples of a TIFF pixel and step the bytes of an image pixel; they differ for
    // RGB, 3 against 4. Pixel 2 of a row is thus read 6 bytes in and written 8 bytes in.
    const int n = SamplesOf(s), step = image.GetChannelSampleByteSize();
    for (int y = 0; y < image.GetHeight(); ++y) {
        uint8_t* row = static_cast<uint8_t*>(image.GetChannelBufferAddress(0)) + y * image.GetRowByteSize();
        for (int x = 0; x < image.GetWidth(); ++x) {
            const uint8_t* in = &tiff[(std::size_t(y) * image.GetWidth() + x) * n];
            uint8_t* px = row + x * step;
            if (s == Space::Rgb) {
                // R,G,B of 10, 20, 30 is stored as 30, 20, 10, 255.
                px[0] = in[2], px[1] = in[1], px[2] = in[0], px[3] = 255;
            } else {
                for (int c = 0; c < n; ++c) px[c] = in[c];
            }
        }
    }
}
// The inverse of Load. The fourth byte of an RGB pixel is dropped, so whatever an engine leaves
// there does not count. Rows are appended without padding, which makes the result as long as the
// TIFF's bytes.
std::vector<uint8_t> Store(const VYRImage& image, Space s) {
    const int n = SamplesOf(s), step = image.GetChannelSampleByteSize();
    std::vector<uint8_t> out;
    for (int y = 0; y < image.GetHeight(); ++y) {
        const uint8_t* row =
            static_cast<const uint8_t*>(image.GetChannelBufferAddress(0)) + y * image.GetRowByteSize();
        for (int x = 0; x < image.GetWidth(); ++x) {
            const uint8_t* px = row + x * step;
            if (s == Space::Rgb) {
                out.push_back(px[2]), out.push_back(px[1]), out.push_back(px[0]);
            } else {
                for (int c = 0; c < n; ++c) out.push_back(px[c]);
            }
        }
    }
    return out;
}

// Rows fill these fields by position, so a new field belongs at the end or needs every row
// changed. An inkLimit of 0 means no limit and an adaptation of 1 is the default; tificc gets no
// switch for either. The name serves as test suffix and as part of the temporary file names, so it
// must be unique and plain.
struct Case {
    const char* name;
    const char* from;
    Space fromSpace;
    const char* to;
    Space toSpace;
    uint32_t intent;
    bool bpc;
    const char* proof;  // null: no soft proof
    uint32_t proofIntent;
    bool gamut;
    uint32_t inkLimit;
    double adaptation;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"RgbToCmykPerceptual", kColordSRGB, Space::Rgb, kGhostscriptSwop, Space::Cmyk, 0, false, nullptr, 1, false, 0, 1},
    {"RgbToCmykRelativeBpc", kColordAdobeRGB, Space::Rgb, kGhostscriptSwop, Space::Cmyk, 1, true, nullptr, 1, false, 0, 1},
    {"RgbToCmykInkLimit", kColordSRGB, Space::Rgb, kGhostscriptSwop, Space::Cmyk, 0, false, nullptr, 1, false, 240, 1},
    {"CmykToRgb", kGhostscriptSwop, Space::Cmyk, kColordSRGB, Space::Rgb, 0, false, nullptr, 1, false, 0, 1},
    {"CmykToRgbRelativeBpc", kGhostscriptPsCmyk, Space::Cmyk, kColordSRGB, Space::Rgb, 1, true, nullptr, 1, false, 0, 1},
    {"CmykToCmyk", kGhostscriptPsCmyk, Space::Cmyk, kGhostscriptSwop, Space::Cmyk, 1, false, nullptr, 1, false, 0, 1},
    {"GrayToCmyk", kGhostscriptGray, Space::Gray, kGhostscriptSwop, Space::Cmyk, 0, false, nullptr, 1, false, 0, 1},
    {"CmykToGray", kGhostscriptSwop, Space::Cmyk, kGhostscriptGray, Space::Gray, 1, false, nullptr, 1, false, 0, 1},
    {"AbsoluteNoAdaptation", kGhostscriptSwop, Space::Cmyk, kColordSRGB, Space::Rgb, 3, false, nullptr, 1, false, 0, 0},
    {"SoftProof", kColordSRGB, Space::Rgb, kColordSRGB, Space::Rgb, 0, false, kGhostscriptSwop, 1, false, 0, 1},
    {"SoftProofAbsoluteBpc", kColordAdobeRGB, Space::Rgb, kColordSRGB, Space::Rgb, 1, true, kGhostscriptPsCmyk, 3, false, 0, 1},
    {"SoftProofGamutCheck", kColordAdobeRGB, Space::Rgb, kColordSRGB, Space::Rgb, 0, false, kGhostscriptSwop, 1, true, 0, 1},
};

class CmykAgainstTificc : public ::testing::TestWithParam<Case> {};

TEST_P(CmykAgainstTificc, BothEnginesWithinOneCodeOfExactTificc) {
    const Case& c = GetParam();
    if (!std::ifstream(kGhostscriptSwop) || !std::ifstream(c.from) || !std::ifstream(c.to))
        GTEST_SKIP() << "libgs-common or colord-data is not installed";
    constexpr int kWidth = 48, kHeight = 24;
    TiffPixels in;
    in.width = kWidth, in.height = kHeight, in.samples = SamplesOf(c.fromSpace), in.bits = 8;
    in.photometric = PhotometricOf(c.fromSpace);
    // A fixed seed gives the same picture on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < kWidth * kHeight * in.samples; ++i) in.bytes.push_back(uint8_t(random()));
    // The corners of the cube among them: white, black, full inks.
    for (int i = 0; i < in.samples; ++i) in.bytes[i] = 0, in.bytes[in.samples + i] = 255;
    const std::string dir = TempDir();
    const std::string source = dir + "/" + c.name + "-in.tif", expected = dir + "/" + c.name + "-tificc.tif";
    ASSERT_TRUE(WriteTiff(source, in));

    // Each switch added below must have its counterpart among the options set in the engine loop;
    // a setting given to one side only would show up as a colour difference.
    std::string command = "tificc -c0 -t" + std::to_string(c.intent) + " -i" + c.from + " -o" + c.to;
    if (c.bpc) command += " -b";
    // The proofing intent is passed only along with a proofing profile; rows without one carry a 1
    // that tificc never sees.
    if (c.proof) command += std::string(" -p") + c.proof + " -m" + std::to_string(c.proofIntent);
    if (c.gamut) command += " -g";
    if (c.inkLimit) command += " -k" + std::to_string(c.inkLimit);
    if (c.adaptation != 1) command += " -d" + std::to_string(c.adaptation);
    std::string output;
    ASSERT_EQ(RunCommand(command + " " + source + " " + expected, &output), 0) << command << "\n" << output;
    TiffPixels reference;
    ASSERT_TRUE(ReadTiff(expected, &reference));
    // Catches a reference in the wrong colour space before its bytes are compared as if they lined
    // up.
    ASSERT_EQ(reference.samples, SamplesOf(c.toSpace));

    // Both engines with the case's options, then Little CMS with none (the
    // options must change the pixels, or the case would prove nothing).
    std::vector<uint8_t> results[3];
    // Run 0 is Little CMS and run 1 is ICM, both with the options; run 2 is Little CMS again with
    // the defaults.
    for (int run = 0; run < 3; ++run) {
        const VYRColorManagementAPI_ID api = run == 1 ? API_ICM : API_LCMS;
        VYRColorManagementProfile from(api), to(api), proof(api);
        ASSERT_TRUE(from.CreateFromFile(c.from) && to.CreateFromFile(c.to));
        VYRTransformOptions options;
        if (run == 2) {
            VYRMemoryImage src(kWidth, kHeight, TypeOf(c.fromSpace)), dst(kWidth, kHeight, TypeOf(c.toSpace));
            Load(src, c.fromSpace, in.bytes);
            std::unique_ptr<VYRColorManagementTransform> t(VYRColorManagementTransform::GetNewInstance(api));
            // The row's intent is kept here, so that only the options can make this run differ
            // from run 0.
            ASSERT_TRUE(t->CreateWithOptions(&from, &src, &to, &dst, c.intent, options));
            ASSERT_TRUE(t->Transform(&src, &dst, nullptr));
            results[2] = Store(dst, c.toSpace);
            break;
        }
        options.blackPointCompensation = c.bpc;
        if (c.proof) {
            ASSERT_TRUE(proof.CreateFromFile(c.proof));
            // The options hold a bare pointer to a profile local to this run, opened for the same
            // engine as the other two.
            options.proofingProfile = &proof;
        }
        options.proofingIntent = c.proofIntent;
        options.gamutCheck = c.gamut;
        options.inkLimit = c.inkLimit;
        options.adaptationState = c.adaptation;
        VYRMemoryImage src(kWidth, kHeight, TypeOf(c.fromSpace)), dst(kWidth, kHeight, TypeOf(c.toSpace));
        Load(src, c.fromSpace, in.bytes);
        std::unique_ptr<VYRColorManagementTransform> t(VYRColorManagementTransform::GetNewInstance(api));
        ASSERT_TRUE(t->CreateWithOptions(&from, &src, &to, &dst, c.intent, options)) << "engine " << api;
        ASSERT_TRUE(t->Transform(&src, &dst, nullptr)) << "engine " << api;
        results[run] = Store(dst, c.toSpace);
    }
    // Rows with nothing but an intent are excluded, since for them runs 0 and 2 ask for the same
    // conversion.
    const bool hasOptions = c.bpc || c.proof || c.gamut || c.inkLimit || c.adaptation != 1;
    if (hasOptions) {
        EXPECT_NE(results[0], results[2]) << "the options changed nothing";
    }
    for (int e = 0; e < 2; ++e) {
        ASSERT_EQ(results[e].size(), reference.bytes.size());
        int worst = 0;
        for (std::size_t i = 0; i < reference.bytes.size(); ++i)
            worst = std::max(worst, std::abs(int(results[e][i]) - int(reference.bytes[i])));
        EXPECT_LE(worst, 1) << (e == 0 ? "Little CMS engine" : "ICM engine");
    }
    // Stricter than the check against tificc: the engines may each be one code off the reference,
    // but not off one another.
    EXPECT_EQ(results[0], results[1]) << "the two engines differ";
    if (c.inkLimit) {
        // No pixel's total ink above the limit (a code of rounding per ink).
        for (std::size_t p = 0; p + 3 < results[0].size(); p += 4) {
            // The sum is in codes, with 255 as 100 percent of one ink. For a limit of 240 the
            // bound is 240 + 400 / 255, about 241.57 percent, or a sum of 616. Steps of four bytes
            // require a CMYK destination, so rows with an ink limit need one.
            const int total = results[0][p] + results[0][p + 1] + results[0][p + 2] + results[0][p + 3];
            ASSERT_LE(total * 100.0 / 255.0, c.inkLimit + 4 * 100.0 / 255.0) << "pixel " << p / 4;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ghostscript, CmykAgainstTificc, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
