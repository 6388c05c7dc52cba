// Gamut plots: where the primaries and outlines land, what the share of an
// image outside a gamut is, and the pictures that come out.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "cli/imagefile/ImageFile.h"
#include "cli/plot/ColourMath.h"
#include "cli/plot/GamutOutline.h"
#include "host/icc/BuiltinProfiles.h"
#include "support/TestSupport.h"
#include "support/ToolRuns.h"
#include "host/image/VYRImage.h"

using namespace vyr_plot;
using namespace vyr_test;

namespace {

// Checks gamut plotting at two levels. Tests that call the plotting functions open ICC profiles
// and compare the xy triangle, the inside-or-outside verdicts and the constant-lightness slices
// with published values and with each other. Where VYR_CLI_PATH is defined, further checks run the
// command itself and read its exit code, its printed lines and the picture it wrote. The command
// tests share one five-pixel image, so each pixel is worth 20 percent of any share. A GamutJudge
// has to be opened on a profile before it is asked about colours.
constexpr const char* kArgyllDisplayP3 = "/usr/share/color/argyll/ref/DisplayP3.icm";  // v2
constexpr const char* kColordSmpteC = "/usr/share/color/icc/colord/SMPTE-C-RGB.icc";  // narrower than sRGB

// One row of the parameter table: a profile on disk and the xy values expected of it. The rows are
// brace-initialised by position, so reordering the members would silently swap expectations.
struct PublishedPrimaries {
    const char* path;
    Chromaticity red, green, blue, white;
};

// The primaries and whites as the colour spaces' documents publish them.
const PublishedPrimaries kPublished[] = {
    {kColordSRGB, {0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}, {0.3127, 0.3290}},
    {kArgyllSRGB, {0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}, {0.3127, 0.3290}},
    {kColordAdobeRGB, {0.640, 0.330}, {0.210, 0.710}, {0.150, 0.060}, {0.3127, 0.3290}},
    {kColordProPhoto, {0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}, {0.3457, 0.3585}},
    {kArgyllProPhoto, {0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}, {0.3457, 0.3585}},
    {kArgyllDisplayP3, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, {0.3127, 0.3290}},
};

// Lets unique_ptr own a Little CMS handle, which is a plain void pointer and cannot be deleted.
// unique_ptr does not call its deleter on null, so a profile that failed to open is never passed
// to cmsCloseProfile.
struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

class PrimariesOf : public ::testing::TestWithParam<PublishedPrimaries> {};

TEST_P(PrimariesOf, PlottedAtTheirPublishedChromaticities) {
    const PublishedPrimaries& p = GetParam();
    Profile profile(cmsOpenProfileFromFile(p.path, "r"));
    ASSERT_TRUE(profile) << p.path;
    XyGamut gamut;
    std::string error;
    ASSERT_TRUE(XyGamutOf(profile.get(), gamut, error)) << error;
    // Holds for each row of the table, and is why the outline can be just the three primaries, as
    // the size check at the end requires.
    EXPECT_TRUE(gamut.matrixShaper);
    const std::pair<Chromaticity, Chromaticity> pairs[] = {
        {gamut.red, p.red}, {gamut.green, p.green}, {gamut.blue, p.blue}, {gamut.white, p.white}};
    // The white is compared as well as the primaries. ICC colorants are stored adapted to D50, so
    // meeting 0.3127, 0.3290 for a D65 space takes values with that adaptation undone. The
    // tolerance lets a published 0.300 come back as anything from 0.299 to 0.301.
    for (const auto& pair : pairs) {
        EXPECT_NEAR(pair.first.x, pair.second.x, 0.001) << p.path;
        EXPECT_NEAR(pair.first.y, pair.second.y, 0.001) << p.path;
    }
    ASSERT_EQ(gamut.outline.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(RealProfiles, PrimariesOf, ::testing::ValuesIn(kPublished));

// Every colour on the surface of sRGB's cube, in CIELAB.
std::vector<cmsCIELab> SurfaceOfSrgb() {
    // Samples six faces on a 17 by 17 grid, 1734 points in all. Points on the cube's edges and
    // corners occur on more than one face, which does no harm to callers that look for colours
    // outside a gamut.
    Profile srgb(cmsOpenProfileFromFile(kColordSRGB, "r"));
    LcmsTransform toLab = RgbToLab(srgb.get());
    std::vector<double> rgb;
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i <= 16; ++i)
            for (int j = 0; j <= 16; ++j) {
                double c[3];
                // The face number picks the channel held still and its value: faces 0 to 2 hold it
                // at 0, faces 3 to 5 at 1. Face 4 gives 4 % 3 = 1, so green stays at 1 while i
                // drives blue and j drives red.
                c[face % 3] = face < 3 ? 0 : 1;
                c[(face + 1) % 3] = i / 16.0;
                c[(face + 2) % 3] = j / 16.0;
                rgb.insert(rgb.end(), c, c + 3);
            }
    std::vector<cmsCIELab> lab(rgb.size() / 3);
    // The count is in pixels, not doubles: 5202 values make 1734 colours. The output vector must
    // already have that size, because the transform writes straight into it.
    cmsDoTransform(toLab.get(), rgb.data(), lab.data(), cmsUInt32Number(lab.size()));
    return lab;
}

// True when p lies on the same side of all three edges. Both sign patterns are accepted, so the
// primaries may run clockwise or anticlockwise. The slack admits points on an edge or corner,
// which matters because sRGB and Adobe RGB publish the same red and blue.
bool InTriangle(const Chromaticity& p, const XyGamut& g) {
    // Cross product of a to b with a to p: positive when p is left of the edge, negative when
    // right, zero on its line. Its size is twice a triangle's area, so the 1e-4 slack is not a
    // distance in xy.
    auto side = [&](const Chromaticity& a, const Chromaticity& b) {
        return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    };
    const double s1 = side(g.red, g.green), s2 = side(g.green, g.blue), s3 = side(g.blue, g.red);
    return (s1 >= -1e-4 && s2 >= -1e-4 && s3 >= -1e-4) || (s1 <= 1e-4 && s2 <= 1e-4 && s3 <= 1e-4);
}

TEST(GamutJudge, SrgbInsideAdobeRgbAndProPhotoNotInsideSmpteC) {
    const std::vector<cmsCIELab> surface = SurfaceOfSrgb();
    Profile srgb(cmsOpenProfileFromFile(kColordSRGB, "r"));
    XyGamut small;
    std::string error;
    ASSERT_TRUE(XyGamutOf(srgb.get(), small, error));
    for (const char* wide : {kColordAdobeRGB, kColordProPhoto}) {
        Profile profile(cmsOpenProfileFromFile(wide, "r"));
        GamutJudge judge;
        ASSERT_TRUE(judge.Open(profile.get(), error)) << error;
        std::vector<bool> inside;
        // Fills one flag per colour, in the order of the input, so counting false gives the number
        // of surface points outside the wide gamut.
        judge.Judge(surface.data(), surface.size(), inside);
        EXPECT_EQ(std::count(inside.begin(), inside.end(), false), 0) << wide;
        XyGamut large;
        ASSERT_TRUE(XyGamutOf(profile.get(), large, error));
        // A second opinion that does not use the judge: the corners of the small triangle must
        // also fall within the large one in xy.
        for (const Chromaticity& c : {small.red, small.green, small.blue}) EXPECT_TRUE(InTriangle(c, large)) << wide;
    }
    // The judge says no too: sRGB's green, red and blue are outside SMPTE-C,
    // and Adobe RGB's green outside sRGB.
    Profile smpte(cmsOpenProfileFromFile(kColordSmpteC, "r"));
    GamutJudge narrow, srgbJudge;
    ASSERT_TRUE(narrow.Open(smpte.get(), error));
    ASSERT_TRUE(srgbJudge.Open(srgb.get(), error));
    std::vector<bool> inside;
    narrow.Judge(surface.data(), surface.size(), inside);
    EXPECT_GT(std::count(inside.begin(), inside.end(), false), 0);
    // A mid grey must be accepted, so that a judge that refuses every colour cannot pass the check
    // above.
    EXPECT_TRUE(narrow.Inside(cmsCIELab{50, 0, 0}));
    Profile adobe(cmsOpenProfileFromFile(kColordAdobeRGB, "r"));
    LcmsTransform adobeToLab = RgbToLab(adobe.get());
    const double green[3] = {0, 1, 0};
    cmsCIELab adobeGreen;
    cmsDoTransform(adobeToLab.get(), green, &adobeGreen, 1);
    EXPECT_FALSE(srgbJudge.Inside(adobeGreen));
}

// A table-based RGB profile made by sampling sRGB into A2B0 and B2A0 tables:
// its outline comes from the cube's surface and lands on sRGB's triangle.
TEST(XyGamut, TableProfileOutlineFollowsTheCubeSurface) {
    Profile srgb(cmsCreate_sRGBProfile());
    Profile lab(cmsCreateLab4Profile(nullptr));
    cmsHTRANSFORM forward = cmsCreateTransform(srgb.get(), TYPE_RGB_16, lab.get(), TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM backward = cmsCreateTransform(lab.get(), TYPE_Lab_16, srgb.get(), TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_TRUE(forward && backward);
    // The lambda captures nothing, so it converts to the C callback Little CMS expects; the
    // transform travels through cargo instead. Returning nonzero tells the sampler to carry on
    // with the next node.
    auto sampler = [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
        cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), in, out, 1);
        return 1;
    };
    Profile table(cmsCreateProfilePlaceholder(nullptr));
    cmsSetProfileVersion(table.get(), 2.1);  // lut16Type tables, which take a lone CLUT
    cmsSetDeviceClass(table.get(), cmsSigDisplayClass);
    cmsSetColorSpace(table.get(), cmsSigRgbData);
    cmsSetPCS(table.get(), cmsSigLabData);
    // The first pass stores RGB to Lab as A2B0, the second Lab to RGB as B2A0. Transform and tag
    // are chosen by the same index and have to stay paired.
    for (int direction = 0; direction < 2; ++direction) {
        cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
        // 33 nodes on each of three axes make 35937 nodes with three outputs each. The null table
        // leaves them to be filled by the sampling below.
        cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 33, 3, 3, nullptr);
        ASSERT_TRUE(cmsStageSampleCLut16bit(clut, sampler, direction == 0 ? forward : backward, 0));
        // The pipeline takes ownership of the stage, so freeing the pipeline frees the table too.
        // cmsWriteTag keeps its own copy, which is why the free can follow at once.
        cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, clut);
        ASSERT_TRUE(cmsWriteTag(table.get(), direction == 0 ? cmsSigAToB0Tag : cmsSigBToA0Tag, pipeline));
        cmsPipelineFree(pipeline);
    }
    ASSERT_TRUE(cmsWriteTag(table.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ()));
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "sampled sRGB tables");
    ASSERT_TRUE(cmsWriteTag(table.get(), cmsSigProfileDescriptionTag, description));
    cmsMLUfree(description);
    cmsDeleteTransform(forward);
    cmsDeleteTransform(backward);
    cmsUInt32Number size = 0;
    // The first call, with no buffer, only reports the size needed; the second writes the profile
    // into a buffer of that size.
    ASSERT_TRUE(cmsSaveProfileToMem(table.get(), nullptr, &size));
    std::vector<unsigned char> bytes(size);
    ASSERT_TRUE(cmsSaveProfileToMem(table.get(), bytes.data(), &size));
    Profile reopened(cmsOpenProfileFromMem(bytes.data(), size));
    ASSERT_TRUE(reopened);
    // Guards the test's purpose: if Little CMS saw a matrix profile here, the outline would not
    // have to come from the tables.
    ASSERT_FALSE(cmsIsMatrixShaper(reopened.get()));

    XyGamut gamut, reference;
    std::string error;
    ASSERT_TRUE(XyGamutOf(reopened.get(), gamut, error)) << error;
    ASSERT_TRUE(XyGamutOf(srgb.get(), reference, error)) << error;
    EXPECT_FALSE(gamut.matrixShaper);
    // Without a 'chad' tag the table profile's white is D50, so its colours
    // stay D50-adapted: compare with sRGB's colorants as Little CMS adapts them.
    const auto* r = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb.get(), cmsSigRedColorantTag));
    const auto* g = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb.get(), cmsSigGreenColorantTag));
    const auto* b = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb.get(), cmsSigBlueColorantTag));
    XyGamut adapted;
    adapted.red = ToChromaticity(*r), adapted.green = ToChromaticity(*g), adapted.blue = ToChromaticity(*b);
    EXPECT_NEAR(gamut.red.x, adapted.red.x, 0.003);
    EXPECT_NEAR(gamut.red.y, adapted.red.y, 0.003);
    EXPECT_NEAR(gamut.green.x, adapted.green.x, 0.003);
    EXPECT_NEAR(gamut.blue.y, adapted.blue.y, 0.003);
    // A matrix profile's outline has 3 points. A count above 100 shows that this one was traced
    // along the sampled surface.
    ASSERT_GT(gamut.outline.size(), 100u);
    // Every outline point lies on the adapted triangle's edges, within what
    // the tables miss by (linear interpolation across 33 nodes of a curved
    // tone response, which near red reaches 0.009 in xy).
    for (const Chromaticity& c : gamut.outline) {
        // Distance from c to the segment a to e. Clamping t to 0..1 keeps the nearest point on the
        // segment: with a at (0,0), e at (1,0) and c at (2,0), t falls from 2 to 1 and the
        // distance is 1, not 0. The division needs a and e to differ.
        auto distance = [&](const Chromaticity& a, const Chromaticity& e) {
            const double dx = e.x - a.x, dy = e.y - a.y;
            const double t = std::max(0.0, std::min(1.0, ((c.x - a.x) * dx + (c.y - a.y) * dy) / (dx * dx + dy * dy)));
            return std::hypot(a.x + t * dx - c.x, a.y + t * dy - c.y);
        };
        const double d = std::min({distance(adapted.red, adapted.green), distance(adapted.green, adapted.blue),
                                   distance(adapted.blue, adapted.red)});
        ASSERT_LT(d, 0.012) << c.x << ", " << c.y;
    }
