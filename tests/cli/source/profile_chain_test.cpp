// The profile chain called as the commands call it, on records of what a
// file declares filled in by hand: every pair of neighbouring sources in the
// order, on both engines, with the reason and the warnings it gives.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cli/source/ProfileChain.h"
#include "cli/source/SourceProfiles.h"
#include "support/TestSupport.h"

using namespace vyr_test;
using vyr_cli::SourceKind;

namespace {

// Fills in a SourceMetadata and a SourceRequest by hand, passes them to OpenSourceProfile, and
// checks the kind, reason, label and warnings it returns. The order the cases pin down is
// --assign, embedded profile, PNG sRGB chunk, PNG gAMA, Exif ColorSpace, camera rule, --from, and
// last a built-in profile for the colour space of the pixels. A source that cannot serve is passed
// over with a warning that names the next one tried. The refusal test covers the named profiles
// that end in an error instead.
struct ChainCase {
    const char* name;
    std::function<void(vyr_cli::SourceMetadata&, vyr_cli::SourceRequest&)> declare;
    SourceKind kind;
    const char* why;
    const char* label;    // the profile taken
    const char* warning;  // the one warning, after "f.png: "; "" for none
};

class ProfileChain : public ::testing::TestWithParam<ChainCase> {};

std::vector<unsigned char> Bytes(const char* path) { return ReadFile(path); }

TEST_P(ProfileChain, TakesTheFirstSourceThatSuitsThePixels) {
    const ChainCase& c = GetParam();
    // The records are made anew for each engine, so nothing the first run leaves in them can reach
    // the second. Both engines must give the same reason, label and warnings.
    for (VYRColorManagementAPI_ID engine : {API_LCMS, API_ICM}) {
        vyr_cli::SourceMetadata source;
        source.path = "f.png";
        vyr_cli::SourceRequest request;
        // The warnings are still expected in choice.warnings although the request is quiet.
        request.quiet = true;
        c.declare(source, request);
        VYRColorManagementProfile profile(engine);
        vyr_cli::SourceChoice choice;
        std::string error;
        ASSERT_TRUE(vyr_cli::OpenSourceProfile(source, request, profile, choice, error)) << error;
        EXPECT_EQ(choice.kind, c.kind) << engine;
        EXPECT_EQ(choice.why, c.why) << engine;
        EXPECT_EQ(vyr_cli::Label(profile), c.label) << engine;
        if (*c.warning) {
            // The count is asserted first, as indexing an empty list on the next line would be
            // undefined.
            ASSERT_EQ(choice.warnings.size(), 1u) << engine;
            EXPECT_EQ(choice.warnings[0], std::string("f.png: ") + c.warning) << engine;
        } else {
            EXPECT_TRUE(choice.warnings.empty()) << (choice.warnings.empty() ? "" : choice.warnings[0]);
        }
    }
}

constexpr char kSRGB[] = "sRGB built-in (IEC 61966-2.1)";
constexpr char kAdobe[] = "Adobe RGB (1998) built-in";

// Sets the bytes and the flag together, as for a file whose profile was read whole.
// LeftOutProfileWarnsAndGoesOn sets embeddedProblem instead and calls none of this.
void Embed(vyr_cli::SourceMetadata& s, const char* path) {
    s.embedded = Bytes(path);
    s.embedsProfile = true;
}

// Most cases declare a source along with one of lower rank that would give another result, so a
// swap in the order shows in the kind or the label. The lambda at the end turns the name into the
// test's suffix, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Order, ProfileChain,
    ::testing::Values(
        ChainCase{"AssignBeforeEmbedded",
                  [](vyr_cli::SourceMetadata& s, vyr_cli::SourceRequest& r) {
                      Embed(s, kColordProPhoto);
                      r.assign = "adobergb";
                  },
                  SourceKind::Assigned, "--assign", kAdobe, ""},
        ChainCase{"EmbeddedBeforePngSrgb",
                  [](vyr_cli::SourceMetadata& s, vyr_cli::SourceRequest&) {
                      Embed(s, kColordProPhoto);
                      s.info.pngSrgb = true;
                  },
                  SourceKind::Embedded, "embedded profile", "ProPhoto RGB", ""},
        ChainCase{"PngSrgbBeforeGamma",
                  [](vyr_cli::SourceMetadata& s, vyr_cli::SourceRequest&) {
                      // Both PNG declarations are present. If gAMA were taken first, the label
                      // would be that of a gamma profile and not the built-in sRGB.
                      s.info.pngSrgb = true;
                      s.info.pngGamma = 0.45455;
                  },
                  SourceKind::PngSrgb, "PNG sRGB chunk", kSRGB, ""},
        ChainCase{"GammaBeforeExif",
                  [](vyr_cli::SourceMetadata& s, vyr_cli::SourceRequest&) {
                      s.info.pngGamma = 0.5;
                      s.exifColorSpace = 2;
                  },
                  SourceKind::PngGamma, "PNG gAMA 0.5 chunks", "PNG gAMA 0.5", ""},
        ChainCase{"ExifBeforeCameraRule",
                  [](vyr_cli::SourceMetadata& s, vyr_cli::SourceRequest&) {
                      // ColorSpace 1 settles it as sRGB even with R03 beside it. The index counts
                      // only when ColorSpace is 0xFFFF, as the next two cases show.
                      s.exifColorSpace = 1;
                      s.interopIndex = "R03";
                  },
                  SourceKind::ExifColorSpace, "Exif ColorSpace 1 (sRGB)", kSRGB, ""},
        ChainCase{"CameraRuleBeforeFrom",
                  [](vyr_cli::SourceMetadata& s, vyr_cli::SourceRequest& r) {
                      s.exifColorSpace = 0xFFFF;
                      s.interopIndex = "R03";
                      r.from = "srgb";
                  },
                  SourceKind::CameraRule, "the camera rule (Exif ColorSpace 0xFFFF, InteroperabilityIndex R03)", kAdobe,
                  ""},
        ChainCase{"UncalibratedWithoutR03IsUntagged",
                  [](vyr_cli::SourceMetadata& s, vyr_cli::SourceRequest&) {
                      // R98 does not meet the camera rule, and with no --from the chain runs to
                      // its end and assumes sRGB.
                      s.exifColorSpace = 0xFFFF;
                      s.interopIndex = "R98";
                  },
                  SourceKind::Untagged, "untagged: assumed sRGB", kSRGB, ""},
        ChainCase{"FromBeforeBuiltin",
                  [](vyr_cli::SourceMetadata&, vyr_cli::SourceRequest& r) { r.from = "adobergb"; },
                  SourceKind::From, "--from", kAdobe, ""},
        ChainCase{"IgnoredEmbeddedGoesOn",
                  [](vyr_cli::SourceMetadata& s, vyr_cli::SourceRequest& r) {
                      // Ignoring the profile is the user's choice, so the chain moves on to Exif
                      // without a warning.
                      Embed(s, kColordProPhoto);
                      s.exifColorSpace = 2;
                      r.ignoreEmbedded = true;
                  },
                  SourceKind::ExifColorSpace, "Exif ColorSpace 2 (Adobe RGB (1998))", kAdobe, ""},
        ChainCase{"LeftOutProfileWarnsAndGoesOn",
                  [](vyr_cli::SourceMetadata& s, vyr_cli::SourceRequest& r) {
                      // There are no profile bytes here, only the reason they were left out. The
                      // warning quotes that reason, and names the next source as --from spelled
                      // it, adobergb, not by the profile's label.
                      s.embeddedProblem = "JPEG ICC chunks: chunk 2 of 3 missing";
                      r.from = "adobergb";
                  },
                  SourceKind::From, "--from", kAdobe,
                  "the embedded profile is left out (JPEG ICC chunks: chunk 2 of 3 missing); trying adobergb"},
        ChainCase{"GrayProfileForRgbPixels",
                  [](vyr_cli::SourceMetadata& s, vyr_cli::SourceRequest&) {
                      Embed(s, kFreeGray);
                      s.exifColorSpace = 1;
                  },
                  SourceKind::ExifColorSpace, "Exif ColorSpace 1 (sRGB)", kSRGB,
                  "the embedded profile \"Gray\" is gray and the pixels are RGB; trying Exif ColorSpace 1 (sRGB)"},
        ChainCase{"GrayPixelsSkipExif",
                  [](vyr_cli::SourceMetadata& s, vyr_cli::SourceRequest&) {
                      // Exif ColorSpace 2 means an RGB space, so for gray pixels it is passed over
                      // without a warning and the built-in gray is assumed.
                      s.gray = true;
                      s.exifColorSpace = 2;
                  },
                  SourceKind::Untagged, "untagged: assumed the built-in gray, gamma 2.2", "built-in gray, gamma 2.2", ""},
        ChainCase{"GrayPixelsOnTheSrgbCurve",
                  [](vyr_cli::SourceMetadata& s, vyr_cli::SourceRequest&) {
                      // For gray pixels the sRGB chunk still counts, but only its curve is used:
                      // the profile taken is a gray one, with a label of its own.
                      s.gray = true;
                      s.info.pngSrgb = true;
                  },
                  SourceKind::PngSrgb, "PNG sRGB chunk (gray on the sRGB curve)",
                  "PNG sRGB chunk: gray on the sRGB curve", ""},
        ChainCase{"RgbFromForGrayPixels",
                  [](vyr_cli::SourceMetadata& s, vyr_cli::SourceRequest& r) {
                      // An RGB profile given by --from is passed over with a warning, while the
                      // same mismatch under --assign is an error, as the refusal test shows.
                      s.gray = true;
                      r.from = "srgb";
                  },
                  SourceKind::Untagged, "untagged: assumed the built-in gray, gamma 2.2", "built-in gray, gamma 2.2",
                  "--from profile \"sRGB built-in (IEC 61966-2.1)\" is RGB and the pixels are gray; trying the "
                  "built-in gray, gamma 2.2"}),
    [](const auto& info) { return std::string(info.param.name); });

