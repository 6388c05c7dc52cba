// Transform on the ICM engine (our Windows-colour-system layer) beside engine 0
// (Little CMS) on the same 24-Mpixel pixels (6000 x 4000), sRGB to Adobe RGB
// (1998), single-threaded, with Little CMS called directly as the floor:
//
//   Rgb8     interleaved 8-bit PixelFormat_RGB (B,G,R). Engine 0 has no
//            format for this layout, so Little CMS direct (TYPE_BGR_8 over
//            the whole image) stands beside it.
//   Xrgb8    interleaved 8-bit PixelFormat_XRGB (B,G,R,X), both engines.
//   Planar16 three 16-bit planes, both engines; the ICM engine goes through an
//            interleaved temporary and back.
//
// After the runs, the ICM engine's time is printed as a ratio of engine 0's (or of
// Little CMS direct where engine 0 has no format), from the medians when the
// runs are repeated. Goal: 1.25x at most. On a shared machine repeat them,
// interleaved:
//
//   cmake --build build -j8 --target bench_transform_icm
//   ./build/bench/bench_transform_icm --benchmark_repetitions=5
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatios.h"
#include "host/icc/BuiltinProfiles.h"
#include "host/image/VYRImage.h"
#include "profile/VYRColorManagementProfile.h"
#include "transform/VYRColorManagementTransform.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

void FillNoise(VYRImage& image, uint32_t seed) {
    const std::size_t rowBytes = std::size_t(kWidth) * image.GetChannelSampleByteSize();
    for (int p = 0; p < image.GetNbChannels(); ++p)
        for (int y = 0; y < kHeight; ++y) {
            auto* row = static_cast<unsigned char*>(image.GetChannelBufferAddress(p)) +
                        std::size_t(y) * image.GetRowByteSize();
            for (std::size_t b = 0; b < rowBytes; ++b) {
                seed ^= seed << 13;
                seed ^= seed >> 17;
                seed ^= seed << 5;
                row[b] = uint8_t(seed);
            }
        }
}

// One layout: a source and a destination image and both engines' transforms.
struct Layout {
    explicit Layout(const VYRPixelType& type)
        : source(kWidth, kHeight, type), destination(kWidth, kHeight, type) {
        FillNoise(source, 7);
        for (VYRColorManagementAPI_ID api : {API_LCMS, API_ICM}) {
            auto& [from, to, transform] = engines[api];
            from = std::make_unique<VYRColorManagementProfile>(api);
            to = std::make_unique<VYRColorManagementProfile>(api);
            transform.reset(VYRColorManagementTransform::GetNewInstance(api));
            if (!from->Create_sRGB() || !to->Create_AdobeRGB() ||
                !transform->Create(from.get(), &source, to.get(), &destination, 0))
                transform.reset();  // this engine has no format for the layout
        }
    }
    struct Engine {
        std::unique_ptr<VYRColorManagementProfile> from, to;
        std::unique_ptr<VYRColorManagementTransform> transform;
    };
    VYRMemoryImage source, destination;
    std::map<int, Engine> engines;
};

Layout& Rgb8() {
    static Layout layout(VYRPixelType(1, PixelSize_8U, PixelFormat_RGB));
    return layout;
}
Layout& Xrgb8() {
    static Layout layout(VYRPixelType(1, PixelSize_8U, PixelFormat_XRGB));
    return layout;
}
Layout& Planar16() {
    static Layout layout(VYRPixelType(3, PixelSize_16U, PixelFormat_RGB));
    return layout;
}

void RunTransform(benchmark::State& state, Layout& layout, VYRColorManagementAPI_ID api) {
    VYRColorManagementTransform* t = layout.engines[api].transform.get();
    if (!t) {
        state.SkipWithError("the engine has no format for this layout");
        return;
    }
    for (auto _ : state) {
        if (!t->Transform(&layout.source, &layout.destination, nullptr)) {
            state.SkipWithError("Transform failed");
            return;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// Little CMS on its own over the same interleaved pixels, in one call.
void RunDirect(benchmark::State& state, Layout& layout, cmsUInt32Number format) {
    cmsHPROFILE a = cmsOpenProfileFromMem(sRGB_ICC, kSRGBProfileBytes);
    cmsHPROFILE b = cmsOpenProfileFromMem(AdobeRGB_ICC, kAdobeRGBProfileBytes);
    cmsHTRANSFORM t = cmsCreateTransform(a, format, b, format, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(a);
    cmsCloseProfile(b);
    for (auto _ : state) {
        cmsDoTransformLineStride(t, layout.source.GetChannelBufferAddress(0),
                                 layout.destination.GetChannelBufferAddress(0), kWidth, kHeight,
                                 cmsUInt32Number(layout.source.GetRowByteSize()),
                                 cmsUInt32Number(layout.destination.GetRowByteSize()), 0, 0);
        benchmark::ClobberMemory();
    }
    cmsDeleteTransform(t);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void BM_Rgb8_Engine1(benchmark::State& s) { RunTransform(s, Rgb8(), API_ICM); }
void BM_Rgb8_LittleCmsDirect(benchmark::State& s) { RunDirect(s, Rgb8(), TYPE_BGR_8); }
void BM_Xrgb8_Engine0(benchmark::State& s) { RunTransform(s, Xrgb8(), API_LCMS); }
void BM_Xrgb8_Engine1(benchmark::State& s) { RunTransform(s, Xrgb8(), API_ICM); }
void BM_Xrgb8_LittleCmsDirect(benchmark::State& s) { RunDirect(s, Xrgb8(), TYPE_BGRA_8); }
void BM_Planar16_Engine0(benchmark::State& s) { RunTransform(s, Planar16(), API_LCMS); }
void BM_Planar16_Engine1(benchmark::State& s) { RunTransform(s, Planar16(), API_ICM); }

#define VYR_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)
VYR_BENCH(BM_Rgb8_Engine1);
VYR_BENCH(BM_Rgb8_LittleCmsDirect);
VYR_BENCH(BM_Xrgb8_Engine0);
VYR_BENCH(BM_Xrgb8_Engine1);
VYR_BENCH(BM_Xrgb8_LittleCmsDirect);
VYR_BENCH(BM_Planar16_Engine0);
VYR_BENCH(BM_Planar16_Engine1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vyr_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nEngine 1 as a multiple of the time beside it (goal: 1.25x at most):\n");
    const struct {
        const char* engine1;
        const char* beside;
    } kPairs[] = {{"BM_Rgb8_Engine1", "BM_Rgb8_LittleCmsDirect"},
                  {"BM_Xrgb8_Engine1", "BM_Xrgb8_Engine0"},
                  {"BM_Xrgb8_Engine1", "BM_Xrgb8_LittleCmsDirect"},
                  {"BM_Planar16_Engine1", "BM_Planar16_Engine0"}};
    for (const auto& p : kPairs) {
        const double a = reporter.Seconds(p.engine1), b = reporter.Seconds(p.beside);
        if (a > 0 && b > 0) std::printf("  %-22s / %-26s %5.2fx\n", p.engine1, p.beside, a / b);
    }
    benchmark::Shutdown();
    return 0;
}
