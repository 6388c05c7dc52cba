// Speed and memory of the Little CMS transform beside Little CMS called
// directly, on one 24-Mpixel image (6000 x 4000) and the built-in sRGB to
// Adobe RGB (1998) pair.
//
//   build/bench/bench_transform_lcms [--benchmark_filter=...] [--paired]
//
// After the table (skipped with --paired) it prints the figures the transform
// is held to, each from alternating rounds of its two sides (median and
// range). Little CMS called on profiles the library opened runs in the
// library's context, through its matrix-shaper plug-in: the very call engine
// 0 makes, so that comparison measures engine 0's overhead. Stock Little CMS
// (the same built-in profile bytes opened in Little CMS's default context,
// no plug-in) is the peer for speed.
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
#include "host/icc/BuiltinProfiles.h"
#include "host/image/VYRImage.h"
#include "host/utils/NativeAllocatorTesting.h"
#include "profile/VYRColorManagementProfile.h"
#include "transform/VYRColorManagementTransform.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
// Exactly 24,000,000, a value a double holds without rounding, so the casts back to size_t and
// cmsUInt32Number further down lose nothing.
constexpr double kPixels = double(kWidth) * kHeight;

// Counts the bytes the library holds at once, to measure a conversion's
// extra memory.
class PeakAllocator : public NativeAllocator {
public:
    // Each block carries its requested size in a 16-byte header in front of the pointer handed
    // out, because Free gets no size. The header itself is left out of the counts. When malloc
    // fails, null is returned before either counter changes.
    void* Allocate(std::size_t bytes) override {
        auto* block = static_cast<std::size_t*>(std::malloc(bytes + 16));
        if (!block) return nullptr;
        *block = bytes;
        // fetch_add returns the total before the addition, so bytes is added again to get the
        // total just after this request: with 100 held and 50 asked for, now is 150, whatever
        // other threads do in between.
        const std::size_t now = held.fetch_add(bytes) + bytes;
        std::size_t p = peak.load();
        // Raises the peak without a lock. A failed exchange reloads p with the current peak, so
        // the loop ends either when now is stored or when another thread has already stored a
        // value at least as high.
        while (now > p && !peak.compare_exchange_weak(p, now)) {
        }
        return reinterpret_cast<unsigned char*>(block) + 16;
    }
    // Takes only pointers that Allocate of this class returned, since it reads the size from the
    // 16 bytes before them. Null is ignored.
    void Free(void* block) override {
        if (!block) return;
        auto* start = reinterpret_cast<std::size_t*>(static_cast<unsigned char*>(block) - 16);
        held.fetch_sub(*start);
        std::free(start);
    }
    // Free lowers held but not peak, so one allocator object reports the highest total over its
    // whole life. A separate measurement needs a new object.
    std::atomic<std::size_t> held{0}, peak{0};
};

struct Profiles {
    Profiles() {
        if (!srgb.Create_sRGB() || !adobe.Create_AdobeRGB()) {
            std::fprintf(stderr, "built-in profiles did not open\n");
            std::exit(1);
        }
    }
    // Both members are constructed for the Little CMS engine before the constructor body runs, so
    // the body can open them at once.
    VYRColorManagementProfile srgb{API_LCMS}, adobe{API_LCMS};
};
// The profiles are opened on the first call and kept until the program ends, so the pointers and
// handles taken from them stay valid for the transforms built on them.
Profiles& GetProfiles() {
    static Profiles profiles;
    return profiles;
}

// The seed is fixed, so an image of a given type gets the same pixels in each run. Only the sample
// bytes of a row are written; padding up to the row pitch stays as it was.
void FillRandom(VYRImage& image) {
    std::mt19937 rng(7);
    const std::size_t rowBytes = std::size_t(image.GetWidth()) * image.GetChannelSampleByteSize();
    for (int p = 0; p < image.GetNbChannels(); ++p)
        for (int y = 0; y < image.GetHeight(); ++y) {
            // The row offset is computed as ptrdiff_t, so a large plane does not overflow int.
            auto* row = static_cast<unsigned char*>(image.GetChannelBufferAddress(p)) +
                        std::ptrdiff_t(y) * image.GetRowByteSize();
            for (std::size_t b = 0; b < rowBytes; b += 4) {
                const uint32_t v = rng();
                // The last copy of a row is cut to what is left: a 6-byte row takes 4 bytes from
                // one random word and 2 from the next, and nothing is written past the samples.
                std::memcpy(row + b, &v, std::min<std::size_t>(4, rowBytes - b));
            }
        }
}

