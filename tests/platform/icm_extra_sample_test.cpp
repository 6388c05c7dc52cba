// The extra sample of xRGB and xBGR quads through TranslateBitmapBits: the
// destination's takes the source's when both have one, and is left alone
// when the source has none.
#include <gtest/gtest.h>

#include <vector>

#include "host/icc/BuiltinProfiles.h"
#include "platform/IcmProfile.h"
#include "platform/IcmTransform.h"

using namespace vyr_internal;

namespace {

// Sends a patterned bitmap through a two-profile transform, built-in sRGB to built-in Adobe RGB,
// and looks at one byte of each output pixel, the extra one. A Case gives the format on both sides
// together with the pixel size and the extra byte's position, because the test indexes the raw
// buffers itself. The colour bytes are not checked.
struct Case {
    BMFORMAT source;
    int sourceBytes, sourceExtra;  // pixel bytes, position of the extra byte (-1: none)
    BMFORMAT destination;
    int destinationBytes, destinationExtra;
};

class IcmExtraSample : public ::testing::TestWithParam<Case> {};

TEST_P(IcmExtraSample, FollowsTheSource) {
    const Case c = GetParam();
    // PROFILE holds a non-const pointer even for input, hence the cast.
    PROFILE srgb{PROFILE_MEMBUFFER, const_cast<unsigned char*>(sRGB_ICC), kSRGBProfileBytes};
    PROFILE adobe{PROFILE_MEMBUFFER, const_cast<unsigned char*>(AdobeRGB_ICC), kAdobeRGBProfileBytes};
    HPROFILE profiles[2] = {OpenColorProfileA(&srgb, PROFILE_READWRITE, 0, 0),
                            OpenColorProfileA(&adobe, PROFILE_READWRITE, 0, 0)};
    ASSERT_NE(profiles[0], nullptr);
    ASSERT_NE(profiles[1], nullptr);
    DWORD intents[2] = {INTENT_PERCEPTUAL, INTENT_PERCEPTUAL};
    HTRANSFORM t = CreateMultiProfileTransform(profiles, 2, intents, 2, BEST_MODE, INDEX_DONT_CARE);
    ASSERT_NE(t, nullptr);

    // Rows are packed and their strides passed explicitly: 37 pixels make 148 bytes as quads and
    // 111 as triplets, which isn't a multiple of four.
    const DWORD width = 37, height = 3;
    std::vector<unsigned char> in(width * height * c.sourceBytes), out(width * height * c.destinationBytes, 0xEE);
    // Neighbouring bytes differ by 29 modulo 256, so an extra byte taken from a wrong place in its
    // pixel has a different value.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = (unsigned char)(i * 29 + 7);
    ASSERT_TRUE(TranslateBitmapBits(t, in.data(), c.source, width, height, width * c.sourceBytes, out.data(),
                                    c.destination, width * c.destinationBytes, nullptr, 0));
    for (DWORD p = 0; p < width * height; ++p) {
        const unsigned char got = out[p * c.destinationBytes + c.destinationExtra];
        const unsigned char want = c.sourceExtra < 0 ? 0xEE : in[p * c.sourceBytes + c.sourceExtra];
        ASSERT_EQ(got, want) << "pixel " << p;
    }
    DeleteColorTransform(t);
    CloseColorProfile(profiles[0]);
    CloseColorProfile(profiles[1]);
}

// xRGB quads are B,G,R,X in memory; xBGR quads X,R,G,B.
INSTANTIATE_TEST_SUITE_P(Formats, IcmExtraSample,
                         ::testing::Values(Case{BM_xRGBQUADS, 4, 3, BM_xRGBQUADS, 4, 3},
                                           Case{BM_xRGBQUADS, 4, 3, BM_xBGRQUADS, 4, 0},
                                           Case{BM_xBGRQUADS, 4, 0, BM_xRGBQUADS, 4, 3},
                                           Case{BM_RGBTRIPLETS, 3, -1, BM_xRGBQUADS, 4, 3}));

}  // namespace
