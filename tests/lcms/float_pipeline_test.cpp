// The float-pipeline plug-in of the library's Little CMS context against the
// exact evaluation of the same profiles: table-based (LUT) profiles made by
// ArgyllCMS (tests/data/lcms, XYZ and Lab tables, with and without a matrix,
// 9 to 33 grid points), Ghostscript's CMYK table profile, and gray with a Lab
// connection space, each with real matrix/TRC profiles on the other side.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <string>
#include <vector>

#include "host/utils/VYRCpu.h"
#include "lcms/FloatPipelinePlugin.h"
#include "lcms/LittleCmsContext.h"
#include "lcms/MatrixShaperPlugin.h"
#include "support/ExactReference.h"
#include "support/LcmsCodes.h"

using namespace vyr_internal;

using namespace vyr_test;

namespace {

// Checks transforms between pairs of ICC profiles opened in the library's context, judging the
// output codes rather than the inner stages. One test compares them with an exact evaluation over
// several buffer layouts; the other runs a single transform twice, with portable code forced off
// and then on, and demands identical bytes. Sample codes are packed, transformed and, for the
// exact comparison, unpacked again, so channel count, sample width and planar flag must agree at
// each step or the bytes are misread.
const std::string kData = std::string(VYR_TEST_DATA_DIR) + "/lcms/";
const std::string kColord = "/usr/share/color/icc/colord/";
const std::string kFree = "/usr/share/color/icc/";
const std::string kGhostscript = "/usr/share/color/icc/ghostscript/";  // libgs-common

// The channel counts must fit the two profiles, because pixel formats and buffer sizes are both
// computed from them. The tolerance applies to 16-bit output only; 8-bit output is held to one
// code for each pair.
struct Pair {
    const char* name;
    std::string from, to;
    int inChannels, outChannels;
    cmsUInt32Number intent;
    int tolerance16;  // in 16-bit codes
};

void PrintTo(const Pair& p, std::ostream* os) { *os << p.name; }

std::vector<Pair> Pairs() {
    const std::string& d = kData;
    const std::string& c = kColord;
    const std::string& f = kFree;
    return {
        {"ProPhotoToXyzTable", c + "ProPhotoRGB.icc", d + "lut-xyz-srgb.icc", 3, 3, INTENT_RELATIVE_COLORIMETRIC, 32},
        {"XyzTableToSrgb", d + "lut-xyz-srgb.icc", c + "sRGB.icc", 3, 3, INTENT_PERCEPTUAL, 32},
        {"LabTableToAdobe", d + "lut-lab-rec2020.icc", c + "AdobeRGB1998.icc", 3, 3, INTENT_PERCEPTUAL, 32},
        {"SrgbToLabTable", c + "sRGB.icc", d + "lut-lab-rec2020.icc", 3, 3, INTENT_PERCEPTUAL, 32},
        {"LabTableToSrgb", d + "lut-lab-prophoto.icc", c + "sRGB.icc", 3, 3, INTENT_RELATIVE_COLORIMETRIC, 32},
        {"TableToTable", d + "lut-lab-prophoto.icc", d + "lut-xyz-srgb.icc", 3, 3, INTENT_PERCEPTUAL, 32},
        {"XyzMatrixTableToSrgb", d + "lut-xyzmatrix-clay.icc", c + "sRGB.icc", 3, 3, INTENT_PERCEPTUAL, 32},
        {"SrgbToXyzMatrixTable", c + "sRGB.icc", d + "lut-xyzmatrix-clay.icc", 3, 3, INTENT_PERCEPTUAL, 32},
        {"TableAbsolute", d + "lut-xyz-srgb.icc", c + "AdobeRGB1998.icc", 3, 3, INTENT_ABSOLUTE_COLORIMETRIC, 32},
        {"GrayToLabGray", f + "Gray.icc", f + "Gray-CIE_L.icc", 1, 1, INTENT_PERCEPTUAL, 16},
        {"LabGrayToSrgb", f + "Gray-CIE_L.icc", c + "sRGB.icc", 1, 3, INTENT_PERCEPTUAL, 16},
        {"SrgbToLabGray", c + "sRGB.icc", f + "Gray-CIE_L.icc", 3, 1, INTENT_PERCEPTUAL, 16},
        {"LabGrayToTable", f + "Gray-CIE_L.icc", d + "lut-lab-rec2020.icc", 1, 3, INTENT_PERCEPTUAL, 32},
        {"SrgbToCmykTable", c + "sRGB.icc", kGhostscript + "default_cmyk.icc", 3, 4, INTENT_PERCEPTUAL, 32},
        {"CmykTableToAdobe", kGhostscript + "default_cmyk.icc", c + "AdobeRGB1998.icc", 4, 3,
         INTENT_RELATIVE_COLORIMETRIC, 32},
    };
}

// Owns both handles, so they are closed even when a failed ASSERT returns early from the test.
// Each handle is tested on its own because one open can fail while the other succeeds.
struct Profiles {
    explicit Profiles(const Pair& p)
        : from(cmsOpenProfileFromFileTHR(VYRLittleCmsContext(), p.from.c_str(), "r")),
          to(cmsOpenProfileFromFileTHR(VYRLittleCmsContext(), p.to.c_str(), "r")) {}
    ~Profiles() {
        if (from) cmsCloseProfile(from);
        if (to) cmsCloseProfile(to);
    }
    cmsHPROFILE from, to;
};

// Widths are bytes per sample, not per pixel. With inPlace set, the input buffer also receives the
// output, so both sides need the same pixel size.
struct Layout {
    const char* name;
    int inBytes, outBytes;
    bool planar, inPlace;
};

class FloatPipelinePair : public ::testing::TestWithParam<Pair> {};

TEST_P(FloatPipelinePair, MatchesTheExactEvaluation) {
    const Pair& p = GetParam();
    Profiles profiles(p);
    ASSERT_TRUE(profiles.from && profiles.to);
    ExactReference exact(profiles.from, p.inChannels, profiles.to, p.outChannels, p.intent);
    ASSERT_TRUE(exact.ok());
    const Layout layouts[] = {{"8", 1, 1, false, false},      {"16", 2, 2, false, false},
                              {"8to16", 1, 2, false, false},  {"16to8", 2, 1, false, false},
                              {"planar8", 1, 1, true, false}, {"inPlace16", 2, 2, false, true}};
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        // Output pixels wider than input pixels would overrun a shared buffer: from 3 to 4
        // channels at 16 bits, each 6-byte pixel would become 8 bytes.
        if (l.inPlace && p.inChannels != p.outChannels) continue;
        const std::vector<uint32_t> codes = TestCodes(p.inChannels, l.inBytes, 20000);
        // The vector holds one entry per channel, while cmsDoTransform counts pixels.
        const std::size_t pixels = codes.size() / std::size_t(p.inChannels);
        cmsHTRANSFORM t = cmsCreateTransformTHR(VYRLittleCmsContext(), profiles.from,
                                                CodeFormat(p.inChannels, l.inBytes, l.planar), profiles.to,
                                                CodeFormat(p.outChannels, l.outBytes, l.planar), p.intent, 0);
        ASSERT_TRUE(t);
        // Close colours alone would not show which code produced them, so the test also requires
        // that the float pipeline took the transform and the matrix shaper did not.
        EXPECT_TRUE(IsFloatPipelineTransform(t));
        EXPECT_FALSE(IsMatrixShaperTransform(t));
        // Left non-const because the in-place layout overwrites it; the exact evaluation below
        // reads the untouched codes instead.
        std::vector<unsigned char> in = PackCodes(codes, p.inChannels, l.inBytes, l.planar);
        std::vector<unsigned char> out(pixels * std::size_t(p.outChannels) * std::size_t(l.outBytes));
        if (l.inPlace) {
            cmsDoTransform(t, in.data(), in.data(), cmsUInt32Number(pixels));
            out = in;
        } else {
            cmsDoTransform(t, in.data(), out.data(), cmsUInt32Number(pixels));
        }
        cmsDeleteTransform(t);
        const std::vector<uint32_t> got = UnpackCodes(out, pixels, p.outChannels, l.outBytes, l.planar);
        // Input and output scales are chosen separately. For 8to16 the codes are evaluated against
        // 255 and the results compared against 65535, where one 8-bit step is 257 codes, so a
        // tolerance of 32 is about an eighth of a step.
        const CodeErrors e =
            CompareCodes(got, exact.Evaluate(codes.data(), pixels, l.inBytes == 1 ? 255.0 : 65535.0),
                         l.outBytes == 1 ? 255.0 : 65535.0);
        if (l.outBytes == 1) {
            EXPECT_EQ(e.beyondOne, 0u);
            EXPECT_LE(e.max, 1.0);
        } else {
            EXPECT_LE(e.max, double(p.tolerance16));
        }
    }
}