// One pair of images of a pixel type, made once.
struct ImagePair {
    // Only the source is filled, as each conversion overwrites the destination.
    explicit ImagePair(const VYRPixelType& type)
        : source(kWidth, kHeight, type), destination(kWidth, kHeight, type) {
        FillRandom(source);
    }
    VYRMemoryImage source, destination;
};
// Benchmarks and paired figures that ask for the same type get the same two images. The pairs are
// held through unique_ptr in a static map, so a returned reference stays valid when other types
// are added later. The map has no lock, so calls must come from one thread, as they do here.
ImagePair& Images(int planes, VYRPixelSize size, VYRPixelFormat format) {
    static std::map<int, std::unique_ptr<ImagePair>> pairs;
    // The key is unique as long as the format's value stays below 10 and the size's below 100;
    // beyond that, two types could share a slot and one would get images of the wrong layout.
    const int key = planes * 1000 + int(size) * 10 + int(format);
    auto& slot = pairs[key];
    if (!slot) slot = std::make_unique<ImagePair>(VYRPixelType(planes, size, format));
    return *slot;
}

// Ends the program when Create fails, so callers use the result without a test. Both profiles come
// from GetProfiles and outlive the transform.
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
    // Installed only after the transform has been built, so the peak covers the conversions and
    // not the set-up.
    NativeAllocator* previous = SetNativeAllocatorForTesting(&counting);
    for (auto _ : state) {
        if (!t->Transform(&images.source, &images.destination, nullptr)) state.SkipWithError("Transform failed");
        // Makes the compiler treat the pixels written as observed, so the conversion cannot be
        // dropped or moved out of the timed loop.
        benchmark::ClobberMemory();
    }
    // The counting allocator is a local object, so the previous one must be back in place before
    // this function returns.
    SetNativeAllocatorForTesting(previous);
    state.SetItemsProcessed(int64_t(state.iterations() * kPixels));
    // This is a peak over all iterations, not a sum, so it does not grow with the number of
    // iterations.
    state.counters["extra_bytes"] = double(counting.peak.load());
    state.counters["row_bytes"] = double(kWidth) * images.source.GetChannelSampleByteSize() * planes;
}

// The built-in profiles opened by Little CMS itself, in its default context.
struct StockProfiles {
    cmsHPROFILE srgb = cmsOpenProfileFromMem(sRGB_ICC, kSRGBProfileBytes);
    cmsHPROFILE adobe = cmsOpenProfileFromMem(AdobeRGB_ICC, kAdobeRGBProfileBytes);
};
StockProfiles& GetStockProfiles() {
    static StockProfiles profiles;
    return profiles;
}

// Which Little CMS a direct call goes to.
enum class Peer {
    kLibraryContext,  // profiles the library opened: its context and plug-in
    kStock,           // the same bytes opened in the default context
};

// cmsCreateTransform works in the context of its input profile, so choosing the profiles also
// chooses the context, and with it whether the plug-in takes part. Input and output share one
// pixel format.
cmsHTRANSFORM MakeDirect(Peer peer, cmsUInt32Number format) {
    cmsHPROFILE from = peer == Peer::kStock ? GetStockProfiles().srgb : GetProfiles().srgb.GetCMSProfile();
    cmsHPROFILE to = peer == Peer::kStock ? GetStockProfiles().adobe : GetProfiles().adobe.GetCMSProfile();
    cmsHTRANSFORM t = cmsCreateTransform(from, format, to, format, INTENT_PERCEPTUAL, 0);
    if (!t) {
        std::fprintf(stderr, "cmsCreateTransform failed\n");
        std::exit(1);
    }
    return t;
}

