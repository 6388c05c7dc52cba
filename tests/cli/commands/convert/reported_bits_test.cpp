// vyrcolor-cli convert says the depth the written file holds, in its line
// ("..., 8 bit, ...") and in --json ("bits"), for each output format: a JPEG
// or WebP written from 16-bit samples holds 8, a HEIF or AVIF 10 (or 12 with
// --bits 12), PNG, TIFF and JPEG XL the samples' own. Each figure is checked
// against the depth the written file's header declares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/commands/convert/FixtureFolder.h"
#include "cli/commands/convert/ToolProcess.h"
#include "support/CommandOutput.h"
#include "support/FilePixels.h"
#include "support/TestSupport.h"

#ifdef VYR_CLI_PATH

using namespace vyr_test;

namespace {

std::string Fixtures() { return TempDir() + "/reported-bits"; }
std::string Fixture(const std::string& name) { return Fixtures() + "/" + name; }

class ReportedBits : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!MakeFolderOnce(Fixtures())) return;
        ASSERT_TRUE(RunFixtureScript("code_point_fixtures.py", Fixtures()));
    }
};

TEST_F(ReportedBits, AreTheBitsTheOutputFileHolds) {
    struct Case {
        const char* source;  // base.png: 8 bits; base16.png: 16 bits
        const char* output;
        std::vector<std::string> options;
        int bits;            // what the file holds
    } cases[] = {
        {"base16.png", "16.jpg", {}, 8},
        {"base16.png", "16.png", {}, 16},
        {"base16.png", "16.tif", {}, 16},
        {"base16.png", "16.webp", {}, 8},
        {"base16.png", "16.heic", {}, 10},
        {"base16.png", "16-12.heic", {"--bits", "12"}, 12},
        {"base16.png", "16.avif", {}, 10},
        {"base16.png", "16-12.avif", {"--bits", "12"}, 12},
        {"base16.png", "16.jxl", {}, 16},
        {"base.png", "8.jpg", {}, 8},
        {"base.png", "8.png", {}, 8},
        {"base.png", "8.tif", {}, 8},
        {"base.png", "8.webp", {}, 8},
        // --bits is for 16-bit samples: 8-bit ones stay 8.
        {"base.png", "8.heic", {"--bits", "12"}, 8},
        {"base.png", "8.avif", {}, 8},
        {"base.png", "8.jxl", {}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> arguments = {"convert", Fixture(c.source), Fixture(c.output), "--quiet"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolResult text = RunTool(arguments);
        ASSERT_EQ(text.exitCode, 0) << text.output;
        EXPECT_NE(text.output.find(", " + std::to_string(c.bits) + " bit, engine"), std::string::npos) << text.output;

        arguments.push_back("--json");
        const ToolResult json = RunTool(arguments);
        ASSERT_EQ(json.exitCode, 0) << json.output;
        EXPECT_EQ(JsonMember(json.output, "bits"), std::to_string(c.bits)) << json.output;

        EXPECT_EQ(ReadPixels(Fixture(c.output)).info.bitsPerSample, c.bits);
    }
}

}  // namespace

#endif
