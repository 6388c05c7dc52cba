// The image operations: their argument checks and the order in which they
// call the image tools, watched through the image-tools table; a failing
// stage stops the ones after it. Then the chain on real pixels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imageops/ImageToolsCalls.h"
#include "imageops/VYRImageOps.h"
#include "support/ImageSamples.h"

using namespace vyr_internal;

using namespace vyr_test;

namespace {

// One recorded call. The pointers are kept to compare addresses, while the numbers are copied into
// args, so a test can read them after the operation has returned.
struct Call {
    std::string tool;
    const ImageTools* tools;
    const VYRImage* src;
    const VYRImage* dst;
    std::vector<int> args;  // n; or the nine matrix entries then the shift; or low, high
    const void* data;       // gains, matrix or table address
};

// Records every call; the call with index failAt returns false.
struct Recorder {
    std::vector<Call> calls;
    int failAt = -1;
    // Called after the push, so size - 1 is the index of the current call. With failAt 1 the
    // second call returns false; the default -1 matches no index, because at least one call is
    // recorded by then.
    bool Result() { return int(calls.size()) - 1 != failAt; }
};
// The table holds plain functions without room for a context, so they find the current test's
// recorder here. It is set only between SetUp and TearDown.
Recorder* g_recorder = nullptr;

bool RecordScale(const ImageTools* t, const VYRImage* s, VYRImage* d, const int* gains, unsigned int n) {
    g_recorder->calls.push_back({"scale", t, s, d, {int(n)}, gains});
    return g_recorder->Result();
}
bool RecordMatrix(const ImageTools* t, const VYRImage* s, VYRImage* d, const int (*m)[3], unsigned int shift) {
    // The nine entries are copied row by row. The shift follows as the tenth, which is why the
    // tests read it with args.back().
    std::vector<int> args(&m[0][0], &m[0][0] + 9);
    args.push_back(int(shift));
    g_recorder->calls.push_back({"matrix", t, s, d, args, m});
    return g_recorder->Result();
}
bool RecordSaturate(const ImageTools* t, const VYRImage* s, VYRImage* d, int low, int high) {
    g_recorder->calls.push_back({"saturate", t, s, d, {low, high}, nullptr});
    return g_recorder->Result();
}
bool RecordLUT(const ImageTools* t, const VYRImage* s, VYRImage* d, const void* lut, int low, int high) {
    g_recorder->calls.push_back({"lut", t, s, d, {low, high}, lut});
    return g_recorder->Result();
}
const ImageToolsCalls kRecording = {RecordScale, RecordMatrix, RecordSaturate, RecordLUT};

// Puts the recording table in place of the image tools for one test. GoogleTest builds a new
// fixture for each test, so every recorder starts empty. The images get a geometry but no Create
// call: the recorders look at addresses and never at pixels.
class ImageOpsChain : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the table is swapped in, since the recording functions dereference it without
        // a check.
        g_recorder = &recorder;
        previous = SetImageToolsCallsForTesting(&kRecording);
    }
    void TearDown() override {
        // The reverse order of SetUp: the table goes first, so no recording function can be
        // reached once the pointer is null.
        SetImageToolsCallsForTesting(previous);
        g_recorder = nullptr;
    }
    std::vector<std::string> Tools() const {
        std::vector<std::string> names;
        for (const Call& c : recorder.calls) names.push_back(c.tool);
        return names;
    }

    Recorder recorder;
    const ImageToolsCalls* previous = nullptr;
    // Passed along as an opaque context; the tests check only that this same address arrives at
    // the tool.
    ImageTools context;
    const ImageTools* tools = &context;
    VYRImage src16{4, 4, VYRPixelType(3, PixelSize_16U, PixelFormat_RGB)};
    VYRImage dst16{4, 4, VYRPixelType(3, PixelSize_16U, PixelFormat_RGB)};
    VYRImage src8{4, 4, VYRPixelType(1, PixelSize_8U, PixelFormat_RGB)};
    VYRImage dst8{4, 4, VYRPixelType(1, PixelSize_8U, PixelFormat_RGB)};
    int m1[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    int m2[3][3] = {{9, 8, 7}, {6, 5, 4}, {3, 2, 1}};
    // Only the address matters here, so the bounds passed with it need not match its eight
    // entries.
    short lut[8] = {};
};

