// The ICM-engine transform on images: DoTransform's checks and traces, the four
// planar cases of Transform with their temporaries and step lines, primaries
// through every bitmap format, caller memory, and threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"
#include "transform/icm/IcmTestSupport.h"
#include "transform/icm/PlatformCallRecorder.h"

using namespace vyr_internal;

using namespace vyr_test;

namespace {

// The expected function names of the traces. They are compared in full together with message and
// location, so renaming either method means changing the strings here too.
constexpr const char* kDoTransform = "VYRColorManagementTransformICM::DoTransform";
constexpr const char* kGetBMFormat = "VYRColorManagementTransformICM::GetBMFormat";

// Builds one expected step line: three spaces, the method's name, " - " and the text. Only the
// opening line kBegin starts with ">> " instead. Lines are compared whole and in order, so spacing
// and spelling have to match what Transform logs.
std::wstring Step(const wchar_t* text) {
    return std::wstring(L"   VYRColorManagementTransformICM::Transform - ") + text;
}
const std::wstring kBegin = L">> VYRColorManagementTransformICM::Transform - begin";

// A Ready sRGB-to-sRGB (or other) ICM-engine transform.
struct Engine1 {
    // Creates the transform without images, so it has no defaults to fall back on and Transform
    // needs both images passed in. The checks are EXPECT ones because a constructor cannot use the
    // ASSERT macros, which return from the function.
    explicit Engine1(std::unique_ptr<VYRColorManagementProfile> from = SRGBOn(API_ICM),
                     std::unique_ptr<VYRColorManagementProfile> to = SRGBOn(API_ICM))
        : source(std::move(from)), destination(std::move(to)), transform(NewTransform(API_ICM)) {
        EXPECT_TRUE(source && destination && transform);
        EXPECT_TRUE(transform->Create(source.get(), nullptr, destination.get(), nullptr, 0));
    }
    // The cast has no run-time check. It holds because the constructor asks NewTransform for
    // API_ICM and nothing else sets the member.
    VYRColorManagementTransformICM& icm() { return *static_cast<VYRColorManagementTransformICM*>(transform.get()); }
    // The profiles are declared before the transform, so they are initialised first and destroyed
    // last. The transform was created from raw pointers to them, and this order keeps both alive
    // for as long as it exists.
    std::unique_ptr<VYRColorManagementProfile> source, destination;
    std::unique_ptr<VYRColorManagementTransform> transform;
};

// GetBMFormat over every pixel format and size: the bitmap format, or the
// trace of the refusal.
TEST(IcmBitmapFormat, TableOfPixelTypes) {
    // One row per pixel type. A refusal is marked by 0, which is also the value of BM_x555RGB, so
    // a row could not expect that format without another marker. The location differs by pixel
    // format, which tells the "unsupported pixel size" refusals apart.
    const struct {
        int planes;
        VYRPixelFormat format;
        VYRPixelSize size;
        DWORD expected;  // 0: refused with `message` at `location`
        const char* message;
        const char* location;
    } kCases[] = {
        {1, PixelFormat_BGR, PixelSize_8U, BM_BGRTRIPLETS, "", ""},
        {1, PixelFormat_BGR, PixelSize_16U, 0, "unsupported pixel size", ".\\ColorManagementTransformICM(34)"},
        {1, PixelFormat_BGR, PixelSize_16S, 0, "unsupported pixel size", ".\\ColorManagementTransformICM(34)"},
        {1, PixelFormat_RGB, PixelSize_8U, BM_RGBTRIPLETS, "", ""},
        {1, PixelFormat_RGB, PixelSize_16U, BM_16b_RGB, "", ""},
        {1, PixelFormat_RGB, PixelSize_16S, 0, "unsupported pixel size", ".\\ColorManagementTransformICM(40)"},
        {1, PixelFormat_RGB, PixelSize_16F, 0, "unsupported pixel size", ".\\ColorManagementTransformICM(40)"},
        {1, PixelFormat_RGB, VYRPixelSize(0x14), 0, "unsupported pixel size", ".\\ColorManagementTransformICM(40)"},
        {1, PixelFormat_Gray, PixelSize_8U, BM_GRAY, "", ""},
        {1, PixelFormat_Gray, PixelSize_16U, BM_16b_GRAY, "", ""},
        {1, PixelFormat_Gray, PixelSize_16F, 0, "unsupported pixel size", ".\\ColorManagementTransformICM(28)"},
        {1, PixelFormat_XBGR, PixelSize_8U, BM_xBGRQUADS, "", ""},
        {1, PixelFormat_XBGR, PixelSize_16U, 0, "unsupported pixel size", ".\\ColorManagementTransformICM(45)"},
        {1, PixelFormat_XRGB, PixelSize_8U, BM_xRGBQUADS, "", ""},
        {1, PixelFormat_XRGB, PixelSize_16U, 0, "unsupported pixel size", ".\\ColorManagementTransformICM(50)"},
        {1, PixelFormat_XRGB, PixelSize_16S, 0, "unsupported pixel size", ".\\ColorManagementTransformICM(50)"},
        {1, VYRPixelFormat(4), PixelSize_8U, 0, "unsupported pixel format", ".\\ColorManagementTransformICM(54)"},
        {1, VYRPixelFormat(5), PixelSize_16U, 0, "unsupported pixel format", ".\\ColorManagementTransformICM(54)"},
        {1, PixelFormat_None, PixelSize_8U, 0, "unsupported pixel format", ".\\ColorManagementTransformICM(54)"},
        {3, PixelFormat_RGB, PixelSize_8U, 0, "planar image not supported", ".\\ColorManagementTransformICM(58)"},
        {2, PixelFormat_Gray, PixelSize_16U, 0, "planar image not supported", ".\\ColorManagementTransformICM(58)"},
        {0, PixelFormat_RGB, PixelSize_8U, 0, "planar image not supported", ".\\ColorManagementTransformICM(58)"},
    };
    // One object serves all rows and Create is never called on it: the mapping has to work from
    // the pixel type alone, with no profiles and no engine transform.
    VYRColorManagementTransformICM icm;
    for (const auto& c : kCases) {
        // A new recorder for each row, so that the comparison below sees the traces of this row
        // and none from the row before.
        ExpectTraces traces;
        const VYRPixelType type(c.planes, c.size, c.format);
        // A marker that no row expects. It shows on a refusal whether GetBMFormat left the output
        // alone, and on success that it really wrote the format.
        BMFORMAT format = BMFORMAT(0x7777);
        const bool ok = icm.GetBMFormat(&type, &format);
        if (c.expected) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(format, BMFORMAT(c.expected)) << c.format << " " << c.size;
            EXPECT_TRUE(traces.Traces().empty());
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(format, BMFORMAT(0x7777));  // nothing written
            EXPECT_EQ(traces.Traces(), (std::vector<Trace>{{c.message, kGetBMFormat, c.location}}))
                << c.planes << " " << c.format << " " << c.size;
        }
    }
}