#ifdef VYR_CLI_PATH
    // The command names it a table profile and draws it.
    const std::string file = WriteTempFile("table.icc", bytes.data(), bytes.size());
    std::string output;
    ASSERT_EQ(RunCli("plot gamut " + TempDir() + "/table.svg " + file + " --view ab", &output), 0) << output;
    EXPECT_NE(output.find(file + ": \"sampled sRGB tables\" (table) red 0.6"), std::string::npos) << output;
#endif
}

// Compares the two slices index by index, which relies on the same index meaning the same hue in
// both. The wide slice may fall short by up to one unit of chroma, to allow for the accuracy of
// the search.
TEST(LabSlice, WiderGamutsReachFartherAtEveryLevel) {
    Profile srgb(cmsOpenProfileFromFile(kColordSRGB, "r"));
    Profile prophoto(cmsOpenProfileFromFile(kColordProPhoto, "r"));
    for (double level : {25.0, 50.0, 75.0}) {
        std::vector<AbPoint> small, large;
        std::string error;
        ASSERT_TRUE(LabSliceOf(srgb.get(), level, 90, small, error)) << error;
        ASSERT_TRUE(LabSliceOf(prophoto.get(), level, 90, large, error)) << error;
        ASSERT_EQ(small.size(), 90u);
        GamutJudge judge;
        ASSERT_TRUE(judge.Open(srgb.get(), error));
        for (std::size_t h = 0; h < small.size(); ++h) {
            const double cs = std::hypot(small[h].a, small[h].b), cl = std::hypot(large[h].a, large[h].b);
            EXPECT_GT(cs, 5) << level << " hue " << h;
            EXPECT_GE(cl + 1, cs) << level << " hue " << h;
            // A little beyond the slice the colour is out of sRGB.
            const double grow = (cs + 10) / cs;
            // Scaling a and b by one factor keeps the hue and adds 10 to the chroma: a chroma of
            // 40 gives a factor of 1.25 and becomes 50.
            EXPECT_FALSE(judge.Inside(cmsCIELab{level, small[h].a * grow, small[h].b * grow})) << level << " " << h;
        }
    }
}