TEST_F(ImageOpsChain, WhiteBalance) {
    int gains[3] = {1, 2, 3};
    EXPECT_FALSE(ApplyWB2Image(tools, &src16, &dst16, nullptr, 12));
    EXPECT_TRUE(Tools().empty());
    EXPECT_TRUE(ApplyWB2Image(tools, &src16, &dst16, gains, 12));
    ASSERT_EQ(Tools(), std::vector<std::string>{"scale"});
    const Call& c = recorder.calls[0];
    EXPECT_EQ(c.tools, tools);
    EXPECT_EQ(c.src, &src16);
    EXPECT_EQ(c.dst, &dst16);
    EXPECT_EQ(c.data, gains);
    EXPECT_EQ(c.args, std::vector<int>{12});
    // One call is already recorded, so index 1 is the next one.
    recorder.failAt = 1;
    EXPECT_FALSE(ApplyWB2Image(tools, &src16, &dst16, gains, 12));  // the tool's result
}

TEST_F(ImageOpsChain, ToneCurve) {
    EXPECT_FALSE(ApplyProfileLut2Image(tools, &src16, &dst16, 0, 7, nullptr));
    EXPECT_FALSE(ApplyProfileLut2Image(tools, &src8, &dst8, 0, 7, lut));    // 8-bit: refused, tools uncalled
    EXPECT_FALSE(ApplyProfileLut2Image(tools, &src8, &dst16, 0, 7, lut));   // the source decides
    EXPECT_FALSE(ApplyProfileLut2Image(tools, nullptr, &dst16, 0, 7, lut));
    EXPECT_TRUE(Tools().empty());
    // A 16-bit source with an 8-bit destination passes, the reverse of the pair refused above.
    EXPECT_TRUE(ApplyProfileLut2Image(tools, &src16, &dst8, -5, 2, lut));
    ASSERT_EQ(Tools(), std::vector<std::string>{"lut"});
    EXPECT_EQ(recorder.calls[0].src, &src16);
    EXPECT_EQ(recorder.calls[0].dst, &dst8);
    EXPECT_EQ(recorder.calls[0].data, lut);
    EXPECT_EQ(recorder.calls[0].args, (std::vector<int>{-5, 2}));  // widened with their sign
}

TEST_F(ImageOpsChain, IntegerMatrixThenClip) {
    // The cast picks the integer overload; a bare nullptr would fit the float one just as well.
    EXPECT_FALSE(ApplyMatrix2Image(tools, &src16, &dst16, static_cast<const int(*)[3]>(nullptr), 3, 0, 100));
    EXPECT_TRUE(Tools().empty());
    EXPECT_TRUE(ApplyMatrix2Image(tools, &src16, &dst16, m1, 3, -7, 100));
    ASSERT_EQ(Tools(), (std::vector<std::string>{"matrix", "saturate"}));
    EXPECT_EQ(recorder.calls[0].src, &src16);
    EXPECT_EQ(recorder.calls[0].dst, &dst16);
    EXPECT_EQ(recorder.calls[0].data, m1);
    EXPECT_EQ(recorder.calls[0].args.back(), 3);
    EXPECT_EQ(recorder.calls[1].src, &dst16);  // the clip works in place
    EXPECT_EQ(recorder.calls[1].dst, &dst16);
    EXPECT_EQ(recorder.calls[1].args, (std::vector<int>{-7, 100}));

    // With failAt 0 the clip is never called; with 1 both tools run and the clip's false becomes
    // the result. The list is cleared each round because the index counts from its start.
    for (int failAt : {0, 1}) {
        recorder.calls.clear();
        recorder.failAt = failAt;
        EXPECT_FALSE(ApplyMatrix2Image(tools, &src16, &dst16, m1, 3, 0, 100));
        EXPECT_EQ(int(recorder.calls.size()), failAt + 1);
    }
}