// DoTransform's checks in order, each traced, none reaching the platform;
// a refused pixel type is traced twice, and the destination's is not asked
// once the source's is refused.
TEST(IcmDoTransform, ChecksAreTracedInOrder) {
    // The transform is fully created, so each failure below comes from the arguments and not from
    // a missing engine transform. The images differ from `a` in one respect each: `wider` in
    // width, `taller` in height, `refused` in pixel type and `planar` in plane count.
    Engine1 e;
    const VYRPixelType rgb8(1, PixelSize_8U, PixelFormat_RGB), xbgr16(1, PixelSize_16U, PixelFormat_XBGR);
    VYRMemoryImage a(4, 3, rgb8), wider(5, 3, rgb8), taller(4, 4, rgb8), refused(4, 3, xbgr16),
        planar(4, 3, VYRPixelType(3, PixelSize_8U, PixelFormat_RGB));
    // Rows with two faults fix the order of the checks. "null both" expects only the input
    // message, so the source is tested before the destination; in the last row the planar source
    // is reported and the XBGR destination leaves no trace of its own.
    const struct {
        const char* name;
        const VYRImage* source;
        VYRImage* destination;
        std::vector<Trace> traces;
    } kCases[] = {
        {"null source", nullptr, &a, {{"null input image", kDoTransform, ".\\ColorManagementTransformICM(68)"}}},
        {"null both", nullptr, nullptr, {{"null input image", kDoTransform, ".\\ColorManagementTransformICM(68)"}}},
        {"null destination", &a, nullptr, {{"null output image", kDoTransform, ".\\ColorManagementTransformICM(69)"}}},
        {"widths", &a, &wider, {{"image size mismatch", kDoTransform, ".\\ColorManagementTransformICM(73)"}}},
        {"heights", &a, &taller, {{"image size mismatch", kDoTransform, ".\\ColorManagementTransformICM(75)"}}},
        {"16-bit XBGR source",
         &refused,
         &a,
         {{"unsupported pixel size", kGetBMFormat, ".\\ColorManagementTransformICM(45)"},
          {"unsupported bitmap format", kDoTransform, ".\\ColorManagementTransformICM(80)"}}},
        {"16-bit XBGR destination",
         &a,
         &refused,
         {{"unsupported pixel size", kGetBMFormat, ".\\ColorManagementTransformICM(45)"},
          {"unsupported bitmap format", kDoTransform, ".\\ColorManagementTransformICM(80)"}}},
        {"both refused: the destination is not asked",
         &planar,
         &refused,
         {{"planar image not supported", kGetBMFormat, ".\\ColorManagementTransformICM(58)"},
          {"unsupported bitmap format", kDoTransform, ".\\ColorManagementTransformICM(80)"}}},
    };
    for (const auto& c : kCases) {
        ExpectTraces traces;
        PlatformCallRecorder calls;
        // Calls DoTransform directly. Transform would first interleave a planar source, so the
        // refusal of `planar` by GetBMFormat can be seen only on this path.
        EXPECT_FALSE(e.transform->DoTransform(c.source, c.destination, nullptr)) << c.name;
        EXPECT_EQ(traces.Traces(), c.traces) << c.name;
        // The size and format checks have to finish before the platform is involved: a single
        // recorded call here would mean that an image was handed over before it was found unfit.
        EXPECT_TRUE(calls.order.empty()) << c.name;
    }
}