#ifdef VYR_CLI_PATH

// An 8-bit file of the pure sRGB primaries (and white and black), with the
// built-in sRGB embedded.
std::string PrimariesImage() {
    // Five pixels in one row, with 16-bit samples in which 65535 is full: red, green, blue, white
    // and black, three values each.
    VYRMemoryImage image(5, 1, VYRPixelType(3, PixelSize_16U, PixelFormat_RGB));
    FillRgb16(image, {65535, 0, 0, 0, 65535, 0, 0, 0, 65535, 65535, 65535, 65535, 0, 0, 0});
    const std::string path = TempDir() + "/primaries.png";
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only in
    // functions returning void.
    EXPECT_TRUE(vyr_imagefile::WriteImageFile(path, image, std::vector<unsigned char>(sRGB_ICC, sRGB_ICC + kSRGBProfileBytes), error))
        << error;
    return path;
}

// Finds the percent sign before the name, then walks back to the space in front of the number. In
// "x 60.0% of 5 sampled pixels outside srgb " the sign is at 6 and the number starts at 2, giving
// 60. The space after the name stops a longer name with the same beginning from matching. A
// missing line gives -1, which no real share can equal.
double ShareOutside(const std::string& output, const std::string& name) {
    const std::size_t at = output.find("% of 5 sampled pixels outside " + name + " ");
    if (at == std::string::npos) return -1;
    const std::size_t start = output.rfind(' ', at - 1) + 1;
    return std::atof(output.substr(start, at - start).c_str());
}

