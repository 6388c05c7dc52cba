// The code points of a destination profile: its own, else those its
// colorimetry matches, judged on real profiles made by other programs
// (ArgyllCMS's reference profiles, colord's) and on the library's own.
#include <gtest/gtest.h>

#include <string>

#include "cli/source/DestinationCodePoints.h"
#include "cli/source/SourceProfiles.h"

namespace {

using vyr_cli::CodePointsOfDestination;
using vyr_cli::DestinationCodePoints;

// Opens profiles by name or path on the lcms engine and checks the code points
// CodePointsOfDestination reports for them. Profile files that match are marked inferred, since
// the points were found from colorimetry; the library's own profiles give theirs without
// inference. A profile with no match has known false, and its points are then not compared. The
// last test fills the records by hand and asks WritesCodePoints which file formats take them.
DestinationCodePoints Of(const std::string& name) {
    VYRColorManagementProfile profile(API_LCMS);
    std::string error;
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function returning
    // void. A profile that does not open is recorded as a failure, with its name, and the caller's
    // loop goes on.
    EXPECT_TRUE(vyr_cli::OpenNamedProfile(name, profile, error)) << name << ": " << error;
    return CodePointsOfDestination(profile);
}

TEST(DestinationCodePoints, RealProfilesMatchTheirCodePointsOrNone) {
    const struct {
        const char* path;
        bool known;
        unsigned char primaries, transfer;
    } cases[] = {
        {"/usr/share/color/argyll/ref/sRGB.icm", true, 1, 13},
        {"/usr/share/color/argyll/ref/DisplayP3.icm", true, 12, 13},
        {"/usr/share/color/argyll/ref/Rec2020.icm", true, 9, 1},
        {"/usr/share/color/argyll/ref/Rec709.icm", true, 1, 1},
        {"/usr/share/color/icc/colord/sRGB.icc", true, 1, 13},
        {"/usr/share/color/icc/colord/Rec709.icc", true, 1, 1},
        // Colorimetry H.273 has no code points for, or not among the
        // candidates: Adobe RGB, ProPhoto, DCI-P3 with its gamma 2.6, PAL
        // and NTSC primaries.
        {"/usr/share/color/argyll/ref/ClayRGB1998.icm", false, 0, 0},
        {"/usr/share/color/icc/colord/AdobeRGB1998.icc", false, 0, 0},
        {"/usr/share/color/argyll/ref/ProPhoto.icm", false, 0, 0},
        {"/usr/share/color/argyll/ref/SMPTE431_P3.icm", false, 0, 0},
        {"/usr/share/color/argyll/ref/EBU3213_PAL.icm", false, 0, 0},
        {"/usr/share/color/icc/colord/NTSC-RGB.icc", false, 0, 0},
        {"/usr/share/color/icc/colord/WideGamutRGB.icc", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const DestinationCodePoints cp = Of(c.path);
        EXPECT_EQ(cp.known, c.known);
        // For these files the two flags go together: a match is always an inferred one, and Adobe
        // RGB, for example, is neither known nor inferred.
        EXPECT_EQ(cp.inferred, c.known);
        if (!c.known) continue;
        EXPECT_EQ(cp.codePoints[0], c.primaries);
        EXPECT_EQ(cp.codePoints[1], c.transfer);
        // The last two values follow H.273's order: matrix coefficients 0, for RGB stored as it
        // is, and then the full range flag, 1. Display P3 as a whole is 12/13/0/1.
        EXPECT_EQ(cp.codePoints[2], 0);
        EXPECT_EQ(cp.codePoints[3], 1);
    }
}

TEST(DestinationCodePoints, TheLibrarysProfilesTellTheirOwn) {
    const struct {
        const char* name;
        bool known;
        unsigned char primaries, transfer;
    } cases[] = {
        {"srgb", true, 1, 13},   {"displayp3", true, 12, 13}, {"rec2020", true, 9, 1},
        {"linear-srgb", true, 1, 8}, {"rec2100-pq", true, 9, 16}, {"displayp3-hlg", true, 12, 18},
        {"adobergb", false, 0, 0}, {"prophoto", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DestinationCodePoints cp = Of(c.name);
        EXPECT_EQ(cp.known, c.known);
        // Checked before the unknown rows are skipped, so adobergb and prophoto must not be marked
        // inferred either.
        EXPECT_FALSE(cp.inferred);
        if (!c.known) continue;
        EXPECT_EQ(cp.codePoints[0], c.primaries);
        EXPECT_EQ(cp.codePoints[1], c.transfer);
    }
}

TEST(DestinationCodePoints, WhichFormatsTakeThem) {
    DestinationCodePoints srgb, p3, none;
    srgb.known = p3.known = true;
    // The two records differ only in their primaries, 1 against 12, with the same transfer 13. The
    // different answers for PNG below therefore rest on the primaries alone.
    srgb.codePoints[0] = 1, srgb.codePoints[1] = 13;
    p3.codePoints[0] = 12, p3.codePoints[1] = 13;
    using namespace vyr_imagefile;
    for (ImageFileKind kind : {ImageFile_AVIF, ImageFile_HEIF, ImageFile_JXL}) {
        EXPECT_TRUE(vyr_cli::WritesCodePoints(kind, srgb));
        EXPECT_TRUE(vyr_cli::WritesCodePoints(kind, p3));
        EXPECT_FALSE(vyr_cli::WritesCodePoints(kind, none));
    }
    EXPECT_FALSE(vyr_cli::WritesCodePoints(ImageFile_PNG, srgb));
    EXPECT_TRUE(vyr_cli::WritesCodePoints(ImageFile_PNG, p3));
    for (ImageFileKind kind : {ImageFile_TIFF, ImageFile_JPEG, ImageFile_WebP})
        EXPECT_FALSE(vyr_cli::WritesCodePoints(kind, p3));
}

}  // namespace