// The platform's refusal, and DoTransform without an engine transform, which
// leaves it to the platform to refuse the null handle.
TEST(IcmDoTransform, PlatformFailureIsTraced) {
    // The same trace is expected from all three blocks: whatever the reason for the platform's
    // refusal, DoTransform reports it with one message at one location.
    const Trace failed{"TranslateBitmapBits() failed", kDoTransform, ".\\ColorManagementTransformICM(85)"};
    VYRMemoryImage a(4, 3, VYRPixelType(1, PixelSize_8U, PixelFormat_RGB));
    {
        Engine1 e;
        ExpectTraces traces;
        PlatformCallRecorder calls;
        // Makes the bitmap call fail although the arguments are good. The call is still recorded,
        // so the size check below shows that DoTransform got as far as the platform and tried
        // once.
        calls.failBitmap = true;
        EXPECT_FALSE(e.transform->DoTransform(&a, &a, nullptr));
        EXPECT_EQ(traces.Traces(), std::vector<Trace>{failed});
        EXPECT_EQ(calls.bitmaps.size(), 1u);
    }
    {
        VYRColorManagementTransformICM empty;
        ExpectTraces traces;
        PlatformCallRecorder calls;
        EXPECT_FALSE(empty.DoTransform(&a, &a, nullptr));
        ASSERT_EQ(calls.bitmaps.size(), 1u);
        EXPECT_EQ(calls.bitmaps[0].transform, nullptr);
        EXPECT_EQ(traces.Traces(), std::vector<Trace>{failed});
    }
    {
        // Gray pixels through RGB profiles: the platform cannot serve them.
        Engine1 e;
        // One-plane 8-bit gray has a bitmap format, BM_GRAY, so GetBMFormat lets it pass and
        // leaves no trace. The failure therefore comes from the real platform call, and the single
        // trace below confirms it.
        VYRMemoryImage gray(4, 3, VYRPixelType(1, PixelSize_8U, PixelFormat_Gray));
        ExpectTraces traces;
        EXPECT_FALSE(e.transform->Transform(&gray, &gray, nullptr));
        EXPECT_EQ(traces.Traces(), std::vector<Trace>{failed});
    }
}

// The four cases of Transform. Each image has pure red, green and blue
// pixels (and a mixture); through sRGB to sRGB they stay what they are.
struct PlanarCase {
    const char* name;
    VYRPixelType source, destination;
    // The formats expected in the platform call, which need not be those of the two images. When
    // the conversion runs in place, both name the one buffer it runs in: for PlanarIntoXRGB both
    // are BM_xRGBQUADS, though the source is planar RGB.
    BMFORMAT sourceFormat, destinationFormat;
    // Where the platform reads and writes. kStraight: from source to destination.
    // kTemporaryInPlace: the source is interleaved into a temporary, converted there and split
    // into the destination's planes. kDestinationInPlace: the source is interleaved into the
    // destination and converted there. kIntoTemporary: from the source into a temporary, which is
    // then split into planes.
    enum { kStraight, kTemporaryInPlace, kDestinationInPlace, kIntoTemporary } route;
    std::vector<std::wstring> steps;
};

