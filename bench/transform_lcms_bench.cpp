// Speed and memory of the Little CMS transform beside Little CMS called
// directly, on one 24-Mpixel image (6000 x 4000) and the built-in sRGB to
// Adobe RGB (1998) pair.
//
//   build/bench/bench_transform_lcms [--benchmark_filter=...]
//
// After the table it prints the ratios the transform is held to.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchRatios.h"
#include "host/image/VYRImage.h"
#include "host/utils/NativeAllocatorTesting.h"
#include "profile/VYRColorManagementProfile.h"
#include "transform/VYRColorManagementTransform.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr double kPixels = double(kWidth) * kHeight;

// Counts the bytes the library holds at once, to measure a conversion's
// extra memory.
class PeakAllocator : public NativeAllocator {
public:
    void* Allocate(std::size_t bytes) override {
        auto* block = static_cast<std::size_t*>(std::malloc(bytes + 16));
        if (!block) return nullptr;
        *block = bytes;
        const std::size_t now = held.fetch_add(bytes) + bytes;
        std::size_t p = peak.load();
        while (now > p && !peak.compare_exchange_weak(p, now)) {
        }
        return reinterpret_cast<unsigned char*>(block) + 16;
    }
    void Free(void* block) override {
        if (!block) return;
        auto* start = reinterpret_cast<std::size_t*>(static_cast<unsigned char*>(block) - 16);
        held.fetch_sub(*start);
        std::free(start);
    }
    std::atomic<std::size_t> held{0}, peak{0};
};

struct Profiles {
    Profiles() {
        if (!srgb.Create_sRGB() || !adobe.Create_AdobeRGB()) {
            std::fprintf(stderr, "built-in profiles did not open\n");
            std::exit(1);
        }
    }
    VYRColorManagementProfile srgb{API_LCMS}, adobe{API_LCMS};
};
Profiles& GetProfiles() {
    static Profiles profiles;
    return profiles;
}

void FillRandom(VYRImage& image) {
    std::mt19937 rng(7);
    const std::size_t rowBytes = std::size_t(image.GetWidth()) * image.GetChannelSampleByteSize();
    for (int p = 0; p < image.GetNbChannels(); ++p)
        for (int y = 0; y < image.GetHeight(); ++y) {
            auto* row = static_cast<unsigned char*>(image.GetChannelBufferAddress(p)) +
                        std::ptrdiff_t(y) * image.GetRowByteSize();
            for (std::size_t b = 0; b < rowBytes; b += 4) {
                const uint32_t v = rng();
                std::memcpy(row + b, &v, std::min<std::size_t>(4, rowBytes - b));
            }
        }
}

// One pair of images of a pixel type, made once.
struct ImagePair {
    explicit ImagePair(const VYRPixelType& type)
        : source(kWidth, kHeight, type), destination(kWidth, kHeight, type) {
        FillRandom(source);
    }
    VYRMemoryImage source, destination;
};
ImagePair& Images(int planes, VYRPixelSize size, VYRPixelFormat format) {
    static std::map<int, std::unique_ptr<ImagePair>> pairs;
    const int key = planes * 1000 + int(size) * 10 + int(format);
    auto& slot = pairs[key];
    if (!slot) slot = std::make_unique<ImagePair>(VYRPixelType(planes, size, format));
    return *slot;
}

std::unique_ptr<VYRColorManagementTransform> MakeTransform(const VYRImage& source, const VYRImage& destination) {
    std::unique_ptr<VYRColorManagementTransform> t(VYRColorManagementTransform::GetNewInstance(API_LCMS));
    if (!t->Create(&GetProfiles().srgb, &source, &GetProfiles().adobe, &destination, 0)) {
        std::fprintf(stderr, "Create failed\n");
        std::exit(1);
    }
    return t;
}

