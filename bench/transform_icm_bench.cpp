// Transform on the ICM engine (our Windows-colour-system layer) beside engine 0
// (Little CMS) on the same 24-Mpixel pixels (6000 x 4000), sRGB to Adobe RGB
// (1998), single-threaded, with Little CMS called directly beside them:
//
//   Rgb8     interleaved 8-bit PixelFormat_RGB (B,G,R). Engine 0 has no
//            format for this layout, so Little CMS direct (TYPE_BGR_8 over
//            the whole image) stands beside it.
//   Xrgb8    interleaved 8-bit PixelFormat_XRGB (B,G,R,X), both engines and
//            Little CMS direct (TYPE_BGRA_8).
//   Planar16 three 16-bit planes, both engines; the ICM engine goes through an
//            interleaved temporary and back.
//
// After the table (skipped with --paired) it prints the figures, each from
// alternating rounds of its two sides (median and range):
//
//   overhead  the ICM engine's time over the very engine call it makes, Little
//             CMS called directly in the library's context (its plug-in
//             included), and over engine 0 on the same image;
//   speed     the ICM engine beside stock Little CMS (the built-in profile
//             bytes opened in the default context, no plug-in);
//   flags     the flags the ICM engine adds, cmsFLAGS_NOCACHE on 16-bit sides
//             (with and without, in both contexts) and cmsFLAGS_COPY_ALPHA
//             when both sides carry an extra sample.
//
//   cmake --build build -j8 --target bench_transform_icm
//   ./build/bench/bench_transform_icm --paired
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatios.h"
#include "host/icc/BuiltinProfiles.h"
#include "host/image/VYRImage.h"
#include "lcms/LittleCmsContext.h"
#include "profile/VYRColorManagementProfile.h"
#include "transform/VYRColorManagementTransform.h"