// The portable and the vector evaluator give the same bytes, tails included.
TEST_P(FloatPipelinePair, PortableAndVectorCodeGiveTheSameBytes) {
    const Pair& p = GetParam();
    Profiles profiles(p);
    ASSERT_TRUE(profiles.from && profiles.to);
    for (int bytes : {1, 2}) {
        cmsHTRANSFORM t =
            cmsCreateTransformTHR(VYRLittleCmsContext(), profiles.from, CodeFormat(p.inChannels, bytes, false),
                                  profiles.to, CodeFormat(p.outChannels, bytes, false), p.intent, 0);
        ASSERT_TRUE(t);
        const std::vector<uint32_t> codes = TestCodes(p.inChannels, bytes, 30011);
        const std::size_t pixels = codes.size() / std::size_t(p.inChannels);
        const std::vector<unsigned char> in = PackCodes(codes, p.inChannels, bytes, false);
        std::vector<unsigned char> vector(pixels * std::size_t(p.outChannels) * std::size_t(bytes));
        std::vector<unsigned char> portable(vector.size());
        // The returned setting is kept and put back after both runs. No ASSERT may come in
        // between, since its early return would leave the forced setting in place for later tests.
        const bool was = VYRCpuForcePortable(false);
        cmsDoTransform(t, in.data(), vector.data(), cmsUInt32Number(pixels));
        VYRCpuForcePortable(true);
        cmsDoTransform(t, in.data(), portable.data(), cmsUInt32Number(pixels));
        VYRCpuForcePortable(was);
        cmsDeleteTransform(t);
        // Compared as raw bytes with no tolerance. Using EXPECT_TRUE on the comparison keeps a
        // failure message to the sample width instead of printing the buffers.
        EXPECT_TRUE(vector == portable) << bytes << " bytes";
    }
}

// GoogleTest builds test names from these strings, so each name in the table must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(TableAndLabGray, FloatPipelinePair, ::testing::ValuesIn(Pairs()),
                         [](const ::testing::TestParamInfo<Pair>& info) { return std::string(info.param.name); });

}  // namespace