TEST(PlotCommand, ShareOfPrimariesOutsideEachGamut) {
    const std::string image = PrimariesImage();
    std::string output;
    ASSERT_EQ(RunCli("plot gamut " + TempDir() + "/p.svg adobergb " + std::string(kColordSmpteC) + " srgb --image " +
                         image, &output), 0) << output;
    EXPECT_EQ(ShareOutside(output, "adobergb"), 0.0) << output;
    // The image's primaries lie exactly on sRGB's own boundary, so a share of zero also requires
    // that boundary colours count as inside.
    EXPECT_EQ(ShareOutside(output, "srgb"), 0.0) << output;
    // Red, green and blue: three of the five.
    EXPECT_EQ(ShareOutside(output, kColordSmpteC), 60.0) << output;
}

// The ending of the file name selects the picture format, and view is handed to --view unchanged.
struct PictureCase {
    const char* file;
    const char* view;
};

class PlotPicture : public ::testing::TestWithParam<PictureCase> {};

// Run with the path, width and height as arguments. A failed assertion or an unreadable picture
// ends Python with a nonzero exit, which fails the test; what it prints is searched afterwards.
// getcolors returns None beyond 1048576 colours, so len would then fail.
const char* kCheckPicture = R"(
import sys, xml.etree.ElementTree as ET
path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
if path.endswith('.svg'):
    root = ET.parse(path).getroot()
    ns = '{http://www.w3.org/2000/svg}'
    assert root.tag == ns + 'svg', root.tag
    assert (int(root.get('width')), int(root.get('height'))) == (width, height)
    texts = [t.text for t in root.iter(ns + 'text')]
    print('paths', len(list(root.iter(ns + 'path'))), 'texts', len(texts))
    print('\n'.join(texts))