// What --assign and --from name must open; --assign of the other colour
// space is refused rather than passed over.
TEST(ProfileChainRefusals, NamedProfilesThatCannotServe) {
    vyr_cli::SourceMetadata source;
    source.path = "f.png";
    VYRColorManagementProfile profile(API_LCMS);
    vyr_cli::SourceChoice choice;
    std::string error;
    vyr_cli::SourceRequest request;
    request.assign = TempDir() + "/missing.icc";
    EXPECT_FALSE(vyr_cli::OpenSourceProfile(source, request, profile, choice, error));
    EXPECT_EQ(error, "f.png: --assign profile " + request.assign + ": cannot open (No such file or directory)");
    // The same source now has gray pixels. The srgb profile opens, so the error comes from its
    // colour space and quotes its label instead of a path.
    source.gray = true;
    request.assign = "srgb";
    EXPECT_FALSE(vyr_cli::OpenSourceProfile(source, request, profile, choice, error));
    EXPECT_EQ(error, "f.png: --assign profile \"sRGB built-in (IEC 61966-2.1)\" is RGB and the pixels are gray");
    source.gray = false;
    // A fresh request clears --assign, which ranks above --from: a leftover srgb would suit the
    // RGB pixels and /dev/null would not be reached.
    request = vyr_cli::SourceRequest();
    request.from = "/dev/null";
    EXPECT_FALSE(vyr_cli::OpenSourceProfile(source, request, profile, choice, error));
    EXPECT_EQ(error, "f.png: profile /dev/null: not a regular file (a character device)");
}

}  // namespace
