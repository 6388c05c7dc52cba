// The proof command against tificc's soft proof (tificc -c0 -t I -p P -m M
// [-b] [-g]): every 8-bit sample within one code, on both engines; compare
// then tells how far the print is from the original; what proof refuses.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>

#include "support/CommandOutput.h"
#include "support/TestSupport.h"
#include "support/TiffSamples.h"
#include "support/ToolRuns.h"

using namespace vyr_test;

namespace {

// Runs the proof command and tificc on the same random RGB image and requires their outputs to
// agree sample by sample. Each case states its settings twice, once in the command's words and
// once as tificc's numbers, so the two forms have to be kept in step. The image is written first,
// then both tools read it, and the proof is finally passed to compare. A separate test gives the
// command arguments it must turn down.
struct ProofCase {
    const char* name;
    const char* intent;         // the tool's --intent
    int tificcIntent;
    bool absoluteDisplay;
    bool bpc;
    bool gamut;
    const char* engine;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const ProofCase& c, std::ostream* os) { *os << c.name; }

const ProofCase kCases[] = {
    {"PerceptualRelative", "perceptual", 0, false, false, false, "lcms"},
    {"RelativeBpcAbsolute", "relative", 1, true, true, false, "lcms"},
    {"GamutWarning", "perceptual", 0, false, false, true, "lcms"},
    {"GamutWarningIcm", "relative", 1, false, true, true, "icm"},
};

class Proof : public ::testing::TestWithParam<ProofCase> {};

TEST_P(Proof, MatchesTificcSoftProof) {
    // The printer profile comes from an optional package, so its absence skips the case rather
    // than failing it.
    if (!std::ifstream(kGhostscriptSwop)) GTEST_SKIP() << "libgs-common is not installed";
    const ProofCase& c = GetParam();
    TiffPixels p;
    p.width = 40, p.height = 20, p.samples = 3, p.bits = 8, p.photometric = PHOTOMETRIC_RGB;
    // The fixed seed gives the same 2400 bytes on every run, so a mismatch can be reproduced. The
    // cast keeps the low 8 bits of each number.
    std::mt19937 random(5);
    for (int i = 0; i < p.width * p.height * 3; ++i) p.bytes.push_back(uint8_t(random()));
    const std::string in = TempDir() + "/" + c.name + "-in.tif";
    ASSERT_TRUE(WriteTiff(in, p));
    const std::string out = TempDir() + "/" + c.name + "-proof.tif", ref = TempDir() + "/" + c.name + "-ref.tif";
    std::string command = "proof " + in + " " + out + " --printer " + kGhostscriptSwop + " --display " + kColordSRGB +
                          " --from " + kColordAdobeRGB + " --intent " + c.intent + " --engine " + c.engine;
    if (c.absoluteDisplay) command += " --display-intent absolute";
    if (c.bpc) command += " --bpc";
    if (c.gamut) command += " --gamut-warning";
    std::string text;
    ASSERT_EQ(RunCli(command, &text), 0) << text;
    EXPECT_NE(text.find("a proof of printer \"Artifex CMYK SWOP Profile\""), std::string::npos) << text;
    // The -m value is the intent from proof to display: 3 is absolute and matches --display-intent
    // absolute, 1 is relative and matches the command without that option.
    std::string tificc = "tificc -c0 -t" + std::to_string(c.tificcIntent) + " -p" + kGhostscriptSwop + " -m" +
                         (c.absoluteDisplay ? "3" : "1") + " -i" + kColordAdobeRGB + " -o" + kColordSRGB;
    if (c.bpc) tificc += " -b";
    if (c.gamut) tificc += " -g";
    ASSERT_EQ(RunCommand(tificc + " " + in + " " + ref, &text), 0) << text;
    TiffPixels got, expected;
    ASSERT_TRUE(ReadTiff(out, &got) && ReadTiff(ref, &expected));
    // Must stop the test on a mismatch, since the loop below indexes both buffers by the length of
    // the first.
    ASSERT_EQ(got.bytes.size(), expected.bytes.size());
    int worst = 0;
    for (std::size_t i = 0; i < got.bytes.size(); ++i)
        worst = std::max(worst, std::abs(int(got.bytes[i]) - int(expected.bytes[i])));
    EXPECT_LE(worst, 1);
    // The print is not the original: compare says how far (its exit is 0
    // without --fail-above).
    ASSERT_EQ(RunCli("compare " + in + " " + out + " --from " + kColordAdobeRGB, &text), 0) << text;
}

INSTANTIATE_TEST_SUITE_P(Ghostscript, Proof, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ProofCase>& info) { return std::string(info.param.name); });

// The image names are not created here: each command has to be refused for its options, with exit
// 2.
TEST(ProofCommand, RefusesWhatIsNoProof) {
    std::string text;
    EXPECT_EQ(RunCli("proof a.tif b.png", &text), 2);
    EXPECT_NE(text.find("--printer P"), std::string::npos) << text;
    EXPECT_EQ(RunCli(std::string("proof a.tif b.png --printer ") + kGhostscriptSwop + " --display-intent saturation", &text), 2);
    EXPECT_NE(text.find("--display-intent takes relative or absolute"), std::string::npos) << text;
    EXPECT_EQ(RunCli(std::string("proof a.tif b.png --printer ") + kGhostscriptSwop + " --to srgb", &text), 2);
    EXPECT_NE(text.find("a proof is shown on --display D"), std::string::npos) << text;
}

}  // namespace