TEST_F(ImageOpsChain, FloatMatrixIsTurnedIntoFixedPoint) {
    const float m[3][3] = {{0.5f, -0.25f, 2.0f}, {0, 0, 0}, {0, 0, 0}};
    EXPECT_FALSE(ApplyMatrix2Image(tools, &src16, &dst16, static_cast<const float(*)[3]>(nullptr), 0, 100, 10));
    EXPECT_TRUE(Tools().empty());
    // This overload takes low, high and then bits, where the integer one takes the shift before
    // the bounds.
    EXPECT_TRUE(ApplyMatrix2Image(tools, &src16, &dst16, m, 1, 200, 10));
    ASSERT_EQ(Tools(), (std::vector<std::string>{"matrix", "saturate"}));
    // At bits 10 the largest entry decides: 2.0 * 2^9 = 1024 is the bound itself, so the shift is
    // 9, and 0.5 and -0.25 become 256 and -128.
    EXPECT_EQ(recorder.calls[0].args, (std::vector<int>{256, -128, 1024, 0, 0, 0, 0, 0, 0, 9}));
    EXPECT_EQ(recorder.calls[1].args, (std::vector<int>{1, 200}));
    recorder.calls.clear();
    recorder.failAt = 0;
    EXPECT_FALSE(ApplyMatrix2Image(tools, &src16, &dst16, m, 1, 200, 10));
    EXPECT_EQ(Tools(), std::vector<std::string>{"matrix"});
}

TEST_F(ImageOpsChain, IntegerProfileChain) {
    // Every pointer is checked first; matrix 2 even when it is skipped.
    EXPECT_FALSE(ApplyProfile2Image(tools, &src16, &dst16, nullptr, 1, 0, 7, lut, m2, 2, false));
    EXPECT_FALSE(ApplyProfile2Image(tools, &src16, &dst16, m1, 1, 0, 7, nullptr, m2, 2, false));
    EXPECT_FALSE(ApplyProfile2Image(tools, &src16, &dst16, m1, 1, 0, 7, lut, nullptr, 2, true));
    EXPECT_TRUE(Tools().empty());

    EXPECT_TRUE(ApplyProfile2Image(tools, &src16, &dst16, m1, 1, -3, 7, lut, m2, 2, false));
    ASSERT_EQ(Tools(), (std::vector<std::string>{"matrix", "saturate", "lut", "matrix", "saturate"}));
    // Only the first matrix reads the source image. The four later stages work in place on the
    // destination, so it holds intermediate results while the chain runs.
    const std::vector<const VYRImage*> sources = {&src16, &dst16, &dst16, &dst16, &dst16};
    for (std::size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(recorder.calls[i].src, sources[i]) << i;
        EXPECT_EQ(recorder.calls[i].dst, &dst16) << i;
        EXPECT_EQ(recorder.calls[i].tools, tools) << i;
    }
    EXPECT_EQ(recorder.calls[0].data, m1);
    EXPECT_EQ(recorder.calls[0].args.back(), 1);
    // One pair of bounds serves three stages: the clip after each matrix and the range of the tone
    // curve.
    EXPECT_EQ(recorder.calls[1].args, (std::vector<int>{-3, 7}));
    EXPECT_EQ(recorder.calls[2].args, (std::vector<int>{-3, 7}));
    EXPECT_EQ(recorder.calls[2].data, lut);
    EXPECT_EQ(recorder.calls[3].data, m2);
    EXPECT_EQ(recorder.calls[3].args.back(), 2);
    EXPECT_EQ(recorder.calls[4].args, (std::vector<int>{-3, 7}));

    // A failing stage ends the chain: nothing after it is called.
    for (int failAt = 0; failAt < 5; ++failAt) {
        recorder.calls.clear();
        // Failing at stage 2, the tone curve, leaves three calls: the failing one is recorded too,
        // hence failAt + 1.
        recorder.failAt = failAt;
        EXPECT_FALSE(ApplyProfile2Image(tools, &src16, &dst16, m1, 1, 0, 7, lut, m2, 2, false)) << failAt;
        EXPECT_EQ(int(recorder.calls.size()), failAt + 1) << failAt;
    }

    // Skipping the second matrix: true after the tone curve.
    recorder.calls.clear();
    recorder.failAt = -1;
    EXPECT_TRUE(ApplyProfile2Image(tools, &src16, &dst16, m1, 1, 0, 7, lut, m2, 2, true));
    EXPECT_EQ(Tools(), (std::vector<std::string>{"matrix", "saturate", "lut"}));
}