using namespace vyr_internal;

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
Layout& Rgb16() {
    static Layout layout(VYRPixelType(1, PixelSize_16U, PixelFormat_RGB));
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

// Little CMS on its own over a layout's interleaved pixels, in one call: in
// the library's context (the call the ICM engine makes) or, with a null
// context, stock Little CMS.
struct Direct {
    Direct(Layout& layout, cmsUInt32Number format, cmsContext context, cmsUInt32Number flags) : layout(layout) {
        cmsHPROFILE a = cmsOpenProfileFromMemTHR(context, sRGB_ICC, kSRGBProfileBytes);
        cmsHPROFILE b = cmsOpenProfileFromMemTHR(context, AdobeRGB_ICC, kAdobeRGBProfileBytes);
        t = cmsCreateTransformTHR(context, a, format, b, format, INTENT_PERCEPTUAL, flags);
        cmsCloseProfile(a);
        cmsCloseProfile(b);
        if (!t) {
            std::fprintf(stderr, "cmsCreateTransform failed\n");
            std::exit(1);
        }
    }
    ~Direct() { cmsDeleteTransform(t); }
    void Convert() {
        cmsDoTransformLineStride(t, layout.source.GetChannelBufferAddress(0),
                                 layout.destination.GetChannelBufferAddress(0), kWidth, kHeight,
                                 cmsUInt32Number(layout.source.GetRowByteSize()),
                                 cmsUInt32Number(layout.destination.GetRowByteSize()), 0, 0);
    }
    Layout& layout;
    cmsHTRANSFORM t = nullptr;
};

void RunDirect(benchmark::State& state, Layout& layout, cmsUInt32Number format, cmsContext context,
               cmsUInt32Number flags) {
    Direct direct(layout, format, context, flags);
    for (auto _ : state) {
        direct.Convert();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// "LibraryContext": the call the ICM engine makes; "Stock": Little CMS's default context.
void BM_Rgb8_Icm(benchmark::State& s) { RunTransform(s, Rgb8(), API_ICM); }
void BM_Rgb8_LibraryContext(benchmark::State& s) { RunDirect(s, Rgb8(), TYPE_BGR_8, VYRLittleCmsContext(), 0); }
void BM_Rgb8_Stock(benchmark::State& s) { RunDirect(s, Rgb8(), TYPE_BGR_8, nullptr, 0); }
void BM_Xrgb8_Engine0(benchmark::State& s) { RunTransform(s, Xrgb8(), API_LCMS); }
void BM_Xrgb8_Icm(benchmark::State& s) { RunTransform(s, Xrgb8(), API_ICM); }
void BM_Xrgb8_LibraryContext(benchmark::State& s) {
    RunDirect(s, Xrgb8(), TYPE_BGRA_8, VYRLittleCmsContext(), cmsFLAGS_COPY_ALPHA);
}
void BM_Xrgb8_Stock(benchmark::State& s) { RunDirect(s, Xrgb8(), TYPE_BGRA_8, nullptr, 0); }
void BM_Planar16_Engine0(benchmark::State& s) { RunTransform(s, Planar16(), API_LCMS); }
void BM_Planar16_Icm(benchmark::State& s) { RunTransform(s, Planar16(), API_ICM); }

#define VYR_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)
VYR_BENCH(BM_Rgb8_Icm);
VYR_BENCH(BM_Rgb8_LibraryContext);
VYR_BENCH(BM_Rgb8_Stock);
VYR_BENCH(BM_Xrgb8_Engine0);
VYR_BENCH(BM_Xrgb8_Icm);
VYR_BENCH(BM_Xrgb8_LibraryContext);
VYR_BENCH(BM_Xrgb8_Stock);
VYR_BENCH(BM_Planar16_Engine0);
VYR_BENCH(BM_Planar16_Icm);

std::function<void()> Engine(Layout& layout, VYRColorManagementAPI_ID api) {
    VYRColorManagementTransform* t = layout.engines[api].transform.get();
    if (!t) {
        std::fprintf(stderr, "the engine has no format for this layout\n");
        std::exit(1);
    }
    return [t, &layout] { t->Transform(&layout.source, &layout.destination, nullptr); };
}

void PrintPairedFigures() {
    using vyr_bench::PrintFigure;
    using vyr_bench::TimePaired;
    vyr_bench::PrintPairedHeading();
    std::printf("image %d x %d, built-in sRGB to Adobe RGB (1998), one thread\n", kWidth, kHeight);
    const cmsContext ours = VYRLittleCmsContext();
    std::printf("overhead: the ICM engine's time / the same engine call made directly (library's context; "
                "goal <= 1.25x)\n");
    {
        Direct direct(Rgb8(), TYPE_BGR_8, ours, 0);
        PrintFigure("interleaved 8-bit RGB / TYPE_BGR_8 in one call",
                    TimePaired(Engine(Rgb8(), API_ICM), [&] { direct.Convert(); }).TimeRatio(), "x");
    }
    {
        Direct direct(Xrgb8(), TYPE_BGRA_8, ours, cmsFLAGS_COPY_ALPHA);
        PrintFigure("interleaved 8-bit XRGB / TYPE_BGRA_8 in one call",
                    TimePaired(Engine(Xrgb8(), API_ICM), [&] { direct.Convert(); }).TimeRatio(), "x");
    }
    std::printf("overhead: the ICM engine's time / engine 0's on the same image (goal <= 1.25x)\n");
    PrintFigure("interleaved 8-bit XRGB",
                TimePaired(Engine(Xrgb8(), API_ICM), Engine(Xrgb8(), API_LCMS)).TimeRatio(), "x");
    {
        const auto t = TimePaired(Engine(Planar16(), API_ICM), Engine(Planar16(), API_LCMS));
        PrintFigure("three 16-bit planes", t.TimeRatio(), "x");
        PrintFigure("  the ICM engine, ms", vyr_bench::Scaled(t.First(), 1000), "", 0);
        PrintFigure("  engine 0, ms", vyr_bench::Scaled(t.Second(), 1000), "", 0);
    }
    std::printf("speed: the ICM engine / stock Little CMS (default context, no plug-in), throughput ratio\n");
    {
        Direct direct(Rgb8(), TYPE_BGR_8, nullptr, 0);
        PrintFigure("interleaved 8-bit RGB / stock TYPE_BGR_8 in one call",
                    TimePaired(Engine(Rgb8(), API_ICM), [&] { direct.Convert(); }).SpeedRatio(), "x");
    }
    std::printf("flags: TYPE_BGR_16 without cmsFLAGS_NOCACHE (engine 0) / with it (the ICM engine), time ratio\n");
    for (cmsContext context : {ours, cmsContext(nullptr)}) {
        Direct plain(Rgb16(), TYPE_BGR_16, context, 0), noCache(Rgb16(), TYPE_BGR_16, context, cmsFLAGS_NOCACHE);
        PrintFigure(context ? "library's context (the plug-in converts)" : "stock Little CMS (its own worker)",
                    TimePaired([&] { plain.Convert(); }, [&] { noCache.Convert(); }).TimeRatio(), "x");
    }
    std::printf("flags: TYPE_BGRA_8 without cmsFLAGS_COPY_ALPHA (engine 0 copies the extra sample itself) / "
                "with it (the ICM engine), time ratio\n");
    {
        Direct plain(Xrgb8(), TYPE_BGRA_8, ours, 0), copyAlpha(Xrgb8(), TYPE_BGRA_8, ours, cmsFLAGS_COPY_ALPHA);
        PrintFigure("library's context (the plug-in converts)",
                    TimePaired([&] { plain.Convert(); }, [&] { copyAlpha.Convert(); }).TimeRatio(), "x");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const vyr_bench::Parts parts = vyr_bench::ChooseParts(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (parts.table) benchmark::RunSpecifiedBenchmarks();
    if (parts.paired) PrintPairedFigures();
    benchmark::Shutdown();
    return 0;
}
