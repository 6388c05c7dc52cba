// The image tools on a 24-Mpixel 16-bit three-plane image (6000 x 4000,
// 144 MB), each beside a memcpy of the same bytes, single-threaded. After
// the runs, each tool's time is printed as a ratio of the copy's, from the
// table and again pairwise; then each tool's portable loops beside its
// vector ones (VYRCpuForcePortable), alternately in one run.
//
//   cmake --build build -j8 --target bench_imagetools && ./build/bench/bench_imagetools
//
// With VYR_PORTABLE_CODE=1 in the environment the table and the copy ratios
// are those of the portable loops.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/BenchRatios.h"
#include "host/imagetools/ImageTools.h"
#include "host/utils/VYRCpu.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
const VYRPixelType kPlanar16(3, PixelSize_16U, PixelFormat_RGB);

struct Images {
    VYRMemoryImage src{kWidth, kHeight, kPlanar16};
    VYRMemoryImage dst{kWidth, kHeight, kPlanar16};
    VYRMemoryImage interleaved{kWidth, kHeight, VYRPixelType(1, PixelSize_16U, PixelFormat_RGB)};
    std::size_t bytes = std::size_t(src.GetRowByteSize()) * kHeight * 3;
    std::vector<int16_t> lut = std::vector<int16_t>(32768);
    Images() {
        uint32_t state = 1;
        for (int p = 0; p < 3; ++p) {
            auto* s = static_cast<uint16_t*>(src.GetChannelBufferAddress(p));
            for (std::size_t i = 0, n = bytes / 6; i < n; ++i) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                s[i] = uint16_t(state & 0x7FFF);  // 15-bit samples, as the colour operations use
            }
        }
        for (std::size_t i = 0; i < lut.size(); ++i) lut[i] = int16_t(32767 - i);
    }
};

Images& TheImages() {
    static Images images;
    return images;
}