// The tone curve's 16-bit test is made on the destination.
TEST_F(ImageOpsChain, ProfileToneCurveTestsTheDestination) {
    // Unlike a null pointer, an 8-bit destination is not refused up front: the first matrix and
    // its clip have already run on it when the tone curve stops the chain.
    EXPECT_FALSE(ApplyProfile2Image(tools, &src16, &dst8, m1, 1, 0, 7, lut, m2, 2, false));
    EXPECT_EQ(Tools(), (std::vector<std::string>{"matrix", "saturate"}));
    recorder.calls.clear();
    // An 8-bit source is no obstacle, because by then the curve reads the destination.
    EXPECT_TRUE(ApplyProfile2Image(tools, &src8, &dst16, m1, 1, 0, 7, lut, m2, 2, true));
    EXPECT_EQ(Tools(), (std::vector<std::string>{"matrix", "saturate", "lut"}));
}

// The float form has one matrix, so its chain ends after the tone curve. Null arguments are again
// refused before any tool is called.
TEST_F(ImageOpsChain, FloatProfileChain) {
    float m[3][3] = {{1.2f, -0.1f, -0.1f}, {-0.05f, 1.1f, -0.05f}, {0, -0.2f, 1.2f}};
    EXPECT_FALSE(ApplyProfile2Image(tools, &src16, &dst16, static_cast<float(*)[3]>(nullptr), 0, 7, lut));
    EXPECT_FALSE(ApplyProfile2Image(tools, &src16, &dst16, m, 0, 7, nullptr));
    EXPECT_TRUE(Tools().empty());
    EXPECT_TRUE(ApplyProfile2Image(tools, &src16, &dst16, m, 0, 7, lut));
    ASSERT_EQ(Tools(), (std::vector<std::string>{"matrix", "saturate", "lut"}));
    // Always bits 15.
    EXPECT_EQ(recorder.calls[0].args, (std::vector<int>{19660, -1638, -1638, -819, 18022, -819, 0, -3276, 19660, 14}));
    EXPECT_EQ(recorder.calls[0].src, &src16);
    EXPECT_EQ(recorder.calls[1].src, &dst16);
    EXPECT_EQ(recorder.calls[2].src, &dst16);
    for (int failAt = 0; failAt < 3; ++failAt) {
        recorder.calls.clear();
        recorder.failAt = failAt;
        EXPECT_FALSE(ApplyProfile2Image(tools, &src16, &dst16, m, 0, 7, lut)) << failAt;
        EXPECT_EQ(int(recorder.calls.size()), failAt + 1) << failAt;
    }
}