// Little CMS on the whole image at once, interleaved, in one call.
struct DirectImage {
    // bytesPerPixel must agree with format, since it alone sizes the buffers while Little CMS
    // steps through them by the format: 3 for TYPE_RGB_8 gives 72,000,000 bytes on each side, 6
    // for TYPE_RGB_16 gives 144,000,000.
    DirectImage(cmsUInt32Number format, int bytesPerPixel, Peer peer)
        : in(std::size_t(kPixels) * bytesPerPixel), out(in.size()), t(MakeDirect(peer, format)) {
        std::mt19937 rng(7);
        for (auto& b : in) b = uint8_t(rng());
    }
    ~DirectImage() { cmsDeleteTransform(t); }
    // The last argument counts pixels, not bytes, and 24,000,000 fits well within 32 bits.
    void Convert() { cmsDoTransform(t, in.data(), out.data(), cmsUInt32Number(kPixels)); }
    // in has to stay declared before out: members are initialised in the order of declaration, and
    // out takes its size from in.
    std::vector<unsigned char> in, out;
    cmsHTRANSFORM t;
};

void DirectInterleaved(benchmark::State& state, cmsUInt32Number format, int bytesPerPixel, Peer peer) {
    // The buffers, the random fill and the transform are made before the loop, so only the
    // conversion is timed.
    DirectImage direct(format, bytesPerPixel, peer);
    for (auto _ : state) {
        direct.Convert();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kPixels));
}

// Little CMS's planar path, line by line over the image's planes.
struct DirectPlanar {
    // Works on the same cached images as TransformImage for this sample size, so both sides read
    // the same pixels.
    DirectPlanar(VYRPixelSize size, cmsUInt32Number format, Peer peer)
        : images(Images(3, size, PixelFormat_RGB)), t(MakeDirect(peer, format)) {}
    ~DirectPlanar() { cmsDeleteTransform(t); }
    void Convert() {
        auto* in = static_cast<unsigned char*>(images.source.GetChannelBufferAddress(0));
        auto* out = static_cast<unsigned char*>(images.destination.GetChannelBufferAddress(0));
        // Little CMS takes a single plane distance and applies it again to reach the third plane.
        // This needs three evenly spaced planes in ascending order; the distance is passed as an
        // unsigned number.
        const std::ptrdiff_t planeIn = static_cast<unsigned char*>(images.source.GetChannelBufferAddress(1)) - in;
        const std::ptrdiff_t planeOut =
            static_cast<unsigned char*>(images.destination.GetChannelBufferAddress(1)) - out;
        // One row pitch serves both images, which were made with the same width and pixel type.
        const int row = images.source.GetRowByteSize();
        // Each call converts one line of kWidth pixels, and the start addresses are advanced here,
        // so the cost of 4000 separate calls is part of the time.
        for (int y = 0; y < kHeight; ++y)
            cmsDoTransformLineStride(t, in + std::ptrdiff_t(y) * row, out + std::ptrdiff_t(y) * row, kWidth, 1,
                                     row, row, cmsUInt32Number(planeIn), cmsUInt32Number(planeOut));
    }
    ImagePair& images;
    cmsHTRANSFORM t;
};

void DirectPlanarLines(benchmark::State& state, VYRPixelSize size, cmsUInt32Number format, Peer peer) {
    DirectPlanar direct(size, format, peer);
    for (auto _ : state) {
        direct.Convert();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kPixels));
}

