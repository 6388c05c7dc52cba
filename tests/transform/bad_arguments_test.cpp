// Bad arguments on both engines, one table row each: null colour pointers,
// negative sizes, a row stride of 0 for several rows, and a cached transform
// asked to convert pixel types it was not built for. Every row gives the same
// result on both engines, and none reads outside the memory it was given (the
// sanitizer builds run these too).
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "cache/ICCTransformCache.h"
#include "host/image/VYRImage.h"
#include "profile/VYRColorManagementProfile.h"
#include "support/TestSupport.h"
#include "transform/VYRColorManagementTransform.h"

using namespace vyr_test;

namespace {

const VYRPixelType kXrgb8(1, PixelSize_8U, PixelFormat_XRGB);
const VYRPixelType kPlanar8(3, PixelSize_8U, PixelFormat_RGB);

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

struct BadArgumentCase {
    const char* name;
    std::function<bool(Engine&)> call;
    bool expected;
};

void PrintTo(const BadArgumentCase& c, std::ostream* os) { *os << c.name; }

const BadArgumentCase kCases[] = {
    {"Color16NullFirst", [](Engine& e) { return Color16(e, 0); }, false},
    {"Color16NullSecond", [](Engine& e) { return Color16(e, 1); }, false},
    {"Color16NullThird", [](Engine& e) { return Color16(e, 2); }, false},
    {"Color8NullFirst", [](Engine& e) { return Color8(e, 0); }, false},
    {"Color8NullThird", [](Engine& e) { return Color8(e, 2); }, false},
    {"NegativeHeight", [](Engine& e) { return Image(e, kXrgb8, 4, -2, 16, 1, true); }, false},
    {"NegativeHeightPlanar", [](Engine& e) { return Image(e, kPlanar8, 4, -2, 4, 1, true); }, false},
    {"NegativeHeightDestination", [](Engine& e) { return Image(e, kXrgb8, 4, -2, 16, 1, false); }, false},
    {"NegativeWidth", [](Engine& e) { return Image(e, kXrgb8, -4, 2, 16, 2, true); }, false},
    // A stride of 0 over one row of memory, for four rows.
    {"StrideZeroSource", [](Engine& e) { return Image(e, kXrgb8, 4, 4, 0, 1, true); }, false},
    {"StrideZeroDestination", [](Engine& e) { return Image(e, kXrgb8, 4, 4, 0, 1, false); }, false},
    {"StrideZeroPlanarSource", [](Engine& e) { return Image(e, kPlanar8, 4, 4, 0, 1, true); }, false},
    {"StrideZeroPlanarDestination", [](Engine& e) { return Image(e, kPlanar8, 4, 4, 0, 1, false); }, false},
    // The cases that stay good beside them.
    {"StrideZeroOneRow", [](Engine& e) { return Image(e, kXrgb8, 4, 1, 0, 1, true); }, true},
    {"NoRows", [](Engine& e) { return Image(e, kXrgb8, 4, 0, 16, 1, true); }, true},
    {"TightRows", [](Engine& e) { return Image(e, kXrgb8, 4, 4, 16, 4, true); }, true},
};

class BadArguments
    : public ::testing::TestWithParam<std::tuple<BadArgumentCase, VYRColorManagementAPI_ID>> {};

TEST_P(BadArguments, FailWithoutTouchingOtherMemory) {
    ExpectTraces traces;  // engine 1 traces its refusals
    const BadArgumentCase& c = std::get<0>(GetParam());
    Engine engine(std::get<1>(GetParam()));
    ASSERT_TRUE(engine.srgb.IsOk());
    EXPECT_EQ(c.call(engine), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BadArguments, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(API_LCMS, API_ICM)),
    [](const ::testing::TestParamInfo<BadArguments::ParamType>& info) {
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

}  // namespace