// With the host's tools: the chain on pixels is matrix, clip, tone curve,
// matrix, clip, each stage on the previous one's result; a failing first
// matrix leaves the destination as it was.
TEST(ImageOpsPixels, ProfileChainOnPixels) {
    const VYRPixelType type(3, PixelSize_16S, PixelFormat_RGB);
    VYRMemoryImage src(9, 3, type), dst(9, 3, type), expected(9, 3, type);
    FillColourSamples(src, 5, 0, 32767);
    // With the shift of 14 used below, 16384 stands for 1.0, so 19660 is about 1.2 and the second
    // matrix holds 1, 0.5 and 0.25.
    int m1[3][3] = {{19660, -1638, -1638}, {-819, 18022, -819}, {0, -3276, 19660}};
    int m2[3][3] = {{16384, 0, 0}, {0, 8192, 0}, {4096, 4096, 4096}};
    // One entry for each value from 100 to 32767, both included: 32668 entries. The curve falls
    // from 32667 to 0, so it also yields values below the lower bound, which the last clip has to
    // raise.
    std::vector<short> lut(32768 - 100);
    for (std::size_t i = 0; i < lut.size(); ++i) lut[i] = short(32767 - 100 - int(i));
    const short low = 100, high = 32767;

    // The reference is built by calling the tools one by one, in place after the first, so the
    // chain is compared with the same steps taken separately.
    ASSERT_TRUE(ApplyMatrixImage(nullptr, &src, &expected, m1, 14));
    ASSERT_TRUE(SaturateImage(nullptr, &expected, &expected, low, high));
    ASSERT_TRUE(ApplyLUTImage(nullptr, &expected, &expected, lut.data(), low, high));
    ASSERT_TRUE(ApplyMatrixImage(nullptr, &expected, &expected, m2, 14));
    ASSERT_TRUE(SaturateImage(nullptr, &expected, &expected, low, high));

    ASSERT_TRUE(ApplyProfile2Image(nullptr, &src, &dst, m1, 14, low, high, lut.data(), m2, 14, false));
    EXPECT_EQ(Snapshot(dst), Snapshot(expected));
    // Spot check: every sample is within the bounds.
    for (int x = 0; x < 9; ++x) EXPECT_GE(GetSample(dst, x, 1, kRoleGreen), low);

    // One column narrower than the source, which makes the first matrix fail. The random fill
    // gives the image contents that a stray write would change.
    VYRMemoryImage other(8, 3, type);
    FillRandom(other, 3);
    const auto before = Snapshot(other);
    EXPECT_FALSE(ApplyProfile2Image(nullptr, &src, &other, m1, 14, low, high, lut.data(), m2, 14, false));
    EXPECT_EQ(Snapshot(other), before);
}

// The operations keep no state: threads working at once on their own images
// get what one thread alone gets (and ThreadSanitizer sees no race).
TEST(ImageOpsPixels, ThreadsAtOnceOnTheirOwnImages) {
    const VYRPixelType type(1, PixelSize_16U, PixelFormat_XRGB);
    float m[3][3] = {{0.9f, 0.1f, 0.0f}, {0.05f, 0.9f, 0.05f}, {0.0f, 0.2f, 0.8f}};
    // Covers 0 to 30000 inclusive, hence the odd size, and runs downwards.
    std::vector<short> lut(30001);
    for (std::size_t i = 0; i < lut.size(); ++i) lut[i] = short(30000 - int(i));
    // At shift 12, 4096 is a gain of 1; 5000 and 3000 are about 1.22 and 0.73.
    int gains[3] = {5000, 4096, 3000};
    // The second operation works in place on the first one's result. The source, matrix, curve and
    // gains are shared by all threads and only read; the destination is the one image a run
    // writes.
    auto run = [&](const VYRImage& src, VYRImage& dst) {
        return ApplyProfile2Image(nullptr, &src, &dst, m, 0, 30000, lut.data()) &&
               ApplyWB2Image(nullptr, &dst, &dst, gains, 12);
    };
    VYRMemoryImage src(61, 7, type), expected(61, 7, type);
    FillRandom(src, 8);
    ASSERT_TRUE(run(src, expected));

    constexpr int kThreads = 8;
    std::vector<std::unique_ptr<VYRMemoryImage>> outputs;
    // All outputs exist before the first thread starts, so the vector does not change while
    // threads index it.
    for (int t = 0; t < kThreads; ++t) outputs.push_back(std::make_unique<VYRMemoryImage>(61, 7, type));
    // Ints rather than bools: a vector of bool packs its elements into shared words, and threads
    // writing neighbouring ones would race.
    std::vector<int> ok(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Twenty runs into the same image overwrite each other's result, and each thread
            // counts successes in its own slot.
            for (int round = 0; round < 20; ++round) ok[t] += run(src, *outputs[t]) ? 1 : 0;
        });
    // The counts and images are read only after every thread has ended.
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(ok[t], 20) << t;
        EXPECT_EQ(Snapshot(*outputs[t]), Snapshot(expected)) << t;
    }
}

}  // namespace