void TransformImage(benchmark::State& state, int planes, VYRPixelSize size, VYRPixelFormat format) {
    ImagePair& images = Images(planes, size, format);
    auto t = MakeTransform(images.source, images.destination);
    PeakAllocator counting;
    NativeAllocator* previous = SetNativeAllocatorForTesting(&counting);
    for (auto _ : state) {
        if (!t->Transform(&images.source, &images.destination, nullptr)) state.SkipWithError("Transform failed");
        benchmark::ClobberMemory();
    }
    SetNativeAllocatorForTesting(previous);
    state.SetItemsProcessed(int64_t(state.iterations() * kPixels));
    state.counters["extra_bytes"] = double(counting.peak.load());
    state.counters["row_bytes"] = double(kWidth) * images.source.GetChannelSampleByteSize() * planes;
}

// Little CMS on the whole image at once, interleaved, in one call.
struct DirectImage {
    DirectImage(cmsUInt32Number format, int bytesPerPixel)
        : in(std::size_t(kPixels) * bytesPerPixel), out(in.size()) {
        std::mt19937 rng(7);
        for (auto& b : in) b = uint8_t(rng());
        t = cmsCreateTransform(GetProfiles().srgb.GetCMSProfile(), format, GetProfiles().adobe.GetCMSProfile(),
                               format, 0, 0);
    }
    ~DirectImage() { cmsDeleteTransform(t); }
    void Convert() { cmsDoTransform(t, in.data(), out.data(), cmsUInt32Number(kPixels)); }
    std::vector<unsigned char> in, out;
    cmsHTRANSFORM t;
};

void DirectInterleaved(benchmark::State& state, cmsUInt32Number format, int bytesPerPixel) {
    DirectImage direct(format, bytesPerPixel);
    for (auto _ : state) {
        direct.Convert();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kPixels));
}

// Little CMS's planar path, line by line over the image's planes.
void DirectPlanarLines(benchmark::State& state, VYRPixelSize size, cmsUInt32Number format) {
    ImagePair& images = Images(3, size, PixelFormat_RGB);
    cmsHTRANSFORM t = cmsCreateTransform(GetProfiles().srgb.GetCMSProfile(), format,
                                         GetProfiles().adobe.GetCMSProfile(), format, 0, 0);
    auto* in = static_cast<unsigned char*>(images.source.GetChannelBufferAddress(0));
    auto* out = static_cast<unsigned char*>(images.destination.GetChannelBufferAddress(0));
    const std::ptrdiff_t planeIn = static_cast<unsigned char*>(images.source.GetChannelBufferAddress(1)) - in;
    const std::ptrdiff_t planeOut = static_cast<unsigned char*>(images.destination.GetChannelBufferAddress(1)) - out;
    const int row = images.source.GetRowByteSize();
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            cmsDoTransformLineStride(t, in + std::ptrdiff_t(y) * row, out + std::ptrdiff_t(y) * row, kWidth, 1,
                                     row, row, cmsUInt32Number(planeIn), cmsUInt32Number(planeOut));
        benchmark::ClobberMemory();
    }
    cmsDeleteTransform(t);
    state.SetItemsProcessed(int64_t(state.iterations() * kPixels));
}

// One image cut into strips, one thread per strip, through one transform.
struct Strips {
    explicit Strips(int count) : threads(count), in(count), out(count) {
        ImagePair& images = Images(3, PixelSize_8U, PixelFormat_RGB);
        t = MakeTransform(images.source, images.destination);
        Cut(images);
    }
    void Cut(ImagePair& images);
    void Convert() {
        std::vector<std::thread> workers;
        for (int n = 0; n < threads; ++n)
            workers.emplace_back([this, n] { t->Transform(&in[n], &out[n], nullptr); });
        for (auto& w : workers) w.join();
    }
    int threads;
    std::unique_ptr<VYRColorManagementTransform> t;
    std::vector<VYRImage> in, out;
};

