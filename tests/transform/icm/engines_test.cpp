// The ICM engine beside engine 0 and Little CMS: the same conversions within one
// 8-bit code value, and Fill3DLut on the ICM engine for every table layout.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/icc/BuiltinProfiles.h"
#include "support/ExactReference.h"
#include "support/ImageSamples.h"
#include "support/TestSupport.h"
#include "transform/icm/IcmTestSupport.h"
#include "transform/icm/PlatformCallRecorder.h"
#include "transform/RecordingTransform.h"

using namespace vyr_internal;

using namespace vyr_test;

namespace {

// Compares conversions on the ICM engine with two references: engine 0 and a transform built
// directly with Little CMS. One parameterised suite converts the same random image on both engines
// for several profile pairs and demands equal colours. The other fills a 3D table for each layout,
// using the recorder to see whether and how the platform was called, then checks each node against
// the direct reference. A last test compares whole tables from the two engines. Each engine needs
// profiles opened for itself, so profiles are opened in pairs.
struct ProfilePair {
    const char* name;
    const char* from;  // null: built-in sRGB
    const char* to;    // null: built-in Adobe RGB (1998)
};

// The flag counts only when there is no path: it picks the built-in sRGB for the source side and
// Adobe RGB for the destination. A file that cannot be opened gives null, which the caller has to
// check.
std::unique_ptr<VYRColorManagementProfile> Open(VYRColorManagementAPI_ID api, const char* path, bool source) {
    if (path) return FileOn(api, path);
    return source ? SRGBOn(api) : AdobeOn(api);
}

// The names become part of the test names, so they must be unique and limited to characters that
// GoogleTest accepts there.
const ProfilePair kPairs[] = {
    {"BuiltinSRGBToAdobe", nullptr, nullptr},
    {"ColordSRGBToProPhotoV4", kColordSRGB, kColordProPhoto},
    {"ArgyllProPhotoToSRGBV2", kArgyllProPhoto, kArgyllSRGB},
};

class IcmBesideLcms : public ::testing::TestWithParam<ProfilePair> {};

// Random 8-bit colours with the primaries, white and black at the start.
void FillRandomColours(VYRImage& image, uint32_t seed) {
    // Full scale by sample type: 255 for 8-bit, 65535 for unsigned 16-bit, and 32767 for the
    // remaining case, the signed 15-bit samples.
    const unsigned top = image.GetPixelSize() == PixelSize_8U ? 255 : image.GetPixelSize() == PixelSize_16U ? 65535 : 32767;
    FillColourSamples(image, seed, 0, int(top));
    // The primaries, white and black at the start.
    const unsigned fixed[5][3] = {{top, 0, 0}, {0, top, 0}, {0, 0, top}, {top, top, top}, {0, 0, 0}};
    // Overwrites only the first pixels of row 0; the width check keeps it inside images narrower
    // than five pixels.
    for (int i = 0; i < 5 && i < image.GetWidth(); ++i) SetRGB(image, i, 0, fixed[i][0], fixed[i][1], fixed[i][2]);
}

// Planar RGB and interleaved XRGB, 8, 16 and 15-bit, are layouts both
// engines convert: both build their Little CMS transforms in the library's
// context, so the results are the same.
TEST_P(IcmBesideLcms, SameConversion) {
    const ProfilePair& pair = GetParam();
    // The ICM transform refuses profiles made for the other engine, so the same pair is opened
    // twice, once for each.
    auto lcmsFrom = Open(API_LCMS, pair.from, true), lcmsTo = Open(API_LCMS, pair.to, false);
    auto icmFrom = Open(API_ICM, pair.from, true), icmTo = Open(API_ICM, pair.to, false);
    ASSERT_TRUE(lcmsFrom && lcmsTo && icmFrom && icmTo) << pair.name;
    for (const VYRPixelType& type :
         {VYRPixelType(3, PixelSize_8U, PixelFormat_RGB), VYRPixelType(1, PixelSize_8U, PixelFormat_XRGB),
          VYRPixelType(3, PixelSize_16U, PixelFormat_RGB),
          VYRPixelType(3, PixelSize_16S, PixelFormat_RGB)}) {
        // Odd sizes, so that rows do not come out as a round number of bytes: a row of an 8-bit
        // plane has 37 samples.
        const int width = 37, height = 23;
        VYRMemoryImage source(width, height, type), viaLcms(width, height, type), viaIcm(width, height, type);
        // Both engines read this one source, and the fixed seed repeats the same colours on every
        // run.
        FillRandomColours(source, 99);
        auto engine0 = NewTransform(API_LCMS), engine1 = NewTransform(API_ICM);
        ASSERT_TRUE(engine0->Create(lcmsFrom.get(), &source, lcmsTo.get(), &viaLcms, 0));
        ASSERT_TRUE(engine1->Create(icmFrom.get(), &source, icmTo.get(), &viaIcm, 0));
        ASSERT_TRUE(engine0->Transform(&source, &viaLcms, nullptr));
        ASSERT_TRUE(engine1->Transform(&source, &viaIcm, nullptr)) << type.GetNbChannels() << " " << type.GetPixelSize();
        // The largest difference over the red, green and blue samples. The extra sample of XRGB is
        // left out, since it carries no colour.
        int worst = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int role = 0; role < 3; ++role) {
                    const int d = int(GetColour(viaLcms, x, y, role)) - int(GetColour(viaIcm, x, y, role));
                    worst = std::max(worst, std::abs(d));
                }
        EXPECT_EQ(worst, 0) << pair.name << " planes " << type.GetNbChannels() << " size " << type.GetPixelSize();
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, IcmBesideLcms, ::testing::ValuesIn(kPairs),
                         [](const auto& info) { return std::string(info.param.name); });

// Fill3DLut on the ICM engine: the layouts and sizes that the bitmap formats
// cover reach the platform once, in place on the caller's buffer, and every
// node holds Little CMS's conversion of its colour; the others stop at the
// bitmap format with two traces and leave the identity cube.
struct LutCase {
    const char* name;
    VYRPixelFormat format;
    VYRPixelSize size;
    DWORD bitmapFormat;           // 0: refused
    const char* refusalLocation;  // of GetBMFormat's trace
};

// GoogleTest finds this by argument lookup and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const LutCase& c, std::ostream* os) { *os << c.name; }

// All four 8-bit layouts are accepted, but of the wider ones only unsigned 16-bit RGB. The refusal
// location depends on the channel order and not on the sample type: 34 for BGR, 40 for RGB, 45 for
// XBGR and 50 for XRGB.
const LutCase kLutCases[] = {
    {"BGR8", PixelFormat_BGR, PixelSize_8U, BM_BGRTRIPLETS, nullptr},
    {"RGB8", PixelFormat_RGB, PixelSize_8U, BM_RGBTRIPLETS, nullptr},
    {"XBGR8", PixelFormat_XBGR, PixelSize_8U, BM_xBGRQUADS, nullptr},
    {"XRGB8", PixelFormat_XRGB, PixelSize_8U, BM_xRGBQUADS, nullptr},
    {"RGB16", PixelFormat_RGB, PixelSize_16U, BM_16b_RGB, nullptr},
    {"BGR16", PixelFormat_BGR, PixelSize_16U, 0, ".\\ColorManagementTransformICM(34)"},
    {"XBGR16", PixelFormat_XBGR, PixelSize_16U, 0, ".\\ColorManagementTransformICM(45)"},
    {"XRGB16", PixelFormat_XRGB, PixelSize_16U, 0, ".\\ColorManagementTransformICM(50)"},
    {"BGR16S", PixelFormat_BGR, PixelSize_16S, 0, ".\\ColorManagementTransformICM(34)"},
    {"RGB16S", PixelFormat_RGB, PixelSize_16S, 0, ".\\ColorManagementTransformICM(40)"},
    {"XBGR16S", PixelFormat_XBGR, PixelSize_16S, 0, ".\\ColorManagementTransformICM(45)"},
    {"XRGB16S", PixelFormat_XRGB, PixelSize_16S, 0, ".\\ColorManagementTransformICM(50)"},
    {"BGR16F", PixelFormat_BGR, PixelSize_16F, 0, ".\\ColorManagementTransformICM(34)"},
    {"RGB16F", PixelFormat_RGB, PixelSize_16F, 0, ".\\ColorManagementTransformICM(40)"},
    {"XBGR16F", PixelFormat_XBGR, PixelSize_16F, 0, ".\\ColorManagementTransformICM(45)"},
    {"XRGB16F", PixelFormat_XRGB, PixelSize_16F, 0, ".\\ColorManagementTransformICM(50)"},
};

class IcmFill3DLut : public ::testing::TestWithParam<LutCase> {};

TEST_P(IcmFill3DLut, ReachesThePlatformOnlyForTheBitmapFormats) {
    const LutCase& c = GetParam();
    const unsigned grid = 9;
    const unsigned sampleBytes = unsigned(VYRSampleByteSize(c.size));
    const unsigned pixelBytes = unsigned(PositionsOf(c.format).samples) * sampleBytes;
    // For RGB8 a pixel has 3 bytes, a row 9 * 3 = 27 and a slice 9 * 27 + 12 = 255. Rows follow
    // each other without gaps; only slices are padded.
    const unsigned rowPitch = grid * pixelBytes, slicePitch = grid * rowPitch + 12;  // padding after each slice
    // The fill byte 0x5A marks what nobody wrote. Both buffers start with it, so they can be
    // compared whole, padding included.
    std::vector<unsigned char> identity(grid * slicePitch, 0x5A);
    {
        // Gives the table as it stands before any conversion. It serves as the input colours for
        // the reference and as the expected content after a refusal.
        RecordingTransform recording;
        ASSERT_TRUE(recording.Fill3DLut(grid, c.format, c.size, rowPitch, slicePitch, identity.data()));
    }
    std::vector<unsigned char> buffer(grid * slicePitch, 0x5A);

    auto from = SRGBOn(API_ICM), to = AdobeOn(API_ICM);
    auto t = NewTransform(API_ICM);
    // Null pixel types are enough here, because Fill3DLut is told the layout in its own arguments.
    ASSERT_TRUE(t->Create(from.get(), nullptr, to.get(), nullptr, 0));
    // Built after the profiles and the transform, so that their allocations stay out of the count
    // checked further down.
    CountingAllocator allocator;
    ExpectTraces traces;
    PlatformCallRecorder calls;
    const bool ok = t->Fill3DLut(grid, c.format, c.size, rowPitch, slicePitch, buffer.data());
    EXPECT_EQ(allocator.Outstanding(), 0);

    if (!c.bitmapFormat) {
        EXPECT_FALSE(ok);
        EXPECT_TRUE(calls.bitmaps.empty());
        // The order of the traces is fixed: the format lookup reports first, then the conversion
        // that asked for it.
        EXPECT_EQ(traces.Traces(),
                  (std::vector<Trace>{{"unsupported pixel size", "VYRColorManagementTransformICM::GetBMFormat",
                                       c.refusalLocation},
                                      {"unsupported bitmap format", "VYRColorManagementTransformICM::DoTransform",
                                       ".\\ColorManagementTransformICM(80)"}}));
        // The cube is written before the format is refused, so a false result does not mean an
        // untouched buffer.
        EXPECT_EQ(buffer, identity);
        return;
    }
    ASSERT_TRUE(ok);
    EXPECT_TRUE(traces.Traces().empty());
    ASSERT_EQ(calls.bitmaps.size(), 1u);
    const auto& call = calls.bitmaps[0];
    // The caller's memory, converted where it is.
    EXPECT_EQ(call.source, buffer.data());
    EXPECT_EQ(call.destination, buffer.data());
    EXPECT_EQ(call.sourceFormat, BMFORMAT(c.bitmapFormat));
    EXPECT_EQ(call.destinationFormat, BMFORMAT(c.bitmapFormat));
    // Each slice is passed as one scanline: 9 * 9 = 81 pixels wide and 9 lines high. This works
    // because the rows of a slice are contiguous, and the slice pitch as stride steps over the 12
    // padding bytes.
    EXPECT_EQ(call.width, grid * grid);
    EXPECT_EQ(call.height, grid);
    EXPECT_EQ(call.sourceStride, slicePitch);
    EXPECT_EQ(call.destinationStride, slicePitch);
    EXPECT_EQ(allocator.Allocations(), 0);  // nothing allocated around the caller's table

    // Every node: the exact evaluation of the node's colour (within the
    // matrix-shaper tolerance), read by the host layout; the extra sample and
    // the slice padding are untouched.
    const Positions p = PositionsOf(c.format);
    const bool eight = sampleBytes == 1;
    cmsHPROFILE a = cmsOpenProfileFromMem(sRGB_ICC, kSRGBProfileBytes);
    cmsHPROFILE b = cmsOpenProfileFromMem(AdobeRGB_ICC, kAdobeRGBProfileBytes);
    // Works in plain RGB order for every layout, as the samples are picked by position below.
    // Without optimisation Little CMS evaluates the full pipeline instead of a shortened one,
    // which makes it fit as a reference.
    cmsHTRANSFORM ref = cmsCreateTransform(a, eight ? TYPE_RGB_8 : TYPE_RGB_16, b, eight ? TYPE_RGB_8 : TYPE_RGB_16,
                                           INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    // The finished transform no longer needs the profiles, so they can be closed before it is
    // used.
    cmsCloseProfile(a);
    cmsCloseProfile(b);
    ASSERT_NE(ref, nullptr);
    // Reads one sample by its position in the pixel. The copy through memcpy avoids an unaligned
    // 16-bit read from a byte buffer; red of RGB16, at position 2, starts at byte 4 of the node.
    auto sample = [&](const std::vector<unsigned char>& v, std::size_t node, int position) -> unsigned {
        if (eight) return v[node + position];
        uint16_t w;
        std::memcpy(&w, &v[node + 2 * position], 2);
        return w;
    };
    // Failures are summed and checked once at the end, so a broken table gives one message and not
    // one for each of its 729 nodes.
    int mismatches = 0;
    for (unsigned i = 0; i < grid; ++i) {
        for (unsigned j = 0; j < grid; ++j)
            for (unsigned k = 0; k < grid; ++k) {
                // For RGB8 the node with i = 1, j = 2, k = 3 starts at 255 + 2 * 27 + 3 * 3 = 318.
                const std::size_t node = i * slicePitch + j * rowPitch + k * pixelBytes;
                unsigned expected[3];
                if (eight) {
                    uint8_t in[3] = {uint8_t(sample(identity, node, p.red)), uint8_t(sample(identity, node, p.green)),
                                     uint8_t(sample(identity, node, p.blue))},
                            out[3];
                    cmsDoTransform(ref, in, out, 1);
                    for (int n = 0; n < 3; ++n) expected[n] = out[n];
                } else {
                    uint16_t in[3] = {uint16_t(sample(identity, node, p.red)), uint16_t(sample(identity, node, p.green)),
                                      uint16_t(sample(identity, node, p.blue))},
                             out[3];
                    cmsDoTransform(ref, in, out, 1);
                    for (int n = 0; n < 3; ++n) expected[n] = out[n];
                }
                // The allowed error depends on the sample width, so 8-bit and 16-bit tables are
                // judged on their own scales.
                const int tolerance = ExactTolerance(sampleBytes);
                mismatches += std::abs(int(sample(buffer, node, p.red)) - int(expected[0])) > tolerance;
                mismatches += std::abs(int(sample(buffer, node, p.green)) - int(expected[1])) > tolerance;
                mismatches += std::abs(int(sample(buffer, node, p.blue)) - int(expected[2])) > tolerance;
                // No tolerance here: the conversion must bring the extra sample through exactly as
                // the identity cube had it.
                if (p.extra >= 0) mismatches += sample(buffer, node, p.extra) != sample(identity, node, p.extra);
            }
        // For RGB8 these are bytes 243 to 254 of each slice, which must still hold the fill byte.
        for (unsigned pad = grid * rowPitch; pad < slicePitch; ++pad) mismatches += buffer[i * slicePitch + pad] != 0x5A;
    }
    cmsDeleteTransform(ref);
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, IcmFill3DLut, ::testing::ValuesIn(kLutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Fill3DLut on the ICM engine beside engine 0 for the table layout both convert
// (8-bit XRGB): the same table within one code value.
TEST(IcmFill3DLut, AgreesWithEngineZero) {
    // Here slices have no padding: 17 * 4 = 68 bytes a row and 17 * 68 = 1156 a slice. The buffer
    // is therefore an unbroken run of 4-byte pixels, which the comparison below relies on.
    const unsigned grid = 17, rowPitch = grid * 4, slicePitch = grid * rowPitch;
    std::vector<unsigned char> viaLcms(grid * slicePitch, 0), viaIcm(grid * slicePitch, 0);
    const VYRPixelType xrgb(1, PixelSize_8U, PixelFormat_XRGB);
    auto lcmsFrom = SRGBOn(API_LCMS), lcmsTo = AdobeOn(API_LCMS), icmFrom = SRGBOn(API_ICM), icmTo = AdobeOn(API_ICM);
    auto engine0 = NewTransform(API_LCMS), engine1 = NewTransform(API_ICM);
    ASSERT_TRUE(engine0->Create(lcmsFrom.get(), &xrgb, lcmsTo.get(), &xrgb, 0));
    ASSERT_TRUE(engine1->Create(icmFrom.get(), &xrgb, icmTo.get(), &xrgb, 0));
    ASSERT_TRUE(engine0->Fill3DLut(grid, PixelFormat_XRGB, PixelSize_8U, rowPitch, slicePitch, viaLcms.data()));
    ASSERT_TRUE(engine1->Fill3DLut(grid, PixelFormat_XRGB, PixelSize_8U, rowPitch, slicePitch, viaIcm.data()));
    int worst = 0;
    // XRGB is stored as B, G, R, X, so every index with remainder 3 is the extra sample and is
    // skipped.
    for (std::size_t n = 0; n < viaLcms.size(); ++n)
        if (n % 4 != 3) worst = std::max(worst, std::abs(int(viaLcms[n]) - int(viaIcm[n])));
    EXPECT_LE(worst, 1);
}

}  // namespace