// The lines that open every route. This vector has to stay above the four step lists below:
// objects at namespace scope in one file are initialised in the order of their definitions, and
// With copies this one while they are being built.
const std::vector<std::wstring> kCommon = {kBegin, Step(L"check is ok?"), Step(L"check src 1 plane?"),
                                           Step(L"check dest 1 plane?")};

// Appends the lines of one route to a copy of kCommon, so the shared opening is written once and
// stays unchanged.
std::vector<std::wstring> With(std::vector<std::wstring> tail) {
    std::vector<std::wstring> all = kCommon;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
}

// The longest route: interleave, convert, split. The other lists are shorter because one side is
// already interleaved and can be given to the platform as it is.
const std::vector<std::wstring> kBothPlanarSteps = With({Step(L"both planar"), Step(L"InterlacingImageToImage src"),
                                                         Step(L"DoTranform in place"),
                                                         Step(L"InterlacingImageToImage back dest")});
const std::vector<std::wstring> kDestinationPlanarSteps =
    With({Step(L"dest planar"), Step(L"create output"), Step(L"DoTranform"), Step(L"InterlacingImageToImage back dest")});
// There is no "create output" line here, unlike in the two lists where the platform writes to a
// separate output: the interleaving step itself fills the destination, which is then converted in
// place.
const std::vector<std::wstring> kSourcePlanarSteps = With(
    {Step(L"src planar"), Step(L"InterlacingImageToImage src to dest"), Step(L"inplace dest DoTranform")});
const std::vector<std::wstring> kNonePlanarSteps =
    With({Step(L"none planar"), Step(L"create output"), Step(L"DoTranform")});

// Builds the table anew on each call. It feeds the parameterised test and the thread test, so a
// new route or format added here is run by both; the thread test's loop bounds have to cover the
// larger count.
std::vector<PlanarCase> PlanarCases() {
    using T = VYRPixelType;
    // The plane counts choose the route; the pixel types choose the temporary.
    // BothPlanar8WithExtra has four source planes but still a three-sample RGB temporary. In
    // XBGRIntoPlanar16 the temporary takes the destination's 16 bits, so the platform itself goes
    // from 8-bit quads to BM_16b_RGB.
    std::vector<PlanarCase> cases = {
        {"BothPlanar16", T(3, PixelSize_16U, PixelFormat_RGB), T(3, PixelSize_16U, PixelFormat_RGB), BM_16b_RGB,
         BM_16b_RGB, PlanarCase::kTemporaryInPlace, kBothPlanarSteps},
        {"BothPlanar8", T(3, PixelSize_8U, PixelFormat_RGB), T(3, PixelSize_8U, PixelFormat_RGB), BM_RGBTRIPLETS,
         BM_RGBTRIPLETS, PlanarCase::kTemporaryInPlace, kBothPlanarSteps},
        {"BothPlanar8WithExtra", T(4, PixelSize_8U, PixelFormat_RGB), T(3, PixelSize_8U, PixelFormat_RGB),
         BM_RGBTRIPLETS, BM_RGBTRIPLETS, PlanarCase::kTemporaryInPlace, kBothPlanarSteps},
        {"PlanarIntoXRGB", T(3, PixelSize_8U, PixelFormat_RGB), T(1, PixelSize_8U, PixelFormat_XRGB), BM_xRGBQUADS,
         BM_xRGBQUADS, PlanarCase::kDestinationInPlace, kSourcePlanarSteps},
        {"Planar16IntoRGB16", T(3, PixelSize_16U, PixelFormat_RGB), T(1, PixelSize_16U, PixelFormat_RGB), BM_16b_RGB,
         BM_16b_RGB, PlanarCase::kDestinationInPlace, kSourcePlanarSteps},
        {"RGBIntoPlanar8", T(1, PixelSize_8U, PixelFormat_RGB), T(3, PixelSize_8U, PixelFormat_RGB), BM_RGBTRIPLETS,
         BM_RGBTRIPLETS, PlanarCase::kIntoTemporary, kDestinationPlanarSteps},
        {"XBGRIntoPlanar16", T(1, PixelSize_8U, PixelFormat_XBGR), T(3, PixelSize_16U, PixelFormat_RGB), BM_xBGRQUADS,
         BM_16b_RGB, PlanarCase::kIntoTemporary, kDestinationPlanarSteps},
    };
    // Neither planar: every bitmap format with RGB colours, into itself.
    const struct {
        const char* name;
        VYRPixelFormat format;
        VYRPixelSize size;
        BMFORMAT bm;
    } kFormats[] = {{"RGBTRIPLETS", PixelFormat_RGB, PixelSize_8U, BM_RGBTRIPLETS},
                    {"BGRTRIPLETS", PixelFormat_BGR, PixelSize_8U, BM_BGRTRIPLETS},
                    {"xRGBQUADS", PixelFormat_XRGB, PixelSize_8U, BM_xRGBQUADS},
                    {"xBGRQUADS", PixelFormat_XBGR, PixelSize_8U, BM_xBGRQUADS},
                    {"16b_RGB", PixelFormat_RGB, PixelSize_16U, BM_16b_RGB}};
    // With the same layout on both sides and sRGB to sRGB, a swapped channel order would cancel
    // out in the colours. The formats recorded in the platform call are what catch it in these
    // rows.
    for (const auto& f : kFormats)
        cases.push_back({f.name, T(1, f.size, f.format), T(1, f.size, f.format), f.bm, f.bm, PlanarCase::kStraight,
                         kNonePlanarSteps});
    // Source and destination order their channels differently here, so in this row a mistaken
    // order shows in the converted colours as well.
    cases.push_back({"RGBIntoXBGR", T(1, PixelSize_8U, PixelFormat_RGB), T(1, PixelSize_8U, PixelFormat_XBGR),
                     BM_RGBTRIPLETS, BM_xBGRQUADS, PlanarCase::kStraight, kNonePlanarSteps});
    return cases;
}