else:
    from PIL import Image
    im = Image.open(path)
    im.load()
    assert im.size == (width, height), im.size
    colours = im.convert('RGB').getcolors(1 << 20)
    print('colours', len(colours))
)";

TEST_P(PlotPicture, OpensWithItsSizeAndLabels) {
    const std::string out = TempDir() + "/" + GetParam().file;
    std::string output;
    ASSERT_EQ(RunCli("plot gamut " + out + " srgb " + kColordProPhoto + " --view " + GetParam().view + " --image " +
                         PrimariesImage(), &output), 0) << output;
    int width = 0, height = 0;
    const std::size_t at = output.find("wrote " + out + " (");
    ASSERT_NE(at, std::string::npos) << output;
    // Skips "wrote " (6 characters), the path and " (" (2 more), which is the 8, and lands on the
    // first digit of the width.
    ASSERT_EQ(std::sscanf(output.c_str() + at + out.size() + 8, "%dx%d", &width, &height), 2) << output;
    EXPECT_GT(width, 600);
    std::string check;
    ASSERT_EQ(RunPython(kCheckPicture, out + " " + std::to_string(width) + " " + std::to_string(height), &check), 0)
        << check;
    // The length test keeps the subtraction from wrapping below zero. The comparison is
    // case-sensitive, so ab.PNG goes to the branch for pixels.
    if (out.size() > 4 && out.compare(out.size() - 4, 4, ".svg") == 0) {
        EXPECT_NE(check.find("ProPhoto RGB"), std::string::npos) << check;
        EXPECT_NE(check.find("sRGB built-in"), std::string::npos) << check;
    } else {
        // Anti-aliased: far more than the palette's few colours.
        int colours = 0;
        ASSERT_EQ(std::sscanf(check.c_str(), "colours %d", &colours), 1) << check;
        EXPECT_GT(colours, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Views, PlotPicture,
                         ::testing::Values(PictureCase{"xy.svg", "xy"}, PictureCase{"xy.png", "xy"},
                                           PictureCase{"ab.svg", "ab"}, PictureCase{"ab.PNG", "ab"}));

// Exit 2 answers a command line that is wrong in itself: an unknown view, no gamut, an unknown
// kind of plot. Exit 1 answers one that reads well but cannot be carried out: a gray profile, a
// .jpg ending, a missing image.
TEST(PlotCommand, FailuresAreClear) {
    std::string output;
    EXPECT_EQ(RunCli("plot gamut " + TempDir() + "/g.png " + std::string(kFreeGray), &output), 1);
    EXPECT_NE(output.find("not an RGB or CMYK profile"), std::string::npos) << output;
    EXPECT_EQ(RunCli("plot gamut " + TempDir() + "/g.jpg srgb", &output), 1);
    EXPECT_NE(output.find(".svg or .png"), std::string::npos) << output;
    EXPECT_EQ(RunCli("plot gamut " + TempDir() + "/g.png srgb --view uv", &output), 2);
    EXPECT_NE(output.find("--view"), std::string::npos) << output;
    EXPECT_EQ(RunCli("plot gamut " + TempDir() + "/g.png", &output), 2);
    EXPECT_EQ(RunCli("plot hue x.png srgb", &output), 2);
    EXPECT_EQ(RunCli("plot gamut " + TempDir() + "/g.png srgb --image /nonexistent.png", &output), 1);
    EXPECT_NE(output.find("/nonexistent.png"), std::string::npos) << output;
}

#endif

}  // namespace
