// The image tools on a 24-Mpixel 16-bit three-plane image (6000 x 4000,
// 144 MB), each beside a memcpy of the same bytes, single-threaded. After
// the table (skipped with --paired), each tool's time is printed as a
// multiple of the copy's, from alternating rounds of the copy and the tool
// (median and range); then each tool's portable loops beside its vector ones
// (VYRCpuForcePortable), alternately in the same way.
//
//   cmake --build build -j8 --target bench_imagetools && ./build/bench/bench_imagetools --paired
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

// Each tool beside the copy: the two alternately, round by round.
void PrintPairwise() {
    Images& im = TheImages();
    const std::function<void()> copy = [&] {
        std::memcpy(im.dst.GetChannelBufferAddress(0), im.src.GetChannelBufferAddress(0), im.bytes);
    };
    std::printf("time / memcpy of the same %zu bytes (goal: 2x for saturate, scale and interlacing; 3x for "
                "matrix and LUT)\n", im.bytes);
    vyr_bench::PairedTimes last;
    for (const NamedTool& tool : PairwiseTools()) {
        last = vyr_bench::TimePaired(tool.run, copy);
        vyr_bench::PrintFigure(tool.name, last.TimeRatio(), "x");
    }
    vyr_bench::PrintFigure("memcpy, ms (beside the last tool)", vyr_bench::Scaled(last.Second(), 1000), "", 1);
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
    std::printf("portable loops' time / the %s ones'\n", LevelName(supported));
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
        vyr_bench::PrintFigure(tool.name, t.SpeedRatio(), "x");
    }
    VYRCpuForcePortable(forced);
}

}  // namespace

int main(int argc, char** argv) {
    const vyr_bench::Parts parts = vyr_bench::ChooseParts(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("Vector level: %s (this processor: %s)\n", LevelName(VYRCpuGetLevel()),
                LevelName(VYRCpuGetSupportedLevel()));
    if (parts.table) benchmark::RunSpecifiedBenchmarks();
    if (parts.paired) {
        vyr_bench::PrintPairedHeading();
        PrintPairwise();
        PrintPortableBesideVector();
    }
    benchmark::Shutdown();
    return 0;
}