// Lets GoogleTest print the case by name in failure messages rather than as raw bytes. It is found
// through the argument's type, so it has to stay in the same namespace as PlanarCase.
void PrintTo(const PlanarCase& c, std::ostream* os) { *os << c.name; }

class IcmPlanarCase : public ::testing::TestWithParam<PlanarCase> {};

void FillPrimaries(VYRImage& image) {
    // Full scale follows from the bytes per sample, so 2-byte samples get 65535. That suits
    // PixelSize_16U, the only 2-byte size among the cases; 15-bit samples, which end at 32767,
    // would need a scale of their own.
    const unsigned max = VYRSampleByteSize(image.GetPixelSize()) == 1 ? 255 : 65535;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            // Diagonal stripes: 0 is red, 1 green, 2 blue and 3 a mixture of a third, a half and a
            // fifth of full scale, which is 85, 127, 51 in 8 bits. Three different fractions make
            // a swapped channel visible in the mixture too.
            const int which = (x + y) % 4;
            SetRGB(image, x, y, which == 0 ? max : which == 3 ? max / 3 : 0, which == 1 ? max : which == 3 ? max / 2 : 0,
                   which == 2 ? max : which == 3 ? max / 5 : 0);
        }
}

TEST_P(IcmPlanarCase, RouteTemporariesStepsAndPrimaries) {
    const PlanarCase& c = GetParam();
    const int width = 5, height = 3;
    Engine1 e;
    e.transform->stepTrace = 1;
    VYRMemoryImage source(width, height, c.source), destination(width, height, c.destination);
    FillPrimaries(source);

    // The recorders start after both images exist and are filled, so the images' own buffers do
    // not count as allocations and what is recorded belongs to the one Transform call.
    CountingAllocator allocator;
    LogRecorder log;
    PlatformCallRecorder calls;
    ASSERT_TRUE(e.transform->Transform(&source, &destination, nullptr));
    EXPECT_EQ(log.Lines(), c.steps);
    // Every temporary went back; only the routes with a temporary allocate.
    EXPECT_EQ(allocator.Outstanding(), 0);
    const bool temporary = c.route == PlanarCase::kTemporaryInPlace || c.route == PlanarCase::kIntoTemporary;
    // On the straight route this also shows that the "create output" step allocates nothing when
    // the destination already has its memory.
    EXPECT_EQ(allocator.Allocations() > 0, temporary) << allocator.Allocations();
    if (temporary) {
        // One temporary of the whole image in interleaved RGB.
        const std::size_t bytes = std::size_t(width) * height * 3 *
                                  VYRSampleByteSize(c.route == PlanarCase::kIntoTemporary ? c.destination.GetPixelSize()
                                                                                          : c.source.GetPixelSize());
        // A temporary for 5 x 3 pixels needs at least 5 * 3 * 3 = 45 bytes with 8-bit samples and
        // 90 with 16-bit ones. It is only a lower bound, which leaves room for padded rows.
        EXPECT_GE(allocator.PeakBytes(), bytes);
    }

    // One call converts the whole image, not one per row or plane. This is an ASSERT because the
    // element is read next.
    ASSERT_EQ(calls.bitmaps.size(), 1u);
    const auto& call = calls.bitmaps[0];
    EXPECT_EQ(call.transform, e.icm().GetEngineTransform());
    EXPECT_EQ(call.sourceFormat, c.sourceFormat);
    EXPECT_EQ(call.destinationFormat, c.destinationFormat);
    EXPECT_EQ(call.width, DWORD(width));
    EXPECT_EQ(call.height, DWORD(height));
    EXPECT_FALSE(call.hasCallback);
    EXPECT_EQ(call.callbackData, 0);
    switch (c.route) {
        case PlanarCase::kStraight:
            EXPECT_EQ(call.source, source.GetChannelBufferAddress(0));
            EXPECT_EQ(call.destination, destination.GetChannelBufferAddress(0));
            EXPECT_EQ(call.sourceStride, DWORD(source.GetRowByteSize()));
            EXPECT_EQ(call.destinationStride, DWORD(destination.GetRowByteSize()));
            break;
        // The temporary's address is not known to the test, so it is identified by what it must
        // satisfy: the call reads and writes the same buffer with one stride, and that buffer is
        // the first plane of neither image.
        case PlanarCase::kTemporaryInPlace:
            EXPECT_EQ(call.source, call.destination);
            EXPECT_EQ(call.sourceStride, call.destinationStride);
            EXPECT_NE(call.source, source.GetChannelBufferAddress(0));
            EXPECT_NE(call.source, destination.GetChannelBufferAddress(0));
            break;
        case PlanarCase::kDestinationInPlace:
            EXPECT_EQ(call.source, destination.GetChannelBufferAddress(0));
            EXPECT_EQ(call.destination, destination.GetChannelBufferAddress(0));
            EXPECT_EQ(call.destinationStride, DWORD(destination.GetRowByteSize()));
            break;
        case PlanarCase::kIntoTemporary:
            EXPECT_EQ(call.source, source.GetChannelBufferAddress(0));
            EXPECT_EQ(call.sourceStride, DWORD(source.GetRowByteSize()));
            EXPECT_NE(call.destination, destination.GetChannelBufferAddress(0));
            // A row of the temporary holds three samples per pixel: at least 15 bytes for the
            // 8-bit case and 30 for the 16-bit one.
            EXPECT_GE(call.destinationStride, DWORD(width * 3 * VYRSampleByteSize(c.destination.GetPixelSize())));
            break;
    }

    // Primaries stay primaries (sRGB to sRGB: within one code value).
    const int sourceBits = source.GetChannelBitCount(), destinationBits = destination.GetChannelBitCount();
    const unsigned max = destinationBits == 8 ? 255 : 65535;
    // One 8-bit code is 257 steps on the 16-bit scale (65535 / 255), so the allowance is the same
    // share of the range at both depths.
    const unsigned tolerance = destinationBits == 8 ? 1 : 257;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int role = 0; role < 3; ++role) {
                unsigned expected = GetColour(source, x, y, role);
                // Widening by 257 maps 0 to 0 and 255 to 65535; the mixture's 127 becomes 32639.
                // No case goes from 16 bits to 8, so the opposite scaling is not handled here.
                if (sourceBits == 8 && destinationBits == 16) expected *= 257;
                const unsigned got = GetColour(destination, x, y, role);
                EXPECT_NEAR(double(got), double(expected), tolerance) << c.name << " " << x << "," << y << " " << role;
                // Stripe 0, 1 or 2 has its full sample in the role of the same number; stripe 3
                // matches no role. Comparing with full scale and not with the source catches a
                // sample that SetRGB and GetColour both place wrongly.
                if ((x + y) % 4 == role) {
                    EXPECT_GE(got, max - tolerance);
                }
            }
}