// One image cut into strips, one thread per strip, through one transform.
struct Strips {
    // The strips are views into the cached image pair, not copies. The transform is built for the
    // whole images and then used on every strip.
    explicit Strips(int count) : threads(count), in(count), out(count) {
        ImagePair& images = Images(3, PixelSize_8U, PixelFormat_RGB);
        t = MakeTransform(images.source, images.destination);
        Cut(images);
    }
    void Cut(ImagePair& images);
    // Threads are started and joined in each call, so that cost is part of the measured time, also
    // when there is only one strip. Each worker reads its own in[n] and writes its own out[n]; the
    // transform is the one object they share. n is captured by value because the loop goes on
    // changing it.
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
        // A strip ends where the next one begins, so rounding neither loses nor repeats a row.
        // With 16 threads each strip has 250 rows; with 3 the strips would start at rows 0, 1333
        // and 2666 and have 1333, 1333 and 1334 rows.
        const int first = kHeight * n / threads, rows = kHeight * (n + 1) / threads - first;
        for (auto [image, strip] : {std::pair<VYRImage*, VYRImage*>{&images.source, &in[n]},
                                    std::pair<VYRImage*, VYRImage*>{&images.destination, &out[n]}}) {
            strip->SetGeometry(kWidth, rows, *image);
            for (int p = 0; p < 3; ++p)
                strip->SetChannelBufferAddress(static_cast<unsigned char*>(image->GetChannelBufferAddress(p)) +
                                                   std::ptrdiff_t(first) * image->GetRowByteSize(), p);
            // The strip keeps the whole image's row pitch, because its rows lie in that image's
            // memory.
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
    // A 1 x 1 image is enough, as it only tells Create the pixel type and is never converted.
    VYRImage pixelType(1, 1, type);
    auto t = MakeTransform(pixelType, pixelType);
    // The table is packed without padding. For a grid of 33 with one-byte samples a pixel takes 4
    // bytes, a row 132, a slice 4356 and the whole buffer 143,748.
    const unsigned pixel = 4 * VYRSampleByteSize(size), rowPitch = grid * pixel, slicePitch = grid * rowPitch;
    std::vector<unsigned char> buffer(std::size_t(grid) * slicePitch);
    for (auto _ : state)
        if (!t->Fill3DLut(grid, PixelFormat_XRGB, size, rowPitch, slicePitch, buffer.data()))
            state.SkipWithError("Fill3DLut failed");
    // An item here is a grid node, not an image pixel: a grid of 33 counts 35,937 per iteration.
    // The cast comes first so that the product is formed in 64 bits.
    state.SetItemsProcessed(int64_t(state.iterations()) * grid * grid * grid);
}

constexpr Peer kSame = Peer::kLibraryContext, kStock = Peer::kStock;
BENCHMARK_CAPTURE(TransformImage, Planar8, 3, PixelSize_8U, PixelFormat_RGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DirectInterleaved, RGB_8, TYPE_RGB_8, 3, kSame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DirectInterleaved, Stock_RGB_8, TYPE_RGB_8, 3, kStock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DirectPlanarLines, Stock_RGB_8_PLANAR, PixelSize_8U, TYPE_RGB_8_PLANAR, kStock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(TransformImage, Planar16U, 3, PixelSize_16U, PixelFormat_RGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(TransformImage, Planar16S, 3, PixelSize_16S, PixelFormat_RGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DirectInterleaved, RGB_16, TYPE_RGB_16, 6, kSame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DirectInterleaved, Stock_RGB_16, TYPE_RGB_16, 6, kStock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DirectPlanarLines, Stock_RGB_16_PLANAR, PixelSize_16U, TYPE_RGB_16_PLANAR, kStock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(TransformImage, Xrgb8, 1, PixelSize_8U, PixelFormat_XRGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DirectInterleaved, BGRA_8, TYPE_BGRA_8, 4, kSame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DirectInterleaved, Stock_BGRA_8, TYPE_BGRA_8, 4, kStock)->Unit(benchmark::kMillisecond)->UseRealTime();
// Real time matters most here: by default Google Benchmark goes by the main thread's CPU time,
// which would leave out the work done in the strip threads.
BENCHMARK_CAPTURE(StripsOnThreads, 1, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(StripsOnThreads, 8, 8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(StripsOnThreads, 16, 16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Fill3DLut, 33_8U, 33, PixelSize_8U)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fill3DLut, 65_8U, 65, PixelSize_8U)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fill3DLut, 33_16U, 33, PixelSize_16U)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fill3DLut, 65_16U, 65, PixelSize_16U)->Unit(benchmark::kMillisecond);

// A conversion's extra memory: the peak the host allocator holds during one
// Transform.
double ExtraBytes(int planes, VYRPixelSize size, VYRPixelFormat format) {
    ImagePair& images = Images(planes, size, format);
    auto t = MakeTransform(images.source, images.destination);
    PeakAllocator counting;
    NativeAllocator* previous = SetNativeAllocatorForTesting(&counting);
    // One conversion with a new allocator object, so the figure belongs to this pixel type alone.
    t->Transform(&images.source, &images.destination, nullptr);
    SetNativeAllocatorForTesting(previous);
    return double(counting.peak.load());
}

void PrintPairedFigures() {
    using vyr_bench::PrintFigure;
    using vyr_bench::TimePaired;
    vyr_bench::PrintPairedHeading();
    std::printf("image %d x %d, built-in sRGB to Adobe RGB (1998), one thread unless said\n", kWidth, kHeight);
    // A std::function must be copyable, hence shared_ptr instead of unique_ptr for the captured
    // transform. The image pair is captured by reference, which stays valid after the lambda
    // returns because Images keeps the pair in a static map.
    auto ours = [](int planes, VYRPixelSize size, VYRPixelFormat format) {
        ImagePair& images = Images(planes, size, format);
        auto t = std::shared_ptr<VYRColorManagementTransform>(MakeTransform(images.source, images.destination));
        return std::function<void()>([t, &images] { t->Transform(&images.source, &images.destination, nullptr); });
    };
    auto rate = [&](const char* what, const vyr_bench::PairedTimes& t, bool first) {
        vyr_bench::Spread s = first ? t.First() : t.Second();
        // Turning times into rates swaps the ends of the range: the longest time gives the lowest
        // rate. Times of 0.10 s median, 0.08 s shortest and 0.12 s longest become 240, 200 and 300
        // Mpixel/s.
        const vyr_bench::Spread perSecond{kPixels / s.median / 1e6, kPixels / s.max / 1e6, kPixels / s.min / 1e6};
        PrintFigure(std::string(what) + ", Mpixel/s", perSecond, "", 1);
    };
    // These four conversions are built once and serve in both the overhead and the speed
    // comparisons.
    const std::function<void()> planar8 = ours(3, PixelSize_8U, PixelFormat_RGB);
    const std::function<void()> planar16U = ours(3, PixelSize_16U, PixelFormat_RGB);
    const std::function<void()> planar16S = ours(3, PixelSize_16S, PixelFormat_RGB);
    const std::function<void()> xrgb8 = ours(1, PixelSize_8U, PixelFormat_XRGB);

    std::printf("overhead: engine 0's time / the same engine call made directly (library's context; goal <= 1.11x)\n");
    {
        // The braces around each comparison free its large buffers before the next one allocates
        // its own.
        DirectImage direct(TYPE_RGB_8, 3, Peer::kLibraryContext);
        const auto t = TimePaired(planar8, [&] { direct.Convert(); });
        PrintFigure("8-bit three planes / TYPE_RGB_8 in one call", t.TimeRatio(), "x");
        rate("  engine 0, 8-bit three planes", t, true);
        rate("  direct TYPE_RGB_8", t, false);
    }
    {
        DirectImage direct(TYPE_RGB_16, 6, Peer::kLibraryContext);
        const auto u = TimePaired(planar16U, [&] { direct.Convert(); });
        PrintFigure("PixelSize_16U three planes / TYPE_RGB_16 in one call", u.TimeRatio(), "x");
        rate("  engine 0, PixelSize_16U three planes", u, true);
        rate("  direct TYPE_RGB_16", u, false);
        // The 16S run is timed against the same direct conversion as 16U, so the direct rate is
        // not printed a second time.
        const auto v = TimePaired(planar16S, [&] { direct.Convert(); });
        PrintFigure("PixelSize_16S three planes / TYPE_RGB_16 in one call", v.TimeRatio(), "x");
        rate("  engine 0, PixelSize_16S three planes", v, true);
    }
    {
        DirectImage direct(TYPE_BGRA_8, 4, Peer::kLibraryContext);
        const auto t = TimePaired(xrgb8, [&] { direct.Convert(); });
        PrintFigure("8-bit XRGB / TYPE_BGRA_8 in one call", t.TimeRatio(), "x");
        rate("  engine 0, 8-bit XRGB", t, true);
        rate("  direct TYPE_BGRA_8", t, false);
    }

    std::printf("speed: engine 0 / stock Little CMS (default context, no plug-in), throughput ratio\n");
    {
        DirectImage direct(TYPE_RGB_8, 3, Peer::kStock);
        const auto t = TimePaired(planar8, [&] { direct.Convert(); });
        // Here a higher figure is better for the transform, whereas in the overhead part above,
        // which prints time ratios, a lower one is.
        PrintFigure("8-bit three planes / stock TYPE_RGB_8 in one call", t.SpeedRatio(), "x");
        rate("  stock TYPE_RGB_8", t, false);
        DirectPlanar lines(PixelSize_8U, TYPE_RGB_8_PLANAR, Peer::kStock);
        const auto p = TimePaired(planar8, [&] { lines.Convert(); });
        PrintFigure("8-bit three planes / stock TYPE_RGB_8_PLANAR line by line", p.SpeedRatio(), "x");
        rate("  stock TYPE_RGB_8_PLANAR line by line", p, false);
    }
    {
        DirectImage direct(TYPE_RGB_16, 6, Peer::kStock);
        const auto t = TimePaired(planar16U, [&] { direct.Convert(); });
        PrintFigure("PixelSize_16U three planes / stock TYPE_RGB_16 in one call", t.SpeedRatio(), "x");
        rate("  stock TYPE_RGB_16", t, false);
        DirectPlanar lines(PixelSize_16U, TYPE_RGB_16_PLANAR, Peer::kStock);
        const auto p = TimePaired(planar16U, [&] { lines.Convert(); });
        PrintFigure("PixelSize_16U three planes / stock TYPE_RGB_16_PLANAR line by line", p.SpeedRatio(), "x");
        rate("  stock TYPE_RGB_16_PLANAR line by line", p, false);
    }
    {
        DirectImage direct(TYPE_BGRA_8, 4, Peer::kStock);
        const auto t = TimePaired(xrgb8, [&] { direct.Convert(); });
        PrintFigure("8-bit XRGB / stock TYPE_BGRA_8 in one call", t.SpeedRatio(), "x");
        rate("  stock TYPE_BGRA_8", t, false);
    }

    std::printf("threads: strips of one 8-bit three-plane image through one transform, throughput ratio\n");
    {
        // All three cut the same 8-bit image pair, so the runs differ in the number of strips and
        // threads but not in the pixels. Each has its own transform.
        Strips one(1), eight(8), sixteen(16);
        PrintFigure("8 threads / 1 thread", TimePaired([&] { eight.Convert(); }, [&] { one.Convert(); }).SpeedRatio(),
                    "x");
        PrintFigure("16 threads / 1 thread (goal >= 8)",
                    TimePaired([&] { sixteen.Convert(); }, [&] { one.Convert(); }).SpeedRatio(), "x");
    }

    std::printf("Fill3DLut, XRGB, ms\n");
    for (VYRPixelSize size : {PixelSize_8U, PixelSize_16U})
        for (unsigned grid : {33u, 65u}) {
            const VYRPixelType type(1, size, PixelFormat_XRGB);
            VYRImage pixelType(1, 1, type);
            auto t = MakeTransform(pixelType, pixelType);
            const unsigned pixel = 4 * VYRSampleByteSize(size), rowPitch = grid * pixel,
                           slicePitch = grid * rowPitch;
            std::vector<unsigned char> buffer(std::size_t(grid) * slicePitch);
            // There is no second side to alternate with, so the fill is simply timed repeatedly,
            // and the times are scaled by 1000 for printing in milliseconds.
            const vyr_bench::Spread s = vyr_bench::TimeRepeated(
                [&] { t->Fill3DLut(grid, PixelFormat_XRGB, size, rowPitch, slicePitch, buffer.data()); });
            PrintFigure(std::string("grid ") + std::to_string(grid) + (size == PixelSize_8U ? ", 8-bit" : ", 16-bit"),
                        vyr_bench::Scaled(s, 1000), " ms");
        }

    std::printf("a conversion's extra memory (host allocator's peak), KB\n");
    // KB means 1000 bytes here, as the divisions below show.
    std::printf("  8-bit three planes %.0f, PixelSize_16U three planes %.0f, 8-bit XRGB %.0f\n",
                ExtraBytes(3, PixelSize_8U, PixelFormat_RGB) / 1000, ExtraBytes(3, PixelSize_16U, PixelFormat_RGB) / 1000,
                ExtraBytes(1, PixelSize_8U, PixelFormat_XRGB) / 1000);
}

}  // namespace

int main(int argc, char** argv) {
    // Has to see the command line before the check for unrecognized arguments, which ends the
    // program with 1 on any argument left that Google Benchmark does not know.
    const vyr_bench::Parts parts = vyr_bench::ChooseParts(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (parts.table) benchmark::RunSpecifiedBenchmarks();
    if (parts.paired) PrintPairedFigures();
    benchmark::Shutdown();
    return 0;
}
