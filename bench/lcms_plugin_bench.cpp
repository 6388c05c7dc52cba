// Speed and precision of the library's Little CMS context (its matrix-shaper
// plug-in) beside stock Little CMS called directly, in the same binary.
//
//   build/bench/bench_lcms_plugin [--benchmark_filter=...]   speed (Google Benchmark); unfiltered, then paired figures
//   build/bench/bench_lcms_plugin --paired                   the paired figures only
//   build/bench/bench_lcms_plugin --accuracy                 error against the exact evaluation
//
// Speed: colord sRGB -> Adobe RGB (1998), a 16-Mpixel image (4096 x 4096) of
// random colours, one core unless named. Accuracy: over real matrix/TRC pairs,
// every 8-bit colour (2^24) and 2^22 random 16-bit / 15-bit colours, the max and
// 99.9th percentile of |result - exact| in output codes, where exact is
// Little CMS's TYPE_RGB_DBL evaluation with cmsFLAGS_NOOPTIMIZE.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchRatios.h"
#include "lcms/LittleCmsContext.h"
#include "transform/SampleCopy.h"

namespace {

constexpr int kSide = 4096;
constexpr std::size_t kPixels = std::size_t(kSide) * kSide;
const char* const kFrom = "/usr/share/color/icc/colord/sRGB.icc";
const char* const kTo = "/usr/share/color/icc/colord/AdobeRGB1998.icc";

struct Setup {
    cmsHPROFILE from = cmsOpenProfileFromFile(kFrom, "r");
    cmsHPROFILE to = cmsOpenProfileFromFile(kTo, "r");
    std::vector<unsigned char> in8, in16, out;
    Setup() : in8(kPixels * 3), in16(kPixels * 6), out(kPixels * 6) {
        std::mt19937 random(3);
        for (auto& b : in8) b = static_cast<unsigned char>(random());
        for (auto& b : in16) b = static_cast<unsigned char>(random());
    }
    cmsHTRANSFORM Make(bool ours, cmsUInt32Number format) const {
        // The stock transform in Little CMS's default context, ours in the library's.
        return cmsCreateTransformTHR(ours ? VYRLittleCmsContext() : nullptr, from, format, to, format,
                                     INTENT_PERCEPTUAL, 0);
    }
};

Setup& S() {
    static Setup s;
    return s;
}

void Convert(cmsHTRANSFORM t, const unsigned char* in, unsigned char* out, int bytes, int threads) {
    if (threads <= 1) {
        cmsDoTransform(t, in, out, cmsUInt32Number(kPixels));
        return;
    }
    std::vector<std::thread> pool;
    const std::size_t rows = kSide, per = (rows + threads - 1) / threads;
    const std::size_t rowBytes = std::size_t(kSide) * 3 * bytes;
    for (int i = 0; i < threads; ++i) {
        const std::size_t first = i * per, last = std::min(rows, first + per);
        if (first >= last) break;
        pool.emplace_back([=] {
            cmsDoTransformLineStride(t, in + first * rowBytes, out + first * rowBytes, kSide,
                                     cmsUInt32Number(last - first), cmsUInt32Number(rowBytes),
                                     cmsUInt32Number(rowBytes), 0, 0);
        });
    }
    for (auto& th : pool) th.join();
}

void Run(benchmark::State& state, bool ours, cmsUInt32Number format, int threads) {
    Setup& s = S();
    cmsHTRANSFORM t = s.Make(ours, format);
    const int bytes = int(T_BYTES(format));
    const unsigned char* in = bytes == 1 ? s.in8.data() : s.in16.data();
    for (auto _ : state) {
        if (T_PLANAR(format)) cmsDoTransform(t, in, s.out.data(), cmsUInt32Number(kPixels));
        else Convert(t, in, s.out.data(), bytes, threads);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
    cmsDeleteTransform(t);
}

BENCHMARK_CAPTURE(Run, Stock_RGB_8, false, TYPE_RGB_8, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Run, Ours_RGB_8, true, TYPE_RGB_8, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Run, Stock_RGB_8_PLANAR, false, TYPE_RGB_8_PLANAR, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Run, Ours_RGB_8_PLANAR, true, TYPE_RGB_8_PLANAR, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Run, Stock_RGB_16, false, TYPE_RGB_16, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Run, Ours_RGB_16, true, TYPE_RGB_16, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Run, Ours_RGB_16_16threads, true, TYPE_RGB_16, 16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Run, Ours_RGB_8_16threads, true, TYPE_RGB_8, 16)->Unit(benchmark::kMillisecond)->UseRealTime();

// The figures from alternating rounds of their two sides: our plug-in beside
// stock Little CMS is a speed comparison (two different workers on one
// pipeline); the thread figures are ours on 16 threads beside one.
void PrintPairedFigures() {
    using vyr_bench::PrintFigure;
    Setup& s = S();
    vyr_bench::PrintPairedHeading();
    std::printf("image %d x %d, colord sRGB to Adobe RGB (1998)\n", kSide, kSide);
    struct Side {
        cmsHTRANSFORM t;
        std::function<void()> run;
    };
    auto side = [&](bool ours, cmsUInt32Number format, int threads) {
        cmsHTRANSFORM t = s.Make(ours, format);
        const int bytes = int(T_BYTES(format));
        const unsigned char* in = bytes == 1 ? s.in8.data() : s.in16.data();
        unsigned char* out = s.out.data();
        const bool planar = T_PLANAR(format) != 0;
        return Side{t, [=] {
                        if (planar) cmsDoTransform(t, in, out, cmsUInt32Number(kPixels));
                        else Convert(t, in, out, bytes, threads);
                    }};
    };
    const Side stock8 = side(false, TYPE_RGB_8, 1), ours8 = side(true, TYPE_RGB_8, 1);
    const Side stock16 = side(false, TYPE_RGB_16, 1), ours16 = side(true, TYPE_RGB_16, 1);
    const Side oursPlanar8 = side(true, TYPE_RGB_8_PLANAR, 1);
    const Side ours16t = side(true, TYPE_RGB_16, 16), ours8t = side(true, TYPE_RGB_8, 16);
    auto mpixels = [](const vyr_bench::Spread& seconds) {
        return vyr_bench::Spread{kPixels / seconds.median / 1e6, kPixels / seconds.max / 1e6,
                                 kPixels / seconds.min / 1e6};
    };
    std::printf("speed: ours / stock, throughput ratio, one core\n");
    const auto t8 = vyr_bench::TimePaired(ours8.run, stock8.run);
    PrintFigure("8-bit TYPE_RGB_8 (goal >= 1.0x)", t8.SpeedRatio(), "x");
    PrintFigure("  ours, Mpixel/s", mpixels(t8.First()), "", 0);
    PrintFigure("  stock, Mpixel/s", mpixels(t8.Second()), "", 0);
    const auto t16 = vyr_bench::TimePaired(ours16.run, stock16.run);
    PrintFigure("16-bit TYPE_RGB_16 (goal >= 2x)", t16.SpeedRatio(), "x");
    PrintFigure("  ours, Mpixel/s", mpixels(t16.First()), "", 0);
    PrintFigure("  stock, Mpixel/s", mpixels(t16.Second()), "", 0);
    PrintFigure("ours, 8-bit planar / interleaved",
                vyr_bench::TimePaired(oursPlanar8.run, ours8.run).SpeedRatio(), "x");
    std::printf("threads: ours, 16 threads / 1 thread, throughput ratio (goal >= 8x)\n");
    PrintFigure("16-bit", vyr_bench::TimePaired(ours16t.run, ours16.run).SpeedRatio(), "x");
    PrintFigure("8-bit", vyr_bench::TimePaired(ours8t.run, ours8.run).SpeedRatio(), "x");
    for (const Side* x : {&stock8, &ours8, &stock16, &ours16, &oursPlanar8, &ours16t, &ours8t})
        cmsDeleteTransform(x->t);
}

// ---- accuracy ----------------------------------------------------------------

struct Stat {
    double max = 0, p999 = 0;
};

Stat Measure(std::vector<double>& errors) {
    Stat st;
    if (errors.empty()) return st;
    std::sort(errors.begin(), errors.end());
    st.max = errors.back();
    st.p999 = errors[std::size_t(double(errors.size() - 1) * 0.999)];
    return st;
}

// Errors of one path: `bits` 8, 16 or 15 (15-bit host samples, 0..32767,
// widened to 16 bits and narrowed back as the library does, the reference
// evaluated on the widened value), in output codes of that depth.
Stat PathError(cmsHPROFILE a, cmsHPROFILE b, bool ours, int bits) {
    const bool eight = bits == 8;
    const std::size_t n = eight ? (std::size_t(1) << 24) : (std::size_t(1) << 22);
    cmsHTRANSFORM t = cmsCreateTransformTHR(ours ? VYRLittleCmsContext() : nullptr, a, eight ? TYPE_RGB_8 : TYPE_RGB_16,
                                            b, eight ? TYPE_RGB_8 : TYPE_RGB_16, INTENT_PERCEPTUAL, 0);
    cmsHTRANSFORM exact = cmsCreateTransformTHR(nullptr, a, TYPE_RGB_DBL, b, TYPE_RGB_DBL, INTENT_PERCEPTUAL,
                                                cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    std::mt19937 random(11);
    const std::size_t chunk = 1 << 16;
    std::vector<uint16_t> in16(chunk * 3), out16(chunk * 3);
    std::vector<uint8_t> in8(chunk * 3), out8(chunk * 3);
    std::vector<double> inD(chunk * 3), outD(chunk * 3), errors;
    errors.reserve(n * 3);
    const double outMax = eight ? 255.0 : bits == 16 ? 65535.0 : 65535.0 / 2;
    for (std::size_t first = 0; first < n; first += chunk) {
        for (std::size_t i = 0; i < chunk; ++i) {
            for (int c = 0; c < 3; ++c) {
                double v;
                if (eight) {
                    const std::size_t colour = first + i;
                    in8[i * 3 + c] = uint8_t(colour >> (8 * c));
                    v = in8[i * 3 + c] / 255.0;
                } else if (bits == 16) {
                    in16[i * 3 + c] = uint16_t(random());
                    v = in16[i * 3 + c] / 65535.0;
                } else {
                    const int16_t h = int16_t(random() % 32768);
                    in16[i * 3 + c] = Widen15To16(h);
                    // The library's 15-bit samples mean their widened 16-bit value.
                    v = in16[i * 3 + c] / 65535.0;
                }
                inD[i * 3 + c] = v;
            }
        }
        if (eight) cmsDoTransform(t, in8.data(), out8.data(), cmsUInt32Number(chunk));
        else cmsDoTransform(t, in16.data(), out16.data(), cmsUInt32Number(chunk));
        cmsDoTransform(exact, inD.data(), outD.data(), cmsUInt32Number(chunk));
        for (std::size_t i = 0; i < chunk * 3; ++i) {
            const double e = std::min(1.0, std::max(0.0, outD[i])) * outMax;
            double got = eight ? out8[i] : bits == 16 ? out16[i] : Narrow16To15(out16[i]);
            errors.push_back(std::fabs(got - e));
        }
    }
    cmsDeleteTransform(t);
    cmsDeleteTransform(exact);
    return Measure(errors);
}

void PrintAccuracy() {
    const std::string c = "/usr/share/color/icc/colord/", f = "/usr/share/color/icc/",
                      a = "/usr/share/color/argyll/ref/";
    const std::pair<std::string, std::string> pairs[] = {
        {c + "sRGB.icc", c + "AdobeRGB1998.icc"},    {c + "sRGB.icc", c + "ProPhotoRGB.icc"},
        {c + "ProPhotoRGB.icc", c + "sRGB.icc"},     {c + "WideGamutRGB.icc", c + "Rec709.icc"},
        {f + "LStar-RGB.icc", c + "sRGB.icc"},       {c + "sRGB.icc", f + "LStar-RGB.icc"},
        {f + "CineonLog_M.icc", a + "sRGB.icm"},     {a + "Rec2020.icm", a + "DisplayP3.icm"},
        {a + "ClayRGB1998.icm", a + "sRGB.icm"},     {f + "sRGB.icc", f + "compatibleWithAdobeRGB1998.icc"},
    };
    std::printf("| pair | stock 8 | stock 16 | ours 8 | ours 16 | ours 15 |\n|---|---|---|---|---|---|\n");
    for (const auto& p : pairs) {
        cmsHPROFILE from = cmsOpenProfileFromFile(p.first.c_str(), "r");
        cmsHPROFILE to = cmsOpenProfileFromFile(p.second.c_str(), "r");
        if (!from || !to) continue;
        const Stat st[5] = {PathError(from, to, false, 8), PathError(from, to, false, 16), PathError(from, to, true, 8),
                            PathError(from, to, true, 16), PathError(from, to, true, 15)};
        auto name = [](const std::string& s) { return s.substr(s.find_last_of('/') + 1); };
        std::printf("| %s -> %s |", name(p.first).c_str(), name(p.second).c_str());
        for (const Stat& x : st) std::printf(" %.1f / %.1f |", x.max, x.p999);
        std::printf("\n");
        std::fflush(stdout);
        cmsCloseProfile(from);
        cmsCloseProfile(to);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--accuracy") == 0) {
            PrintAccuracy();
            return 0;
        }
    const vyr_bench::Parts parts = vyr_bench::ChooseParts(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (parts.table) benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (parts.paired) PrintPairedFigures();
    return 0;
}
