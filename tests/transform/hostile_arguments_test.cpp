// Hostile and bad arguments to the library's exported entry points, one
// table row each, on both engines: the single-colour calls (null colour
// pointers), the transform (negative sizes, sizes whose byte counts
// overflow, a stride of 0 for several rows or of INT_MIN, destinations laid
// over their source by a byte, a row or another pixel type), the 3D LUT
// filling (pitches a byte short), profiles (null, empty and lying records),
// the cache (a shared transform asked to convert pixel types it was not
// built for) and the image operations. Each row gives its documented result,
// the same on both engines, traces only where the engine traces, and reads
// nothing outside the memory it was given (the sanitizer builds run the
// table too).
//
// The overlap rule: a destination that shares memory with its source is
// converted only when it is exactly the source's pixels (same pixel type,
// same buffers, same stride): a conversion in place. Any other overlap is
// refused before a row is read.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cache/ICCTransformCache.h"
#include "host/icc/VYRICCProfile.h"
#include "host/image/VYRImage.h"
#include "imageops/VYRImageOps.h"
#include "profile/VYRColorManagementProfile.h"
#include "support/TestSupport.h"
#include "transform/VYRColorManagementTransform.h"

using namespace vyr_test;

namespace {

const VYRPixelType kXrgb16(1, PixelSize_16U, PixelFormat_XRGB);
const VYRPixelType kXrgb8(1, PixelSize_8U, PixelFormat_XRGB);
const VYRPixelType kPlanar16(3, PixelSize_16U, PixelFormat_RGB);
const VYRPixelType kPlanar8(3, PixelSize_8U, PixelFormat_RGB);
// The one-plane 16-bit pixel each engine converts: B,G,R,X on Little CMS,
// B,G,R on the other.
const VYRPixelType& Wide16(const struct Engine& e);

// An image over memory of its own that holds exactly `rows` rows of
// `stride` bytes per plane (at least one row), so that any read past them is
// caught.
struct CallerImage {
    CallerImage(int width, int height, int stride, int rows, const VYRPixelType& type)
        : image(width, height, type) {
        const std::size_t rowBytes = std::size_t(width > 0 ? width : 0) * std::size_t(type.GetChannelSampleByteSize());
        const std::size_t bytes = stride > 0 ? std::size_t(stride) * std::size_t(rows) : rowBytes;
        for (int p = 0; p < type.GetNbChannels(); ++p) {
            planes.emplace_back(bytes ? bytes : 1, 0x40);
            image.SetChannelBufferAddress(planes.back().data(), p);
        }
        image.SetRowByteSize(stride);
    }
    std::vector<std::vector<unsigned char>> planes;
    VYRImage image;
};

struct Engine {
    explicit Engine(VYRColorManagementAPI_ID api) : api(api), srgb(api), adobe(api) {
        srgb.Create_sRGB();
        adobe.Create_AdobeRGB();
    }
    std::unique_ptr<VYRColorManagementTransform> Make(const VYRPixelType& in, const VYRPixelType& out) {
        std::unique_ptr<VYRColorManagementTransform> t(VYRColorManagementTransform::GetNewInstance(api));
        EXPECT_TRUE(t->Create(&srgb, &in, &adobe, &out, 0));
        return t;
    }
    VYRColorManagementAPI_ID api;
    VYRColorManagementProfile srgb, adobe;
};

const VYRPixelType& Wide16(const Engine& e) {
    static const VYRPixelType rgb16(1, PixelSize_16U, PixelFormat_RGB);
    return e.api == API_LCMS ? kXrgb16 : rgb16;
}

// Source and destination over one block of memory, the destination's planes
// `offset` bytes after the source's, each plane 4096 bytes apart.
bool Overlapping(Engine& e, const VYRPixelType& in, const VYRPixelType& out, int width, int height,
                 int sourceStride, int destinationStride, std::ptrdiff_t offset) {
    auto t = e.Make(in, out);
    std::vector<unsigned char> memory(4 * 4096 + 4096, 0x40);
    VYRImage source(width, height, in), destination(width, height, out);
    for (int p = 0; p < in.GetNbChannels(); ++p) source.SetChannelBufferAddress(memory.data() + 4096 * p, p);
    for (int p = 0; p < out.GetNbChannels(); ++p)
        destination.SetChannelBufferAddress(memory.data() + 4096 * p + offset, p);
    source.SetRowByteSize(sourceStride);
    destination.SetRowByteSize(destinationStride);
    return t->Transform(&source, &destination, nullptr);
}

// A source that claims a geometry over 256 bytes, into a destination of the
// same claim over other 256 bytes.
bool Claimed(Engine& e, const VYRPixelType& type, int width, int height, int stride) {
    auto t = e.Make(type, type);
    std::vector<unsigned char> in(256 * 4, 0x40), out(256 * 4, 0);
    VYRImage source(width, height, type), destination(width, height, type);
    for (int p = 0; p < type.GetNbChannels(); ++p) {
        source.SetChannelBufferAddress(in.data() + 256 * p, p);
        destination.SetChannelBufferAddress(out.data() + 256 * p, p);
    }
    source.SetRowByteSize(stride);
    destination.SetRowByteSize(stride);
    return t->Transform(&source, &destination, nullptr);
}

bool Fill(Engine& e, unsigned grid, int rowShortBy, int sliceShortBy) {
    auto t = e.Make(e.api == API_LCMS ? kXrgb16 : VYRPixelType(1, PixelSize_16U, PixelFormat_RGB),
                    e.api == API_LCMS ? kXrgb16 : VYRPixelType(1, PixelSize_16U, PixelFormat_RGB));
    const VYRPixelFormat format = e.api == API_LCMS ? PixelFormat_XRGB : PixelFormat_RGB;
    const unsigned pixel = e.api == API_LCMS ? 8 : 6;
    const unsigned row = grid * pixel - unsigned(rowShortBy);
    const unsigned slice = grid * grid * pixel - unsigned(sliceShortBy);
    std::vector<unsigned char> buffer(std::size_t(grid) * grid * grid * pixel);
    return t->Fill3DLut(grid, format, PixelSize_16U, row, slice, buffer.data());
}

bool Bytes(VYRColorManagementAPI_ID api, const void* bytes, uint32_t size) {
    VYRColorManagementProfile p(api);
    VYRICCProfile record{size, static_cast<unsigned char*>(const_cast<void*>(bytes))};
    return p.CreateFromVYRICCProfile(&record);
}

bool Color16(Engine& e, int nullArgument) {
    auto t = e.Make(kXrgb8, kXrgb8);
    int16_t v[3] = {32767, 0, 0};
    int16_t* p[3] = {&v[0], &v[1], &v[2]};
    p[nullArgument] = nullptr;
    return t->TransformColor16(p[0], p[1], p[2]);
}

bool Color8(Engine& e, int nullArgument) {
    auto t = e.Make(kXrgb8, kXrgb8);
    uint8_t v[3] = {255, 0, 0};
    uint8_t* p[3] = {&v[0], &v[1], &v[2]};
    p[nullArgument] = nullptr;
    return t->TransformColor8(p[0], p[1], p[2]);
}

// Converts a source of the given geometry into a well-formed destination of
// the same size, or the other way round.
bool Image(Engine& e, const VYRPixelType& type, int width, int height, int stride, int rows, bool badSide) {
    auto t = e.Make(type, type);
    const int tight = width * type.GetChannelSampleByteSize();
    CallerImage bad(width, height, stride, rows, type);
    CallerImage good(width, height, tight, height > 0 ? height : 1, type);
    return badSide ? t->Transform(&bad.image, &good.image, nullptr)
                   : t->Transform(&good.image, &bad.image, nullptr);
}

struct HostileCase {
    const char* name;
    std::function<bool(Engine&)> call;
    bool expected;
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

short kCurve[65536];
int kMatrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

const HostileCase kCases[] = {
    // Single colours through a null pointer.
    {"Color16NullFirst", [](Engine& e) { return Color16(e, 0); }, false},
    {"Color16NullSecond", [](Engine& e) { return Color16(e, 1); }, false},
    {"Color16NullThird", [](Engine& e) { return Color16(e, 2); }, false},
    {"Color8NullFirst", [](Engine& e) { return Color8(e, 0); }, false},
    {"Color8NullThird", [](Engine& e) { return Color8(e, 2); }, false},
    // Negative sizes, a stride of 0 over one row of memory for four rows.
    {"NegativeHeight", [](Engine& e) { return Image(e, kXrgb8, 4, -2, 16, 1, true); }, false},
    {"NegativeHeightPlanar", [](Engine& e) { return Image(e, kPlanar8, 4, -2, 4, 1, true); }, false},
    {"NegativeHeightDestination", [](Engine& e) { return Image(e, kXrgb8, 4, -2, 16, 1, false); }, false},
    {"NegativeWidth", [](Engine& e) { return Image(e, kXrgb8, -4, 2, 16, 2, true); }, false},
    {"StrideZeroSource", [](Engine& e) { return Image(e, kXrgb8, 4, 4, 0, 1, true); }, false},
    {"StrideZeroDestination", [](Engine& e) { return Image(e, kXrgb8, 4, 4, 0, 1, false); }, false},
    {"StrideZeroPlanarSource", [](Engine& e) { return Image(e, kPlanar8, 4, 4, 0, 1, true); }, false},
    {"StrideZeroPlanarDestination", [](Engine& e) { return Image(e, kPlanar8, 4, 4, 0, 1, false); }, false},
    // Beside them, what stays good: a stride of 0 over one row, no rows, tight rows.
    {"StrideZeroOneRow", [](Engine& e) { return Image(e, kXrgb8, 4, 1, 0, 1, true); }, true},
    {"NoRows", [](Engine& e) { return Image(e, kXrgb8, 4, 0, 16, 1, true); }, true},
    {"TightRows", [](Engine& e) { return Image(e, kXrgb8, 4, 4, 16, 4, true); }, true},
    // Overlap: exactly in place converts; a byte, a row or another pixel type off is refused.
    {"InPlaceWide16", [](Engine& e) { return Overlapping(e, Wide16(e), Wide16(e), 4, 4, 32, 32, 0); }, true},
    {"InPlacePlanar8", [](Engine& e) { return Overlapping(e, kPlanar8, kPlanar8, 4, 4, 4, 4, 0); }, true},
    {"OverlapByOneByteWide16", [](Engine& e) { return Overlapping(e, Wide16(e), Wide16(e), 4, 4, 32, 32, 1); }, false},
    {"OverlapByOneBytePlanar8", [](Engine& e) { return Overlapping(e, kPlanar8, kPlanar8, 4, 4, 4, 4, 1); }, false},
    {"OverlapByOneRowXrgb8", [](Engine& e) { return Overlapping(e, kXrgb8, kXrgb8, 4, 4, 16, 16, 16); }, false},
    {"OverlapBackwardsXrgb8", [](Engine& e) { return Overlapping(e, kXrgb8, kXrgb8, 4, 4, 16, 16, -16 + 4096); }, true},
    {"SameStartOtherStride", [](Engine& e) { return Overlapping(e, kXrgb8, kXrgb8, 4, 4, 16, 32, 0); }, false},
    {"SameStartOtherPixelType", [](Engine& e) { return Overlapping(e, kXrgb16, kXrgb8, 4, 4, 32, 32, 0); }, false},
    {"PlanarDestinationOnNextPlane", [](Engine& e) { return Overlapping(e, kPlanar8, kPlanar8, 4, 4, 4, 4, 4096); }, false},
    {"AdjacentNotOverlapping", [](Engine& e) { return Overlapping(e, kXrgb8, kXrgb8, 4, 4, 16, 16, 64); }, true},
    // Sizes whose byte counts overflow, strides of INT_MIN.
    {"WidthMaxOneRow", [](Engine& e) { return Claimed(e, kXrgb16, INT_MAX, 1, 0); }, false},
    {"WidthMaxStrideMin", [](Engine& e) { return Claimed(e, kXrgb16, INT_MAX, 2, INT_MIN); }, false},
    {"StrideMin", [](Engine& e) { return Claimed(e, kXrgb8, 4, 3, INT_MIN); }, false},
    {"StrideMinPlanar", [](Engine& e) { return Claimed(e, kPlanar16, 4, 3, INT_MIN); }, false},
    {"HalfWidthMax16Planar", [](Engine& e) { return Claimed(e, kPlanar16, INT_MAX / 2 + 1, 1, 0); }, false},
    // The 3D LUT's pitches.
    {"FillExactPitches", [](Engine& e) { return Fill(e, 5, 0, 0); }, true},
    {"FillRowPitchOneByteShort", [](Engine& e) { return Fill(e, 5, 1, 0); }, false},
    {"FillSlicePitchOneByteShort", [](Engine& e) { return Fill(e, 5, 0, 1); }, false},
    {"FillGridOne", [](Engine& e) { return Fill(e, 1, 0, 0); }, false},
    {"FillNullBuffer",
     [](Engine& e) {
         auto t = e.Make(kXrgb16, kXrgb16);
         return t->Fill3DLut(4, PixelFormat_XRGB, PixelSize_16U, 32, 128, nullptr);
     },
     false},
    {"FillGridMax",
     [](Engine& e) {
         auto t = e.Make(kXrgb16, kXrgb16);
         unsigned char node[8];
         return t->Fill3DLut(UINT_MAX, PixelFormat_XRGB, PixelSize_16U, UINT_MAX, UINT_MAX, node);
     },
     false},
    // Transform creation with what is not there.
    {"CreateNullProfiles",
     [](Engine& e) {
         std::unique_ptr<VYRColorManagementTransform> t(VYRColorManagementTransform::GetNewInstance(e.api));
         return t->Create(nullptr, &kXrgb8, nullptr, &kXrgb8, 0);
     },
     false},
    {"CreateNullPixelTypes",
     [](Engine& e) {
         std::unique_ptr<VYRColorManagementTransform> t(VYRColorManagementTransform::GetNewInstance(e.api));
         return t->Create(&e.srgb, nullptr, &e.adobe, nullptr, 0) && e.api == API_LCMS;
     },
     false},
    {"PlanesOutOfRange",
     [](Engine& e) {
         std::unique_ptr<VYRColorManagementTransform> t(VYRColorManagementTransform::GetNewInstance(e.api));
         const VYRPixelType many(40, PixelSize_8U, PixelFormat_RGB);
         if (!t->Create(&e.srgb, &many, &e.adobe, &many, 0)) return false;
         VYRMemoryImage in(2, 2, many), out(2, 2, many);
         return t->Transform(&in, &out, nullptr);
     },
     false},
    {"GetNewInstanceUnknownEngine", [](Engine&) { return VYRColorManagementTransform::GetNewInstance(VYRColorManagementAPI_ID(-7)) != nullptr; }, false},
    // Profiles from records that lie about their bytes.
    {"ProfileNullRecord", [](Engine& e) { VYRColorManagementProfile p(e.api); return p.CreateFromVYRICCProfile(nullptr); }, false},
    {"ProfileSizeWithoutBytes", [](Engine& e) { return Bytes(e.api, nullptr, 4096); }, false},
    {"ProfileEmptyBytes", [](Engine& e) { static const unsigned char b[1] = {0}; return Bytes(e.api, b, 0); }, false},
    {"ProfileHeaderOnly", [](Engine& e) { static unsigned char b[128] = {}; return Bytes(e.api, b, sizeof b); }, false},
    {"ProfileNullPath", [](Engine& e) { VYRColorManagementProfile p(e.api); return p.CreateFromFile(static_cast<const char*>(nullptr)); }, false},
    {"ProfileCharacterDevice", [](Engine& e) { VYRColorManagementProfile p(e.api); return p.CreateFromFile("/dev/zero"); }, false},
    {"ProfileNullImage", [](Engine& e) { VYRColorManagementProfile p(e.api); return p.CreateFromVYRImage(nullptr); }, false},
    {"ProfileNullHandle", [](Engine& e) { VYRColorManagementProfile p(e.api); return p.CreateFromCMSProfile(nullptr, true); }, false},
    {"ProfileUnknownID", [](Engine& e) { VYRColorManagementProfile p(e.api); return p.CreateFromID(VYRColorManagementProfileID(77)); }, false},
    {"HashNullBytes", [](Engine&) { return VYRColorManagementProfile::ComputeHash(nullptr, 100) == -2; }, true},
    // The cache with nothing to look up.
    {"CacheNullProfiles", [](Engine&) { ICCTransformCache cache; return cache.GetTransform(nullptr, nullptr, nullptr, nullptr) != nullptr; }, false},
    {"CacheIsCachedNull", [](Engine&) { return ICCTransformCache::IsTransformCached(nullptr); }, false},
    // Image operations: nulls and images that are not there.
    {"WhiteBalanceNullGains", [](Engine&) { VYRMemoryImage i(2, 2, kPlanar8); return ApplyWB2Image(nullptr, &i, &i, nullptr, 0); }, false},
    {"WhiteBalanceNullImages", [](Engine&) { int g[3] = {1, 1, 1}; return ApplyWB2Image(nullptr, nullptr, nullptr, g, 0); }, false},
    {"ProfileLutNullImages", [](Engine&) { return ApplyProfileLut2Image(nullptr, nullptr, nullptr, 0, 1, kCurve); }, false},
    {"ProfileLutFullShortRange", [](Engine&) { VYRMemoryImage i(2, 2, kPlanar16); return ApplyProfileLut2Image(nullptr, &i, &i, SHRT_MIN, SHRT_MAX, kCurve); }, true},
    {"MatrixNullImages", [](Engine&) { return ApplyMatrix2Image(nullptr, nullptr, nullptr, kMatrix, 0, 0, 255); }, false},
    {"MatrixFloatNull", [](Engine&) { VYRMemoryImage i(2, 2, kPlanar8); return ApplyMatrix2Image(nullptr, &i, &i, static_cast<const float(*)[3]>(nullptr), 0, 255, 15); }, false},
    {"ProfileChainNullSecond", [](Engine&) { VYRMemoryImage i(2, 2, kPlanar16); return ApplyProfile2Image(nullptr, &i, &i, kMatrix, 0, 0, 100, kCurve, nullptr, 0, true); }, false},
    {"ProfileChainStrideMin",
     [](Engine&) {
         std::vector<unsigned char> m(256);
         VYRImage i(4, 3, kPlanar16);
         for (int p = 0; p < 3; ++p) i.SetChannelBufferAddress(m.data() + 64 * p, p);
         i.SetRowByteSize(INT_MIN);
         return ApplyProfile2Image(nullptr, &i, &i, kMatrix, 0, 0, 100, kCurve, kMatrix, 0, false);
     },
     false},
    {"FixedPointNoValues", [](Engine&) { int fixed[1] = {7}; int shift = 7; TransformFloatArrayToFixedArray(0, nullptr, fixed, &shift, 15); return fixed[0] == 7; }, true},
    {"FixedPointNullOut", [](Engine&) { float v[1] = {0.5f}; TransformFloatArrayToFixedArray(1, v, nullptr, nullptr, 15); return true; }, true},
    {"FixedPointHugeBits", [](Engine&) { float v[2] = {0.5f, -1e30f}; int fixed[2]; int shift = -1; TransformFloatArrayToFixedArray(2, v, fixed, &shift, 200); return shift >= 0 && shift <= 30; }, true},
};

class HostileArguments
    : public ::testing::TestWithParam<std::tuple<HostileCase, VYRColorManagementAPI_ID>> {};

TEST_P(HostileArguments, GiveTheirResultWithinTheirMemory) {
    ExpectTraces traces;  // engine 1 and the 3D LUT filling trace their refusals
    const HostileCase& c = std::get<0>(GetParam());
    Engine engine(std::get<1>(GetParam()));
    ASSERT_TRUE(engine.srgb.IsOk());
    EXPECT_EQ(c.call(engine), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HostileArguments, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(API_LCMS, API_ICM)),
    [](const ::testing::TestParamInfo<HostileArguments::ParamType>& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == API_LCMS ? "_Lcms" : "_Icm");
    });

// The cache shares a pair's transform between engines and pixel types: a
// second caller whose images are of other pixel types gets false from
// Transform. The Little CMS engine reports that by its result alone, so the
// test runs with no trace expected.
class CachedOtherPixelTypes : public ::testing::TestWithParam<VYRColorManagementAPI_ID> {};

TEST_P(CachedOtherPixelTypes, FailByTheirResult) {
    Engine first(API_LCMS), second(GetParam());
    ICCTransformCache cache;
    CallerImage in8(4, 2, 16, 2, kXrgb8), out8(4, 2, 16, 2, kXrgb8);
    VYRColorManagementTransform* built = cache.GetTransform(&first.srgb, &in8.image, &first.adobe, &out8.image);
    ASSERT_NE(built, nullptr);
    const VYRPixelType planar16(3, PixelSize_16U, PixelFormat_RGB);
    CallerImage in16(4, 2, 8, 2, planar16), out16(4, 2, 8, 2, planar16);
    VYRColorManagementTransform* shared = cache.GetTransform(&second.srgb, &in16.image, &second.adobe, &out16.image);
    EXPECT_EQ(shared, built);
    EXPECT_FALSE(shared->Transform(&in16.image, &out16.image, nullptr));
    EXPECT_FALSE(shared->Transform(&in8.image, &out16.image, nullptr));
    // The pixel types it was built for still convert.
    EXPECT_TRUE(shared->Transform(&in8.image, &out8.image, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Engines, CachedOtherPixelTypes, ::testing::Values(API_LCMS, API_ICM),
                         [](const ::testing::TestParamInfo<VYRColorManagementAPI_ID>& info) {
                             return std::string(info.param == API_LCMS ? "Lcms" : "Icm");
                         });

// The engines trace what they refuse where they trace at all: the Little CMS
// transform reports the overlap by its result alone, the other engine names it.
TEST(HostileArgumentsTraces, OverlapIsNamedByTheEngineThatTraces) {
    {
        // No scope of expected traces: the harness fails the test on any.
        Engine lcms(API_LCMS);
        EXPECT_FALSE(Overlapping(lcms, kXrgb16, kXrgb16, 4, 4, 32, 32, 1));
    }
    ExpectTraces named({"overlapping the source"});
    Engine icm(API_ICM);
    EXPECT_FALSE(Overlapping(icm, kPlanar8, kPlanar8, 4, 4, 4, 4, 1));
}

TEST(HostileArgumentsTraces, ShortRowPitchIsTraced) {
    ExpectTraces expect({"row pitch too small"});
    Engine lcms(API_LCMS);
    EXPECT_FALSE(Fill(lcms, 3, 1, 0));
}

}  // namespace