void Finish(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_Memcpy(benchmark::State& state) {
    Images& im = TheImages();
    for (auto _ : state) {
        std::memcpy(im.dst.GetChannelBufferAddress(0), im.src.GetChannelBufferAddress(0), im.bytes);
        benchmark::ClobberMemory();
    }
    Finish(state, im.bytes);
}

void BM_SaturateImage(benchmark::State& state) {
    Images& im = TheImages();
    for (auto _ : state) benchmark::DoNotOptimize(SaturateImage(nullptr, &im.src, &im.dst, 100, 30000));
    Finish(state, im.bytes);
}

void BM_SaturateImageInPlace(benchmark::State& state) {
    Images& im = TheImages();
    for (auto _ : state) benchmark::DoNotOptimize(SaturateImage(nullptr, &im.dst, &im.dst, 100, 30000));
    Finish(state, im.bytes);
}

void BM_ScaleImage(benchmark::State& state) {
    Images& im = TheImages();
    const int gains[3] = {9000, 8192, 12000};  // n = 13: 1.1, 1.0, 1.46
    for (auto _ : state) benchmark::DoNotOptimize(ScaleImage(nullptr, &im.src, &im.dst, gains, 13));
    Finish(state, im.bytes);
}

// Matrices as the float conversion gives them with bits 15. This one's rows
// stay within 32-bit sums on 16-bit samples...
void BM_ApplyMatrixImage(benchmark::State& state) {
    Images& im = TheImages();
    const int m[3][3] = {{19660, -1638, -1638}, {-819, 18022, -819}, {0, -3276, 19660}};  // shift 14
    for (auto _ : state) benchmark::DoNotOptimize(ApplyMatrixImage(nullptr, &im.src, &im.dst, m, 14));
    Finish(state, im.bytes);
}

// ... this one's do not (full 15-bit entries: 1.0 is 32768), and takes the
// split-sample sums.
const int kWideRows[3][3] = {{32768, 1638, -1638}, {-1638, 32768, 1638}, {1638, -1638, 32768}};  // shift 15

void BM_ApplyMatrixImageWideRows(benchmark::State& state) {
    Images& im = TheImages();
    for (auto _ : state) benchmark::DoNotOptimize(ApplyMatrixImage(nullptr, &im.src, &im.dst, kWideRows, 15));
    Finish(state, im.bytes);
}

void BM_ApplyMatrixImageWideRowsInPlace(benchmark::State& state) {
    Images& im = TheImages();
    for (auto _ : state) benchmark::DoNotOptimize(ApplyMatrixImage(nullptr, &im.dst, &im.dst, kWideRows, 15));
    Finish(state, im.bytes);
}

void BM_ApplyLUTImage(benchmark::State& state) {
    Images& im = TheImages();
    for (auto _ : state) benchmark::DoNotOptimize(ApplyLUTImage(nullptr, &im.src, &im.dst, im.lut.data(), 0, 32767));
    Finish(state, im.bytes);
}

void BM_InterlacingPlanarToInterleaved(benchmark::State& state) {
    Images& im = TheImages();
    for (auto _ : state) benchmark::DoNotOptimize(InterlacingImageToImage(&im.src, &im.interleaved));
    Finish(state, im.bytes);
}

void BM_InterlacingInterleavedToPlanar(benchmark::State& state) {
    Images& im = TheImages();
    for (auto _ : state) benchmark::DoNotOptimize(InterlacingImageToImage(&im.interleaved, &im.dst));
    Finish(state, im.bytes);
}

#define VYR_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)
VYR_BENCH(BM_Memcpy);
VYR_BENCH(BM_SaturateImage);
VYR_BENCH(BM_SaturateImageInPlace);
VYR_BENCH(BM_ScaleImage);
VYR_BENCH(BM_ApplyMatrixImage);
VYR_BENCH(BM_ApplyMatrixImageWideRows);
VYR_BENCH(BM_ApplyMatrixImageWideRowsInPlace);
VYR_BENCH(BM_ApplyLUTImage);
VYR_BENCH(BM_InterlacingPlanarToInterleaved);
VYR_BENCH(BM_InterlacingInterleavedToPlanar);

// The tools the pairwise ratios run, in the order they print.
struct NamedTool {
    const char* name;
    std::function<void()> run;
};
std::vector<NamedTool> PairwiseTools() {
    Images& im = TheImages();
    static const int m[3][3] = {{19660, -1638, -1638}, {-819, 18022, -819}, {0, -3276, 19660}};
    static const int gains[3] = {9000, 8192, 12000};
    return {
        {"SaturateImage", [&] { SaturateImage(nullptr, &im.src, &im.dst, 100, 30000); }},
        {"SaturateImage in place", [&] { SaturateImage(nullptr, &im.dst, &im.dst, 100, 30000); }},
        {"ScaleImage", [&] { ScaleImage(nullptr, &im.src, &im.dst, gains, 13); }},
        {"ApplyMatrixImage", [&] { ApplyMatrixImage(nullptr, &im.src, &im.dst, m, 14); }},
        {"ApplyMatrixImage, full 15-bit rows", [&] { ApplyMatrixImage(nullptr, &im.src, &im.dst, kWideRows, 15); }},
        {"ApplyLUTImage", [&] { ApplyLUTImage(nullptr, &im.src, &im.dst, im.lut.data(), 0, 32767); }},
        {"InterlacingImageToImage planar -> interleaved", [&] { InterlacingImageToImage(&im.src, &im.interleaved); }},
        {"InterlacingImageToImage interleaved -> planar", [&] { InterlacingImageToImage(&im.interleaved, &im.dst); }},
    };
}

// The same ratios measured pairwise: the copy and the tool alternately, best
// of five rounds each, which holds up better on a busy machine.
void PrintPairwise() {
    Images& im = TheImages();
    const std::function<void()> copy = [&] {
        std::memcpy(im.dst.GetChannelBufferAddress(0), im.src.GetChannelBufferAddress(0), im.bytes);
    };
    std::printf("\nPairwise (best of 5 alternate rounds):\n");
    for (const NamedTool& tool : PairwiseTools()) {
        const vyr_bench::PairedTimes t = vyr_bench::TimePaired(copy, tool.run);
        const double bestCopy = 1000 * t.BestFirst(), bestTool = 1000 * t.BestSecond();
        std::printf("  %-50s %7.1f ms  memcpy %6.1f ms  %5.2fx\n", tool.name, bestTool, bestCopy, bestTool / bestCopy);
    }
}

const char* LevelName(VYRCpuLevel level) {
    switch (level) {
        case VYRCpu_AVX2: return "AVX2";
        case VYRCpu_SSSE3: return "SSSE3";
        default: return "portable";
    }
}

// Each tool on the supported level's loops and on the portable ones,
// alternately; the ratio is the portable time over the vector time.
void PrintPortableBesideVector() {
    const VYRCpuLevel supported = VYRCpuGetSupportedLevel();
    std::printf("\nPortable loops beside the %s ones (best of 5 alternate rounds):\n", LevelName(supported));
    const bool forced = VYRCpuForcePortable(false);
    for (const NamedTool& tool : PairwiseTools()) {
        const vyr_bench::PairedTimes t = vyr_bench::TimePaired(
            [&] {
                VYRCpuForcePortable(false);
                tool.run();
            },
            [&] {
                VYRCpuForcePortable(true);
                tool.run();
            });
        const double vector = 1000 * t.BestFirst(), portable = 1000 * t.BestSecond();
        std::printf("  %-50s %7.1f ms  portable %7.1f ms  %5.2fx\n", tool.name, vector, portable, portable / vector);
    }
    VYRCpuForcePortable(forced);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("Vector level: %s (this processor: %s)\n", LevelName(VYRCpuGetLevel()),
                LevelName(VYRCpuGetSupportedLevel()));
    vyr_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double copy = reporter.Seconds("BM_Memcpy");
    if (copy > 0) {
        std::printf("\nTime as a multiple of memcpy of the same %zu bytes (goal: 2x for saturate, scale and "
                    "interlacing; 3x for matrix and LUT):\n", TheImages().bytes);
        for (const auto& [name, result] : reporter.Results())
            if (name.rfind("BM_Memcpy", 0) != 0) std::printf("  %-50s %5.2fx\n", name.c_str(), result.seconds / copy);
    }
    PrintPairwise();
    PrintPortableBesideVector();
    benchmark::Shutdown();
    return 0;
}