INSTANTIATE_TEST_SUITE_P(Cases, IcmPlanarCase, ::testing::ValuesIn(PlanarCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The step lines appear only with the switch on, and whatever the outcome of
// the step before them; a transform that is not Ready stops after the first.
TEST(IcmStepTrace, LinesFollowTheSwitchAndEveryOutcome) {
    // The pixels are left unfilled, since these blocks look at step lines, traces and calls and
    // not at colours. Two images of three planes lead to the longest list of steps.
    const VYRPixelType planar(3, PixelSize_8U, PixelFormat_RGB);
    VYRMemoryImage a(4, 2, planar), b(4, 2, planar);
    {
        Engine1 e;
        LogRecorder log;
        ASSERT_TRUE(e.transform->Transform(&a, &b, nullptr));
        // stepTrace is not touched in this block, which fixes the default: a new transform logs no
        // step lines even when it succeeds.
        EXPECT_TRUE(log.Lines().empty());
    }
    {
        Engine1 e;
        // Any non-zero value switches the lines on; 7 gives the same ones as the 1 used elsewhere.
        e.transform->stepTrace = 7;
        ExpectTraces traces;
        LogRecorder log;
        PlatformCallRecorder calls;
        calls.failBitmap = true;
        EXPECT_FALSE(e.transform->Transform(&a, &b, nullptr));
        EXPECT_EQ(log.Lines(), kBothPlanarSteps);
        // The copy back to the planes is still logged after the failed conversion, but it adds no
        // trace: the one here comes from the platform's failure.
        EXPECT_EQ(traces.Traces().size(), 1u);
    }
    {
        // A gray planar image cannot be interleaved into RGB: the lines still come.
        Engine1 e;
        e.transform->stepTrace = 1;
        VYRMemoryImage gray(4, 2, VYRPixelType(2, PixelSize_8U, PixelFormat_Gray));
        LogRecorder log;
        PlatformCallRecorder calls;
        EXPECT_FALSE(e.transform->Transform(&gray, &b, nullptr));
        EXPECT_EQ(log.Lines(), kBothPlanarSteps);
        // The step line for the conversion was logged, yet no bitmap reached the platform, because
        // the interleaving before it had failed. A step line says that the step's turn came, not
        // that its work was done.
        EXPECT_TRUE(calls.bitmaps.empty());
    }
    {
        // Transform checks that the object is Ready and stops there, whereas DoTransform called
        // directly on such an object goes on to the platform with a null handle.
        VYRColorManagementTransformICM empty;
        empty.stepTrace = 1;
        LogRecorder log;
        EXPECT_FALSE(empty.Transform(&a, &b, nullptr));
        EXPECT_EQ(log.Lines(), (std::vector<std::wstring>{kBegin, Step(L"check is ok?")}));
    }
    {
        Engine1 e;  // created without images
        e.transform->stepTrace = 1;
        LogRecorder log;
        // The transform is Ready, but a null source has no default to stand in for it. The call
        // ends at the same check as for an object without an engine transform, with the same two
        // lines.
        EXPECT_FALSE(e.transform->Transform(nullptr, &b, nullptr));
        EXPECT_EQ(log.Lines(), (std::vector<std::wstring>{kBegin, Step(L"check is ok?")}));
    }
}

// Transform without images converts the images given to Create.
TEST(IcmTransform, NullImagesStandForTheDefaults) {
    auto profile = SRGBOn(API_ICM);
    const VYRPixelType rgb(1, PixelSize_8U, PixelFormat_RGB);
    VYRMemoryImage source(3, 2, rgb), destination(3, 2, rgb);
    auto t = NewTransform(API_ICM);
    // Both images have to outlive the calls below: Transform later works on these very buffers, as
    // the recorded addresses show.
    ASSERT_TRUE(t->Create(profile.get(), &source, profile.get(), &destination, 0));
    PlatformCallRecorder calls;
    ASSERT_TRUE(t->Transform(nullptr, nullptr, nullptr));
    ASSERT_EQ(calls.bitmaps.size(), 1u);
    EXPECT_EQ(calls.bitmaps[0].source, source.GetChannelBufferAddress(0));
    EXPECT_EQ(calls.bitmaps[0].destination, destination.GetChannelBufferAddress(0));
    VYRMemoryImage other(3, 2, rgb);
    // Each null is replaced on its own: the source given here is used together with the default
    // destination, and the default source is left out of this call.
    ASSERT_TRUE(t->Transform(&other, nullptr, nullptr));
    EXPECT_EQ(calls.bitmaps[1].source, other.GetChannelBufferAddress(0));
    EXPECT_EQ(calls.bitmaps[1].destination, destination.GetChannelBufferAddress(0));
}

// Neither image planar: the destination's Create gives memory to an image
// without any, and keeps the pixels of one that has them where they are,
// neither moved nor cleared (the caller's memory here).
TEST(IcmTransform, DestinationPixelsStayWhereTheyAre) {
    Engine1 e(SRGBOn(API_ICM), AdobeOn(API_ICM));
    const VYRPixelType rgb(1, PixelSize_8U, PixelFormat_RGB);
    VYRMemoryImage source(4, 3, rgb);
    FillPrimaries(source);

    // 12 bytes of pixels and 6 of padding, 18 in all, so a row size that Create worked out afresh
    // would be noticed. The 0xEE filling shows any write beyond the pixels.
    const int stride = 4 * 3 + 6;
    std::vector<unsigned char> memory(stride * 3, 0xEE);
    VYRImage caller(4, 3, rgb);
    caller.SetChannelBufferAddress(memory.data(), 0);
    caller.SetRowByteSize(stride);
    ASSERT_TRUE(e.transform->Transform(&source, &caller, nullptr));
    EXPECT_EQ(caller.GetChannelBufferAddress(0), memory.data());
    EXPECT_EQ(caller.GetRowByteSize(), stride);
    EXPECT_FALSE(caller.OwnsPixels());
    for (int y = 0; y < 3; ++y)
        for (int b = 12; b < stride; ++b) EXPECT_EQ(memory[y * stride + b], 0xEE);  // padding not cleared
    // Pixel (0, 0) is pure sRGB red. Adobe RGB has a wider gamut, so its red sample falls to about
    // 219 rather than staying at 255; hence the limit of 200.
    EXPECT_GT(GetColour(caller, 0, 0, 0), 200u);  // converted: red stays red
    EXPECT_LT(GetColour(caller, 0, 0, 1), 20u);

    // Converting the caller's memory in place gives the same result.
    std::vector<unsigned char> again(stride * 3, 0xEE);
    VYRImage inPlace(4, 3, rgb);
    inPlace.SetChannelBufferAddress(again.data(), 0);
    inPlace.SetRowByteSize(stride);
    // Copied row by row because the two images may have different strides. The padding keeps its
    // 0xEE, as in `memory`, so the whole buffers can be compared afterwards.
    for (int y = 0; y < 3; ++y)
        std::memcpy(&again[y * stride], static_cast<unsigned char*>(source.GetChannelBufferAddress(0)) + y * source.GetRowByteSize(), 12);
    ASSERT_TRUE(e.transform->Transform(&inPlace, &inPlace, nullptr));
    EXPECT_EQ(again, memory);

    // An image with no memory gets it.
    VYRImage empty(4, 3, rgb);
    ASSERT_TRUE(e.transform->Transform(&source, &empty, nullptr));
    EXPECT_TRUE(empty.OwnsPixels());
    // Only the first 12 bytes are compared: the new image chooses its own row size, so later rows
    // need not start at the same offsets as in `memory`.
    EXPECT_EQ(0, std::memcmp(empty.GetChannelBufferAddress(0), memory.data(), 12));
}

// Threads convert through one Ready transform at once, in every route.
TEST(IcmTransform, ConcurrentTransformsThroughOneObject) {
    Engine1 e(SRGBOn(API_ICM), AdobeOn(API_ICM));
    const auto cases = PlanarCases();
    // Single-threaded results first.
    std::vector<std::vector<unsigned>> expected;
    // The expected samples come from the same object that the threads will use, one list per case
    // in the order of `cases`, so one index k serves both vectors.
    for (const auto& c : cases) {
        VYRMemoryImage s(16, 8, c.source), d(16, 8, c.destination);
        FillPrimaries(s);
        ASSERT_TRUE(e.transform->Transform(&s, &d, nullptr));
        std::vector<unsigned> samples;
        for (int role = 0; role < 3; ++role)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 16; ++x) samples.push_back(GetColour(d, x, y, role));
        expected.push_back(samples);
    }
    // The threads only count, and the result is checked once on the test's own thread. A failed
    // Transform may count twice, since its samples will usually differ too; only zero passes.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < 8; ++n)
        threads.emplace_back([&, n] {
            for (int round = 0; round < 6; ++round) {
                // With 8 threads and 6 rounds, n + round runs from 0 to 12, which reaches each of
                // the 13 cases, and in each round the threads work on eight different ones. With
                // more cases, the last would go untested unless threads or rounds are added.
                const size_t k = (n + round) % cases.size();
                // Every round has images of its own, so the transform is the only object that the
                // threads share and call into; `cases` and `expected` are only read.
                VYRMemoryImage s(16, 8, cases[k].source), d(16, 8, cases[k].destination);
                FillPrimaries(s);
                if (!e.transform->Transform(&s, &d, nullptr)) mismatches.fetch_add(1);
                std::vector<unsigned> samples;
                for (int role = 0; role < 3; ++role)
                    for (int y = 0; y < 8; ++y)
                        for (int x = 0; x < 16; ++x) samples.push_back(GetColour(d, x, y, role));
                if (samples != expected[k]) mismatches.fetch_add(1);
            }
        });
    // All threads have to be joined before the counter is read, and before the locals that they
    // capture by reference go out of scope.
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
