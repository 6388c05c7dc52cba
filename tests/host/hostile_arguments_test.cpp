// Hostile arguments to every public entry point of the host libraries, one
// table row each: null pointers, sizes whose byte counts overflow, strides
// no buffer has, bounds that span every int, format texts given alone. Each
// row gives its documented result and reads nothing outside the memory it
// was given (the sanitizer builds run the table too).
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/icc/VYRICCProfile.h"
#include "host/image/VYRImage.h"
#include "host/image/VYRPixelLayout.h"
#include "host/imagetools/ImageTools.h"
#include "host/metadata/VYRColorSpaceFromExif.h"
#include "host/metadata/VYRExif.h"
#include "host/utils/VYRStream.h"
#include "host/utils/vyrString.h"
#include "support/TestSupport.h"

using namespace vyr_test;

namespace {

// An image over a small buffer of its own that claims the given geometry:
// whatever the claim, only these bytes exist.
struct ClaimedImage {
    ClaimedImage(int width, int height, int stride, const VYRPixelType& type)
        : memory(256, 0x40), image(width, height, type) {
        for (int p = 0; p < type.GetNbChannels(); ++p) image.SetChannelBufferAddress(memory.data() + 64 * (p % 4), p);
        image.SetRowByteSize(stride);
    }
    std::vector<unsigned char> memory;
    VYRImage image;
};

const VYRPixelType kPlanar8(3, PixelSize_8U, PixelFormat_RGB);
const VYRPixelType kPlanar16(3, PixelSize_16U, PixelFormat_RGB);
const VYRPixelType kXrgb16(1, PixelSize_16U, PixelFormat_XRGB);
const int kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const int kGains[3] = {1, 1, 1};
const int16_t kCurve[16] = {};

bool Saturate(int width, int height, int stride, const VYRPixelType& type) {
    ClaimedImage c(width, height, stride, type);
    return SaturateImage(nullptr, &c.image, &c.image, 0, 10);
}
bool Matrix(int width, int height, int stride, const VYRPixelType& type) {
    ClaimedImage c(width, height, stride, type);
    return ApplyMatrixImage(nullptr, &c.image, &c.image, kIdentity, 0);
}
bool Lut(int low, int high) {
    VYRMemoryImage image(4, 4, kPlanar16);
    return ApplyLUTImage(nullptr, &image, &image, kCurve, low, high);
}
bool Interlace(int width, int height, int stride) {
    ClaimedImage source(width, height, stride, kPlanar8);
    VYRImageLocal destination;
    return InterlacingImageToImage(&source.image, &destination, VYRPixelType(1, PixelSize_8U, PixelFormat_RGB));
}

// What the log sink receives for a call.
std::vector<std::wstring> Logged(const std::function<void()>& call) {
    LogRecorder recorder;
    call();
    return recorder.Lines();
}

struct HostileCase {
    const char* name;
    std::function<bool()> call;
    bool expected;
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

const HostileCase kCases[] = {
    // The log: a text alone is written as it is, whatever directives it holds.
    {"LogTextAloneWithDirectives",
     [] { return Logged([] { vyrString::Log(L"%n %s %d"); }) == std::vector<std::wstring>{L"%n %s %d"}; }, true},
    {"LogNullText", [] { return Logged([] { vyrString::Log(static_cast<const wchar_t*>(nullptr)); }).empty(); }, true},
    {"LogFormatWithArguments", [] { return Logged([] { vyrString::Log(L"%d of %ls", 3, L"four"); }) == std::vector<std::wstring>{L"3 of four"}; }, true},
    // %n never writes through an argument: the format is written unformatted.
    {"LogCountDirectiveWithArgument",
     [] {
         int count = -1;
         const auto lines = Logged([&] { vyrString::Log(L"ab%n", &count); });
         return lines == std::vector<std::wstring>{L"ab%n"} && count == -1;
     },
     true},
    {"LogCountDirectiveWithLength",
     [] {
         long count = -1;
         return Logged([&] { vyrString::Log(L"%5ln", &count); }) == std::vector<std::wstring>{L"%5ln"} && count == -1;
     },
     true},
    // Layout queries without a record to fill.
    {"LayoutNullRecord", [] { return VYRGetInterleavedLayout(PixelFormat_RGB, nullptr); }, true},
    {"LayoutNullRecordUnknownFormat", [] { return VYRGetInterleavedLayout(VYRPixelFormat(99), nullptr); }, false},
    // Image memory for sizes whose bytes overflow.
    {"CreateWidthMax", [] { VYRImage i(INT_MAX, 2, kXrgb16); return i.Create(); }, false},
    {"CreateHeightMaxWidthMax", [] { VYRImage i(INT_MAX, INT_MAX, kPlanar16); return i.Create(); }, false},
    {"CreateNegativeWidth", [] { VYRImage i(-1, 2, kPlanar8); return i.Create(); }, false},
    {"CreateNoPlanes", [] { VYRImage i(2, 2, VYRPixelType(0, PixelSize_8U, PixelFormat_RGB)); return i.Create(); }, false},
    {"CreateTooManyPlanes", [] { VYRImage i(2, 2, VYRPixelType(65, PixelSize_8U, PixelFormat_RGB)); return i.Create(); }, false},
    // Image tools: rows of more bytes than a row byte size holds, a stride of INT_MIN.
    {"SaturateWidthMaxInterleaved16", [] { return Saturate(INT_MAX, 1, 0, kXrgb16); }, false},
    {"SaturateWidthMaxStrideMin", [] { return Saturate(INT_MAX, 2, INT_MIN, kPlanar8); }, false},
    {"SaturateStrideMin", [] { return Saturate(4, 2, INT_MIN, kPlanar8); }, false},
    {"SaturateStrideShort", [] { return Saturate(8, 2, 7, kPlanar8); }, false},
    {"MatrixWidthMaxInterleaved16", [] { return Matrix(INT_MAX, 1, 0, kXrgb16); }, false},
    {"MatrixStrideMin", [] { return Matrix(4, 3, INT_MIN, kPlanar16); }, false},
    {"MatrixNull", [] { VYRMemoryImage i(2, 2, kPlanar8); return ApplyMatrixImage(nullptr, &i, &i, nullptr, 0); }, false},
    {"MatrixShiftTooLarge", [] { VYRMemoryImage i(2, 2, kPlanar8); return ApplyMatrixImage(nullptr, &i, &i, kIdentity, 63); }, false},
    {"ScaleNullGains", [] { VYRMemoryImage i(2, 2, kPlanar8); return ScaleImage(nullptr, &i, &i, nullptr, 0); }, false},
    {"ScaleFractionTooLarge", [] { VYRMemoryImage i(2, 2, kPlanar8); return ScaleImage(nullptr, &i, &i, kGains, 32); }, false},
    {"ScaleNullImages", [] { return ScaleImage(nullptr, nullptr, nullptr, kGains, 0); }, false},
    // Tone-curve bounds beyond a 16-bit sample's values.
    {"LutWholeIntRange", [] { return Lut(INT_MIN, INT_MAX); }, false},
    {"LutLowBelowRange", [] { return Lut(-32769, 10); }, false},
    {"LutHighAboveRange", [] { return Lut(0, 65536); }, false},
    {"LutReversed", [] { return Lut(10, 0); }, false},
    {"LutNullTable", [] { VYRMemoryImage i(2, 2, kPlanar16); return ApplyLUTImage(nullptr, &i, &i, nullptr, 0, 1); }, false},
    {"LutWidestAllowed", [] { std::vector<int16_t> t(98304); VYRMemoryImage i(4, 4, kPlanar16); return ApplyLUTImage(nullptr, &i, &i, t.data(), -32768, 65535); }, true},
    {"InterlaceWidthMaxStrideMin", [] { return Interlace(INT_MAX, 2, INT_MIN); }, false},
    {"InterlaceNull", [] { return InterlacingImageToImage(nullptr, nullptr); }, false},
    // Profile records and streams.
    {"LoadNullPath", [] { VYRICCProfile r{0, nullptr}; return VYRICCProfile_Load(r, static_cast<const char*>(nullptr)); }, false},
    {"LoadFolder", [] { VYRICCProfile r{0, nullptr}; return VYRICCProfile_Load(r, "/"); }, false},
    {"LoadEmptyPath", [] { VYRICCProfile r{0, nullptr}; return VYRICCProfile_Load(r, ""); }, false},
    {"CopyEmptyRecord", [] { VYRICCProfile from{0, nullptr}, to{0, nullptr}; const bool ok = VYRICCProfile_Copy(from, to); VYRICCProfile_Destroy(to); return ok; }, false},
    {"CopySizeWithoutBytes", [] { VYRICCProfile from{100, nullptr}, to{0, nullptr}; const bool ok = VYRICCProfile_Copy(from, to); VYRICCProfile_Destroy(to); return ok; }, false},
    {"StreamOtherMode", [] { VYRStreamFile f(vyrString("/dev/null"), 2); return f.IsOpen(); }, false},
    {"StreamCharacterDevice", [] { VYRStreamFile f(vyrString("/dev/zero"), 1); return f.IsOpen(); }, false},
    // Metadata queries on nothing.
    {"ColorSpaceNullRecord", [] { return GetColorSpaceFromExif(nullptr) == 3; }, true},
    {"ExifColorSpaceNullOut", [] { VYRExif e; e.SetShort(VYRPropertyID(VYRPropertyID(1, 0), 0xA001), 1); return VYRExif_GetExifColorSpace(&e, nullptr); }, false},
    {"InteropNullIndex", [] { VYRExif e; return VYRExif_HasInteropIndex(&e, nullptr); }, false},
    {"SetBytesNullWithSize", [] { VYRExif e; return e.SetBytes(VYRPropertyID(1, 0), nullptr, 10); }, false},
    {"ItemReferenceNullRecord", [] { const VYRPropertyItem* item = nullptr; return VYRExif_GetPropertyItemReference(nullptr, VYRPropertyID(1, 0), &item); }, false},
};

class HostHostileArguments : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostHostileArguments, GiveTheirResultWithinTheirMemory) {
    const HostileCase& c = GetParam();
    EXPECT_EQ(c.call(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostHostileArguments, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

}  // namespace