void Strips::Cut(ImagePair& images) {
    for (int n = 0; n < threads; ++n) {
        const int first = kHeight * n / threads, rows = kHeight * (n + 1) / threads - first;
        for (auto [image, strip] : {std::pair<VYRImage*, VYRImage*>{&images.source, &in[n]},
                                    std::pair<VYRImage*, VYRImage*>{&images.destination, &out[n]}}) {
            strip->SetGeometry(kWidth, rows, *image);
            for (int p = 0; p < 3; ++p)
                strip->SetChannelBufferAddress(static_cast<unsigned char*>(image->GetChannelBufferAddress(p)) +
                                                   std::ptrdiff_t(first) * image->GetRowByteSize(), p);
            strip->SetRowByteSize(image->GetRowByteSize());
        }
    }
}

void StripsOnThreads(benchmark::State& state, int threads) {
    Strips strips(threads);
    for (auto _ : state) strips.Convert();
    state.SetItemsProcessed(int64_t(state.iterations() * kPixels));
}

void Fill3DLut(benchmark::State& state, unsigned grid, VYRPixelSize size) {
    const VYRPixelType type(1, size, PixelFormat_XRGB);
    VYRImage pixelType(1, 1, type);
    auto t = MakeTransform(pixelType, pixelType);
    const unsigned pixel = 4 * VYRSampleByteSize(size), rowPitch = grid * pixel, slicePitch = grid * rowPitch;
    std::vector<unsigned char> buffer(std::size_t(grid) * slicePitch);
    for (auto _ : state)
        if (!t->Fill3DLut(grid, PixelFormat_XRGB, size, rowPitch, slicePitch, buffer.data()))
            state.SkipWithError("Fill3DLut failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * grid * grid * grid);
}

BENCHMARK_CAPTURE(TransformImage, Planar8, 3, PixelSize_8U, PixelFormat_RGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DirectInterleaved, RGB_8, TYPE_RGB_8, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DirectPlanarLines, RGB_8_PLANAR, PixelSize_8U, TYPE_RGB_8_PLANAR)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(TransformImage, Planar16U, 3, PixelSize_16U, PixelFormat_RGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(TransformImage, Planar16S, 3, PixelSize_16S, PixelFormat_RGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DirectInterleaved, RGB_16, TYPE_RGB_16, 6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DirectPlanarLines, RGB_16_PLANAR, PixelSize_16U, TYPE_RGB_16_PLANAR)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(TransformImage, Xrgb8, 1, PixelSize_8U, PixelFormat_XRGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DirectInterleaved, BGRA_8, TYPE_BGRA_8, 4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(StripsOnThreads, 1, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(StripsOnThreads, 8, 8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(StripsOnThreads, 16, 16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Fill3DLut, 33_8U, 33, PixelSize_8U)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fill3DLut, 65_8U, 65, PixelSize_8U)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fill3DLut, 33_16U, 33, PixelSize_16U)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fill3DLut, 65_16U, 65, PixelSize_16U)->Unit(benchmark::kMillisecond);

// Prints the throughput ratio of benchmark a over benchmark b.
void Ratio(const vyr_bench::RatioReporter& reporter, const char* what, const std::string& a, const std::string& b,
           double goal) {
    const double x = reporter.Seconds(a), y = reporter.Seconds(b);
    if (x <= 0 || y <= 0) return;
    if (goal > 0)
        std::printf("%-58s %6.2f  (goal >= %.1f)\n", what, y / x, goal);
    else
        std::printf("%-58s %6.2f\n", what, y / x);
}

// The machine is shared, so the ratios are also measured pairwise: the two
// sides run alternately, and the best of several rounds of each counts.
double PairedRatio(const std::function<void()>& first, const std::function<void()>& second) {
    const vyr_bench::PairedTimes times = vyr_bench::TimePaired(first, second);
    return times.BestSecond() / times.BestFirst();  // throughput of the first over the second's
}

void PrintPairedRatios() {
    std::printf("\npaired ratios, best of 5 alternating rounds (throughput of the first over the second)\n");
    auto ours = [](int planes, VYRPixelSize size, VYRPixelFormat format) {
        ImagePair& images = Images(planes, size, format);
        auto t = std::shared_ptr<VYRColorManagementTransform>(MakeTransform(images.source, images.destination));
        return [t, &images] { t->Transform(&images.source, &images.destination, nullptr); };
    };
    {
        DirectImage direct(TYPE_RGB_8, 3);
        std::printf("%-58s %6.2f  (goal >= 0.9)\n", "Transform 8-bit 3 planes / direct RGB_8 interleaved",
                    PairedRatio(ours(3, PixelSize_8U, PixelFormat_RGB), [&] { direct.Convert(); }));
    }
    {
        DirectImage direct(TYPE_RGB_16, 6);
        std::printf("%-58s %6.2f  (goal >= 0.9)\n", "Transform 16U 3 planes / direct RGB_16 interleaved",
                    PairedRatio(ours(3, PixelSize_16U, PixelFormat_RGB), [&] { direct.Convert(); }));
        std::printf("%-58s %6.2f  (goal >= 0.9)\n", "Transform 16S 3 planes / direct RGB_16 interleaved",
                    PairedRatio(ours(3, PixelSize_16S, PixelFormat_RGB), [&] { direct.Convert(); }));
    }
    {
        DirectImage direct(TYPE_BGRA_8, 4);
        std::printf("%-58s %6.2f  (goal >= 0.9)\n", "Transform 8-bit XRGB / direct BGRA_8",
                    PairedRatio(ours(1, PixelSize_8U, PixelFormat_XRGB), [&] { direct.Convert(); }));
    }
    {
        Strips one(1), eight(8), sixteen(16);
        std::printf("%-58s %6.2f\n", "8 threads on strips / 1 thread",
                    PairedRatio([&] { eight.Convert(); }, [&] { one.Convert(); }));
        std::printf("%-58s %6.2f  (goal >= 8.0)\n", "16 threads on strips / 1 thread",
                    PairedRatio([&] { sixteen.Convert(); }, [&] { one.Convert(); }));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The paired ratios run after a full table only, not after a filtered one.
    bool paired = true;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_filter", 0) == 0) paired = false;
    benchmark::Initialize(&argc, argv);
    vyr_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nthroughput ratios (higher is better for the first name)\n");
    Ratio(reporter, "Transform 8-bit 3 planes / direct RGB_8 interleaved", "TransformImage/Planar8",
                   "DirectInterleaved/RGB_8", 0.9);
    Ratio(reporter, "Transform 8-bit 3 planes / direct planar lines", "TransformImage/Planar8",
                   "DirectPlanarLines/RGB_8_PLANAR", 1.0);
    Ratio(reporter, "Transform 16U 3 planes / direct RGB_16 interleaved", "TransformImage/Planar16U",
                   "DirectInterleaved/RGB_16", 0.9);
    Ratio(reporter, "Transform 16S 3 planes / direct RGB_16 interleaved", "TransformImage/Planar16S",
                   "DirectInterleaved/RGB_16", 0.9);
    Ratio(reporter, "Transform 16U 3 planes / direct planar lines", "TransformImage/Planar16U",
                   "DirectPlanarLines/RGB_16_PLANAR", 1.0);
    Ratio(reporter, "Transform 8-bit XRGB / direct BGRA_8", "TransformImage/Xrgb8", "DirectInterleaved/BGRA_8", 0.9);
    Ratio(reporter, "8 threads on strips / 1 thread", "StripsOnThreads/8", "StripsOnThreads/1", 0);
    Ratio(reporter, "16 threads on strips / 1 thread", "StripsOnThreads/16", "StripsOnThreads/1", 8.0);
    if (paired) PrintPairedRatios();
    benchmark::Shutdown();
    return 0;
}
