// info on CMYK profiles and images: the colour space, the profile convert
// would take (embedded, else Ghostscript's SWOP profile), in text and JSON.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <fstream>
#include <string>

#include "support/CommandOutput.h"
#include "support/TestSupport.h"
#include "support/TiffSamples.h"
#include "support/ToolRuns.h"

using namespace vyr_test;

namespace {

// One untagged CMYK TIFF is taken through the ways its source profile can be settled: assumed,
// named with --from, and embedded by a convert. The later steps reuse the file and the text buffer
// of the earlier ones, so their order matters.
TEST(CmykInfo, ProfilesAndImagesSayCmykAndTheProfileConvertTakes) {
    if (!std::ifstream(kGhostscriptSwop)) GTEST_SKIP() << "libgs-common is not installed";
    std::string text;
    ASSERT_EQ(RunCli(std::string("info ") + kGhostscriptSwop, &text), 0) << text;
    EXPECT_NE(text.find("colour space CMYK"), std::string::npos) << text;
    EXPECT_NE(text.find("class output device (prtr)"), std::string::npos) << text;

    TiffPixels p;
    p.width = 8, p.height = 4, p.samples = 4, p.bits = 8, p.photometric = PHOTOMETRIC_SEPARATED;
    // Width times height times samples, 8 * 4 * 4 = 128 bytes at one byte a sample. No profile is
    // set, which is what makes the next info report an assumed one.
    p.bytes.assign(8 * 4 * 4, 60);
    const std::string bare = TempDir() + "/info-cmyk.tif";
    ASSERT_TRUE(WriteTiff(bare, p));
    ASSERT_EQ(RunCli("info " + bare, &text), 0) << text;
    EXPECT_NE(text.find("8 bit, CMYK"), std::string::npos) << text;
    EXPECT_NE(text.find("source \"Artifex CMYK SWOP Profile\" (untagged: assumed Ghostscript's SWOP profile)"),
              std::string::npos)
        << text;
    // The same untagged file again: --from has to take the place of the assumption, and the reason
    // in brackets changes with it.
    ASSERT_EQ(RunCli("info " + bare + " --from " + kGhostscriptPsCmyk, &text), 0) << text;
    EXPECT_NE(text.find("source \"Artifex PS CMYK Profile\" (--from)"), std::string::npos) << text;

    const std::string tagged = TempDir() + "/info-cmyk-tagged.tif";
    // Converting is how the test gets a tagged file: the destination profile ends up embedded in
    // the output, so info must now answer "embedded".
    ASSERT_EQ(RunCli("convert " + bare + " " + tagged + " --to " + kGhostscriptPsCmyk, &text), 0) << text;
    ASSERT_EQ(RunCli("info " + tagged + " --json", &text), 0) << text;
    EXPECT_EQ(JsonMember(text, "cmyk"), "true") << text;
    EXPECT_EQ(JsonMember(text, "profileSource"), "embedded") << text;
    EXPECT_EQ(JsonMember(text, "colorSpace"), "CMYK") << text;
}

}  // namespace
