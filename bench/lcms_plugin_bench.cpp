// Speed and precision of the library's Little CMS context (its matrix-shaper
// and float-pipeline plug-ins) beside stock Little CMS called directly, in
// the same binary.
//
//   build/bench/bench_lcms_plugin [--benchmark_filter=...]   speed (Google Benchmark); unfiltered, then paired figures
//   build/bench/bench_lcms_plugin --paired                   the paired figures only
//   build/bench/bench_lcms_plugin --accuracy [class]         error against the exact evaluation, by class
//                                                            ("matrix/TRC", "LUT", "gray Lab", "curves")
//   build/bench/bench_lcms_plugin --speed [class]            the accuracy pairs' speed beside stock only, in
//                                                            paired rounds (VYR_BENCH_ROUNDS, 11)
//   build/bench/bench_lcms_plugin --grid                     a finer precalculated grid beside the float pipeline
//
// Speed: colord sRGB -> Adobe RGB (1998), a 16-Mpixel image (4096 x 4096) of
// random colours, one core unless named. Accuracy, class by class (matrix/TRC
// pairs, table-based profiles, gray with a Lab connection space, curves that
// are hard to invert): every 8-bit colour (2^24) and 2^22 random 16-bit /
// 15-bit colours, the max and 99.9th percentile of |result - exact| in output
// codes, where exact is Little CMS's double evaluation with
// cmsFLAGS_NOOPTIMIZE, the largest ΔE00 between the colours of result and
// exact rounded to output codes (on a sixteenth of the colours), and each
// pair's speed beside stock.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <algorithm>
#include <chrono>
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

using namespace vyr_internal;

namespace {

// The speed runs convert one image of this side, 4096 x 4096 = 16,777,216 pixels. Convert() hands
// the image out to its threads by rows of this length, so the buffers in Setup and the row
// arithmetic there must change together with it.
constexpr int kSide = 4096;
constexpr std::size_t kPixels = std::size_t(kSide) * kSide;
const char* const kFrom = "/usr/share/color/icc/colord/sRGB.icc";
const char* const kTo = "/usr/share/color/icc/colord/AdobeRGB1998.icc";

// What the speed runs share: two open profiles, random input and one output buffer. The stock and
// plug-in sides read the same input and overwrite the same output, so no two of them may run at
// once. The output is never read back, since only time is measured here.
struct Setup {
    cmsHPROFILE from = cmsOpenProfileFromFile(kFrom, "r");
    cmsHPROFILE to = cmsOpenProfileFromFile(kTo, "r");
    std::vector<unsigned char> in8, in16, out;
    // B,G,R,X pixels (four bytes each) read the 16-bit buffer's random bytes.
    const unsigned char* Input(cmsUInt32Number format) const {
        // Choosing by size keeps reads in bounds: a four-byte pixel needs 4 * kPixels bytes, more
        // than in8's 3 * kPixels but within in16's 6 * kPixels. Planar 8-bit RGB has no extra
        // channel and fits in8 exactly, as three planes of kPixels bytes.
        return T_BYTES(format) == 1 && T_EXTRA(format) == 0 ? in8.data() : in16.data();
    }
    // Six bytes a pixel is the largest layout used, three 16-bit channels, so the one output
    // buffer serves the smaller layouts too. The three buffers come to 15 bytes a pixel, about 250
    // MB.
    Setup() : in8(kPixels * 3), in16(kPixels * 6), out(kPixels * 6) {
        // The fixed seed gives the same pixels on each run, which keeps figures from separate runs
        // comparable. A 32-bit draw is made for each byte and its low eight bits are kept.
        std::mt19937 random(3);
        for (auto& b : in8) b = static_cast<unsigned char>(random());
        for (auto& b : in16) b = static_cast<unsigned char>(random());
    }
    // Input and output share one format, so the two sides of a comparison differ in nothing but
    // the context. The caller owns the transform and has to delete it.
    cmsHTRANSFORM Make(bool ours, cmsUInt32Number format) const {
        // The stock transform in Little CMS's default context, ours in the library's.
        return cmsCreateTransformTHR(ours ? VYRLittleCmsContext() : nullptr, from, format, to, format,
                                     INTENT_PERCEPTUAL, 0);
    }
};

// Built on the first call, not at program start, so the --accuracy, --speed and --grid modes,
// which do not call it, never allocate or fill the large buffers.
Setup& S() {
    static Setup s;
    return s;
}

// Converts the whole image, in one call or split by rows over new threads. It takes three
// interleaved channels of `bytes` bytes with no padding between rows; planar and four-byte layouts
// do not fit the row arithmetic, and callers send those straight to cmsDoTransform. Threads are
// started and joined inside the call, so their cost is part of the measured time.
void Convert(cmsHTRANSFORM t, const unsigned char* in, unsigned char* out, int bytes, int threads) {
    if (threads <= 1) {
        cmsDoTransform(t, in, out, cmsUInt32Number(kPixels));
        return;
    }
    std::vector<std::thread> pool;
    // Rounded up so that no rows are left over: 16 threads get (4096 + 15) / 16 = 256 rows each,
    // while 3 threads get 1366, 1366 and 1364, the last band being cut off at the image's end by
    // the min below.
    const std::size_t rows = kSide, per = (rows + threads - 1) / threads;
    const std::size_t rowBytes = std::size_t(kSide) * 3 * bytes;
    for (int i = 0; i < threads; ++i) {
        const std::size_t first = i * per, last = std::min(rows, first + per);
        // With rounding up, the rows can run out before the threads do. For 5000 threads `per` is
        // 1 and the loop stops at i = 4096 instead of starting threads with nothing to convert.
        if (first >= last) break;
        // Captured by value, since first and last belong to one pass of the loop while the thread
        // outlives it. The threads share the transform and write separate bands of rows, so they
        // need no lock.
        pool.emplace_back([=] {
            cmsDoTransformLineStride(t, in + first * rowBytes, out + first * rowBytes, kSide,
                                     cmsUInt32Number(last - first), cmsUInt32Number(rowBytes),
                                     cmsUInt32Number(rowBytes), 0, 0);
        });
    }
    // Without the join the next timed round would begin while rows of this one were still being
    // written, and destroying a joinable std::thread ends the program.
    for (auto& th : pool) th.join();
}

// Body of the registered benchmarks. The transform is made before the timed loop and deleted after
// it, so building tables or choosing a worker is not in the figure. `threads` has an effect on
// interleaved three-channel formats only.
void Run(benchmark::State& state, bool ours, cmsUInt32Number format, int threads) {
    Setup& s = S();
    cmsHTRANSFORM t = s.Make(ours, format);
    const int bytes = int(T_BYTES(format));
    const unsigned char* in = s.Input(format);
    for (auto _ : state) {
        // A single call treats the image as one line of kPixels pixels, which places the planes of
        // a planar format kPixels samples apart, just as the input buffer holds them. Four-byte
        // pixels go the same way because Convert() counts three channels to a row.
        if (T_PLANAR(format) || T_EXTRA(format)) cmsDoTransform(t, in, s.out.data(), cmsUInt32Number(kPixels));
        else Convert(t, in, s.out.data(), bytes, threads);
        // Tells the compiler that memory may have been read here, so the writes to the output
        // buffer count as used.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
    cmsDeleteTransform(t);
}

// Wall-clock time is what the threaded entries need: the main thread mostly waits in join there,
// and its own CPU time would make 16 threads look almost free. The single-threaded entries use it
// too, so the rows can be compared.
BENCHMARK_CAPTURE(Run, Stock_RGB_8, false, TYPE_RGB_8, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Run, Ours_RGB_8, true, TYPE_RGB_8, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Run, Stock_RGB_8_PLANAR, false, TYPE_RGB_8_PLANAR, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Run, Ours_RGB_8_PLANAR, true, TYPE_RGB_8_PLANAR, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Run, Stock_BGRA_8, false, TYPE_BGRA_8, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Run, Ours_BGRA_8, true, TYPE_BGRA_8, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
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
    // Keeps the transform beside the closure that uses it, because the closure holds only the
    // handle and does not delete it.
    struct Side {
        cmsHTRANSFORM t;
        std::function<void()> run;
    };
    // Makes one side of a comparison, with the transform built here and so outside the timed
    // rounds. The returned closure copies what it needs, as this lambda's locals are gone by the
    // time it runs.
    auto side = [&](bool ours, cmsUInt32Number format, int threads) {
        cmsHTRANSFORM t = s.Make(ours, format);
        const int bytes = int(T_BYTES(format));
        const unsigned char* in = s.Input(format);
        unsigned char* out = s.out.data();
        // Planar and four-byte pixels on one thread, in one call.
        const bool oneCall = T_PLANAR(format) != 0 || T_EXTRA(format) != 0;
        return Side{t, [=] {
                        if (oneCall) cmsDoTransform(t, in, out, cmsUInt32Number(kPixels));
                        else Convert(t, in, out, bytes, threads);
                    }};
    };
    const Side stock8 = side(false, TYPE_RGB_8, 1), ours8 = side(true, TYPE_RGB_8, 1);
    const Side stock16 = side(false, TYPE_RGB_16, 1), ours16 = side(true, TYPE_RGB_16, 1);
    const Side oursPlanar8 = side(true, TYPE_RGB_8_PLANAR, 1);
    const Side stockQuad8 = side(false, TYPE_BGRA_8, 1), oursQuad8 = side(true, TYPE_BGRA_8, 1);
    const Side ours16t = side(true, TYPE_RGB_16, 16), ours8t = side(true, TYPE_RGB_8, 16);
    // Turns seconds into megapixels a second. The longest time gives the lowest rate, so max and
    // min change places: 0.05 s for the image is 16.78 / 0.05, about 336 Mpixel/s.
    auto mpixels = [](const vyr_bench::Spread& seconds) {
        return vyr_bench::Spread{kPixels / seconds.median / 1e6, kPixels / seconds.max / 1e6,
                                 kPixels / seconds.min / 1e6};
    };
    std::printf("speed: ours / stock, throughput ratio, one core\n");
    // Our side comes first in each speed pair, so SpeedRatio() above 1 means that ours is faster,
    // and First() and Second() are the times of ours and stock.
    const auto t8 = vyr_bench::TimePaired(ours8.run, stock8.run);
    PrintFigure("8-bit TYPE_RGB_8 (goal >= 1.0x)", t8.SpeedRatio(), "x");
    PrintFigure("  ours, Mpixel/s", mpixels(t8.First()), "", 0);
    PrintFigure("  stock, Mpixel/s", mpixels(t8.Second()), "", 0);
    // The pixels the tool converts RGB rows as (cli/pipeline/QuadRows.h).
    const auto tq = vyr_bench::TimePaired(oursQuad8.run, stockQuad8.run);
    PrintFigure("8-bit TYPE_BGRA_8 (goal >= 1.0x)", tq.SpeedRatio(), "x");
    PrintFigure("  ours, Mpixel/s", mpixels(tq.First()), "", 0);
    PrintFigure("  stock, Mpixel/s", mpixels(tq.Second()), "", 0);
    const auto t16 = vyr_bench::TimePaired(ours16.run, stock16.run);
    PrintFigure("16-bit TYPE_RGB_16 (goal >= 2x)", t16.SpeedRatio(), "x");
    PrintFigure("  ours, Mpixel/s", mpixels(t16.First()), "", 0);
    PrintFigure("  stock, Mpixel/s", mpixels(t16.Second()), "", 0);
    PrintFigure("ours, 8-bit planar / interleaved",
                vyr_bench::TimePaired(oursPlanar8.run, ours8.run).SpeedRatio(), "x");
    std::printf("threads: ours, 16 threads / 1 thread, throughput ratio (goal >= 8x)\n");
    // Both sides are the plug-in here; only the number of threads differs. The 16-thread side
    // starts its threads anew in each run, so the ratio includes that cost.
    PrintFigure("16-bit", vyr_bench::TimePaired(ours16t.run, ours16.run).SpeedRatio(), "x");
    PrintFigure("8-bit", vyr_bench::TimePaired(ours8t.run, ours8.run).SpeedRatio(), "x");
    // Deleted only now because several sides take part in more than one comparison: ours8 is timed
    // against stock, against planar and against 16 threads. A side added above has to be added to
    // this list as well.
    for (const Side* x : {&stock8, &ours8, &stock16, &ours16, &oursPlanar8, &stockQuad8, &oursQuad8, &ours16t, &ours8t})
        cmsDeleteTransform(x->t);

    // The float pipeline: a table-based profile on either side, and gray
    // with a Lab connection space, on the same random pixels.
    const std::string data = std::string(VYR_TEST_DATA_DIR) + "/lcms/";
    const struct {
        const char* what;
        std::string from, to;
    } floatPairs[] = {
        {"ProPhoto -> XYZ-table sRGB-like", "/usr/share/color/icc/colord/ProPhotoRGB.icc", data + "lut-xyz-srgb.icc"},
        {"Lab-table Rec.2020-like -> Adobe RGB", data + "lut-lab-rec2020.icc", "/usr/share/color/icc/colord/AdobeRGB1998.icc"},
        {"sRGB -> Lab-table Rec.2020-like", "/usr/share/color/icc/colord/sRGB.icc", data + "lut-lab-rec2020.icc"},
        {"gray (Lab) -> sRGB", "/usr/share/color/icc/Gray-CIE_L.icc", "/usr/share/color/icc/colord/sRGB.icc"},
    };
    std::printf("float pipeline: ours / stock, throughput ratio, one core (goal >= 0.5x)\n");
    for (const auto& p : floatPairs) {
        cmsHPROFILE a = cmsOpenProfileFromFile(p.from.c_str(), "r"), b = cmsOpenProfileFromFile(p.to.c_str(), "r");
        // cmsOpenProfileFromFile returns null for a file it cannot open, so a pair whose profiles
        // are not both there is left out of the figures.
        if (!a || !b) continue;
        const bool gray = cmsGetColorSpace(a) == cmsSigGrayData;
        for (int bytes : {1, 2}) {
            // Only the source may be gray. The output format below is RGB for each pair, so a pair
            // added to the list needs an RGB destination. A gray source reads just the first third
            // of the random buffer.
            const cmsUInt32Number in = gray ? (bytes == 1 ? TYPE_GRAY_8 : TYPE_GRAY_16) : (bytes == 1 ? TYPE_RGB_8 : TYPE_RGB_16);
            const cmsUInt32Number out = bytes == 1 ? TYPE_RGB_8 : TYPE_RGB_16;
            cmsHTRANSFORM ours = cmsCreateTransformTHR(VYRLittleCmsContext(), a, in, b, out, INTENT_PERCEPTUAL, 0);
            cmsHTRANSFORM stock = cmsCreateTransformTHR(nullptr, a, in, b, out, INTENT_PERCEPTUAL, 0);
            const unsigned char* pixels = bytes == 1 ? s.in8.data() : s.in16.data();
            unsigned char* result = s.out.data();
            // The closures capture by reference, which holds because TimePaired runs them before
            // this statement ends and the transforms are deleted after it.
            const auto t = vyr_bench::TimePaired([&] { cmsDoTransform(ours, pixels, result, cmsUInt32Number(kPixels)); },
                                                 [&] { cmsDoTransform(stock, pixels, result, cmsUInt32Number(kPixels)); });
            PrintFigure(std::string(p.what) + (bytes == 1 ? ", 8-bit" : ", 16-bit"), t.SpeedRatio(), "x");
            cmsDeleteTransform(ours);
            cmsDeleteTransform(stock);
        }
        cmsCloseProfile(a);
        cmsCloseProfile(b);
    }
}

// ---- accuracy ----------------------------------------------------------------

struct Stat {
    double max = 0, p999 = 0;
};

// Sorts the caller's vector in place, which avoids copying what can be 50 million values; their
// original order is lost.
Stat Measure(std::vector<double>& errors) {
    Stat st;
    if (errors.empty()) return st;
    std::sort(errors.begin(), errors.end());
    st.max = errors.back();
    // The index is truncated, with no interpolation between neighbours: for 1000 errors it is 999
    // * 0.999 = 998.001, so 998, the second largest value.
    st.p999 = errors[std::size_t(double(errors.size() - 1) * 0.999)];
    return st;
}

// `bytes` is the sample size: 1 for 8-bit, 8 for double and otherwise 16-bit. Anything that is not
// gray is taken as RGB, so PrintAccuracy turns away other colour spaces before it calls anything
// that relies on this.
cmsUInt32Number FormatOf(cmsHPROFILE p, int bytes) {
    const bool gray = cmsGetColorSpace(p) == cmsSigGrayData;
    if (bytes == 8) return gray ? TYPE_GRAY_DBL : TYPE_RGB_DBL;
    if (bytes == 1) return gray ? TYPE_GRAY_8 : TYPE_RGB_8;
    return gray ? TYPE_GRAY_16 : TYPE_RGB_16;
}

int ChannelsOf(cmsHPROFILE p) { return cmsGetColorSpace(p) == cmsSigGrayData ? 1 : 3; }

// Errors of stock Little CMS and of ours on one pair at `bits` 8, 16 or 15
// (15-bit host samples, 0..32767, widened to 16 bits and narrowed back as
// the library does, the reference evaluated on the widened value), in output
// codes of that depth, and the largest ΔE00 between the colour of the result
// and of the exact value rounded to the output's codes, as an integer output
// holds it (both through the destination profile, exactly; on every 16th
// block of colours).
struct PathStat {
    Stat codes;
    double deltaE = 0;
};

struct PairStat {
    PathStat stock, ours;
};

// Runs the same colours through the exact transform and one or two integer transforms, block by
// block, and collects an error for each output channel. Index 0 is stock and 1 is ours in `sides`,
// `errors` and `results` alike. Without `withStock` the stock side is null and its statistics stay
// zero.
PairStat PairError(cmsHPROFILE a, cmsHPROFILE b, int bits, cmsUInt32Number intent, bool withStock) {
    const bool eight = bits == 8;
    const int inChannels = ChannelsOf(a), outChannels = ChannelsOf(b);
    // For 8 bits these are all the input colours there are, 256 grays or 2^24 RGB triples, so that
    // maximum is a true one; at 16 and 15 bits it is the largest among 2^22 random colours.
    const std::size_t n = eight ? (inChannels == 1 ? 256 : (std::size_t(1) << 24)) : (std::size_t(1) << 22);
    cmsHTRANSFORM sides[2] = {
        withStock ? cmsCreateTransformTHR(nullptr, a, FormatOf(a, eight ? 1 : 2), b, FormatOf(b, eight ? 1 : 2), intent, 0)
                  : nullptr,
        cmsCreateTransformTHR(VYRLittleCmsContext(), a, FormatOf(a, eight ? 1 : 2), b, FormatOf(b, eight ? 1 : 2),
                              intent, 0)};
    // The reference runs in the default context, so our plug-ins take no part in it. It uses the
    // same profiles and intent as the two sides, which leaves precision as the difference being
    // measured.
    cmsHTRANSFORM exact = cmsCreateTransformTHR(nullptr, a, FormatOf(a, 8), b, FormatOf(b, 8), intent,
                                                cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // Reads output values as colours of the destination profile. The exact and the measured values
    // both go through this one transform, so whatever it does to a colour it does to both.
    cmsHTRANSFORM toLab = cmsCreateTransformTHR(nullptr, b, FormatOf(b, 8), lab, TYPE_Lab_DBL,
                                                INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    std::mt19937 random(11);
    // The loop below always handles a full block, so n has to be a multiple of the block size. It
    // is: 256 colours make one block of 256, 2^22 make 64 blocks of 65,536 and 2^24 make 256.
    const std::size_t chunk = std::min<std::size_t>(n, 1 << 16);
    std::vector<uint16_t> in16(chunk * 3), out16(chunk * 3);
    std::vector<uint8_t> in8(chunk * 3), out8(chunk * 3);
    std::vector<double> inD(chunk * 3), outD(chunk * 3), roundedD(chunk * 3), gotD(chunk * 3), errors[2];
    std::vector<cmsCIELab> labExact(chunk), labGot(chunk);
    PathStat* results[2];
    PairStat result;
    results[0] = &result.stock;
    results[1] = &result.ours;
    // An 8-bit RGB pair stores 3 * 2^24 doubles a side, about 400 MB. Reserving at once avoids
    // regrowing the vector, which would hold the old and the new copy together for a while.
    for (auto& e : errors) e.reserve(n * std::size_t(outChannels));
    // Output codes per unit of the 0..1 range. At 15 bits a code is worth two 16-bit codes, hence
    // 65535 / 2 = 32767.5.
    const double outMax = eight ? 255.0 : bits == 16 ? 65535.0 : 65535.0 / 2;
    std::size_t block = 0;
    for (std::size_t first = 0; first < n; first += chunk, ++block) {
        for (std::size_t i = 0; i < chunk; ++i) {
            for (int c = 0; c < inChannels; ++c) {
                const std::size_t k = i * std::size_t(inChannels) + std::size_t(c);
                double v;
                if (eight) {
                    const std::size_t colour = first + i;
                    // Counts through the colours with the first channel changing fastest: colour
                    // 0x010203 gives the channels 3, 2, 1. For gray, c is 0 only and the colour
                    // number is itself the sample.
                    in8[k] = uint8_t(colour >> (8 * c));
                    v = in8[k] / 255.0;
                } else if (bits == 16) {
                    in16[k] = uint16_t(random());
                    v = in16[k] / 65535.0;
                } else {
                    // The remainder lies in 0..32767, which int16_t can hold, and since 2^32 is a
                    // multiple of 32768 the values are equally likely.
                    const int16_t h = int16_t(random() % 32768);
                    in16[k] = Widen15To16(h);
                    // The library's 15-bit samples mean their widened 16-bit value.
                    v = in16[k] / 65535.0;
                }
                inD[k] = v;
            }
        }
        cmsDoTransform(exact, inD.data(), outD.data(), cmsUInt32Number(chunk));
        for (std::size_t i = 0; i < chunk * std::size_t(outChannels); ++i) {
            // The double evaluation can leave 0..1 for a colour outside the destination's gamut,
            // where an integer output has to stop at its end code. Without the clamp that distance
            // would count as error.
            outD[i] = std::min(1.0, std::max(0.0, outD[i]));
            // The best an integer output could hold. At 8 bits an exact 0.5 is 127.5 codes and
            // rounds to 128, so a result of 128 has a ΔE00 of zero, although its code error below,
            // taken from the unrounded value, is 0.5.
            roundedD[i] = std::floor(outD[i] * outMax + 0.5) / outMax;
        }
        // Blocks 0, 16, 32 and so on: 16 of the 256 for 8-bit RGB and 4 of the 64 at the other
        // depths. Block 0 always qualifies, so the single block of an 8-bit gray source is covered
        // in full.
        const bool colours = block % 16 == 0;
        if (colours) cmsDoTransform(toLab, roundedD.data(), labExact.data(), cmsUInt32Number(chunk));
        for (int side = 0; side < 2; ++side) {
            if (!sides[side]) continue;
            if (eight) cmsDoTransform(sides[side], in8.data(), out8.data(), cmsUInt32Number(chunk));
            else cmsDoTransform(sides[side], in16.data(), out16.data(), cmsUInt32Number(chunk));
            for (std::size_t i = 0; i < chunk * std::size_t(outChannels); ++i) {
                // For 15 bits the transform itself still writes 16-bit samples; they are narrowed
                // here first, so the error includes what the narrowing adds.
                const double got = eight ? out8[i] : bits == 16 ? out16[i] : Narrow16To15(out16[i]);
                gotD[i] = got / outMax;
                errors[side].push_back(std::fabs(got - outD[i] * outMax));
            }
            if (!colours) continue;
            cmsDoTransform(toLab, gotD.data(), labGot.data(), cmsUInt32Number(chunk));
            for (std::size_t i = 0; i < chunk; ++i)
                results[side]->deltaE =
                    std::max(results[side]->deltaE, double(cmsCIE2000DeltaE(&labExact[i], &labGot[i], 1, 1, 1)));
        }
    }
    for (int side = 0; side < 2; ++side) {
        if (sides[side]) cmsDeleteTransform(sides[side]);
        // Also runs for a side that was left out: its error list is empty and Measure returns
        // zeros.
        results[side]->codes = Measure(errors[side]);
    }
    cmsDeleteTransform(exact);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    return result;
}

// Output profiles with curves that are hard to invert (sRGB primaries).
cmsHPROFILE CurveProfile(const char* which) {
    cmsToneCurve* curve = nullptr;
    if (std::strcmp(which, "decreasing") == 0) {
        std::vector<cmsUInt16Number> t(256);
        // Falls from 65535 at i = 0 to 0 at i = 255, so an inversion that expects rising values
        // has the order reversed.
        for (int i = 0; i < 256; ++i) t[std::size_t(i)] = cmsUInt16Number(std::lround((1 - std::pow(i / 255.0, 2.2)) * 65535));
        curve = cmsBuildTabulatedToneCurve16(nullptr, 256, t.data());
    } else if (std::strcmp(which, "flat top") == 0) {
        // The curve reaches 1 at 0.8 of the input, 0.8 * 1023 = 818.4, so entries 819 to 1023 are
        // all 65535. That top value has no single inverse, as 205 entries share it.
        std::vector<cmsUInt16Number> t(1024);
        for (int i = 0; i < 1024; ++i)
            t[std::size_t(i)] = cmsUInt16Number(std::lround(std::min(1.0, std::pow(i / 1023.0 / 0.8, 2.0)) * 65535));
        curve = cmsBuildTabulatedToneCurve16(nullptr, 1024, t.data());
    } else {  // lifted black: ICC type 2, c = 0.01
        // Little CMS's type 3 is (a * x + b)^g + c, with the parameters in the order g, a, b, c.
        // Here x = 0 gives 0.01 and x = 1 gives 0.99 + 0.01 = 1, so no input reaches a linear
        // value below 0.01.
        const double p[10] = {2.2, std::pow(0.99, 1 / 2.2), 0.0, 0.01};
        curve = cmsBuildParametricToneCurve(nullptr, 3, p);
    }
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    // One curve stands in all three places and is freed once. Little CMS copies a tag's data when
    // it is written to a profile, so the curve may go as soon as the profile exists.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return p;
}

struct AccuracyPair {
    const char* kind;
    std::string from, to;  // a file, or "curve:<which>"
    cmsUInt32Number intent;
};

// Lets the pair table name files and built curves in the same way. The 6 skips the length of
// "curve:", so "curve:flat top" asks CurveProfile for "flat top". The result may be null for a
// file, and the caller closes it otherwise.
cmsHPROFILE OpenAccuracyProfile(const std::string& name) {
    if (name.rfind("curve:", 0) == 0) return CurveProfile(name.c_str() + 6);
    return cmsOpenProfileFromFile(name.c_str(), "r");
}

// Speed of ours beside stock on one pair: 2^20 random pixels.
vyr_bench::Spread PairSpeed(cmsHPROFILE a, cmsHPROFILE b, int bytes, cmsUInt32Number intent, int rounds = 5) {
    const std::size_t pixels = std::size_t(1) << 20;
    // Sized for 16-bit RGB, the largest format FormatOf returns for one or two bytes; smaller
    // formats use the front part of the buffers.
    std::vector<unsigned char> in(pixels * 6), out(pixels * 6);
    std::mt19937 random(5);
    for (auto& v : in) v = static_cast<unsigned char>(random());
    cmsHTRANSFORM ours = cmsCreateTransformTHR(VYRLittleCmsContext(), a, FormatOf(a, bytes), b, FormatOf(b, bytes), intent, 0);
    cmsHTRANSFORM stock = cmsCreateTransformTHR(nullptr, a, FormatOf(a, bytes), b, FormatOf(b, bytes), intent, 0);
    // Both transforms exist before the timing starts, so build time is left out, and ours is the
    // first side, so a ratio above 1 means that ours is faster.
    const auto times = vyr_bench::TimePaired(
        [&] { cmsDoTransform(ours, in.data(), out.data(), cmsUInt32Number(pixels)); },
        [&] { cmsDoTransform(stock, in.data(), out.data(), cmsUInt32Number(pixels)); }, rounds);
    cmsDeleteTransform(ours);
    cmsDeleteTransform(stock);
    return times.SpeedRatio();
}

// The accuracy table of every pair of `only` (all when null); with
// `speedOnly`, each pair's speed beside stock alone, in more rounds.
void PrintAccuracy(const char* only, bool speedOnly) {
    const std::string c = "/usr/share/color/icc/colord/", f = "/usr/share/color/icc/",
                      a = "/usr/share/color/argyll/ref/", d = std::string(VYR_TEST_DATA_DIR) + "/lcms/",
                      gs = "/usr/share/color/icc/ghostscript/";
    const AccuracyPair pairs[] = {
        {"matrix/TRC", c + "sRGB.icc", c + "AdobeRGB1998.icc", INTENT_PERCEPTUAL},
        {"matrix/TRC", c + "sRGB.icc", c + "ProPhotoRGB.icc", INTENT_PERCEPTUAL},
        {"matrix/TRC", c + "ProPhotoRGB.icc", c + "sRGB.icc", INTENT_PERCEPTUAL},
        {"matrix/TRC", c + "WideGamutRGB.icc", c + "Rec709.icc", INTENT_PERCEPTUAL},
        {"matrix/TRC", f + "LStar-RGB.icc", c + "sRGB.icc", INTENT_PERCEPTUAL},
        {"matrix/TRC", c + "sRGB.icc", f + "LStar-RGB.icc", INTENT_PERCEPTUAL},
        {"matrix/TRC", a + "Rec2020.icm", a + "DisplayP3.icm", INTENT_PERCEPTUAL},
        {"matrix/TRC", a + "ClayRGB1998.icm", a + "sRGB.icm", INTENT_PERCEPTUAL},
        {"matrix/TRC", f + "sRGB.icc", f + "compatibleWithAdobeRGB1998.icc", INTENT_PERCEPTUAL},
        {"LUT", c + "ProPhotoRGB.icc", d + "lut-xyz-srgb.icc", INTENT_RELATIVE_COLORIMETRIC},
        {"LUT", d + "lut-xyz-srgb.icc", c + "sRGB.icc", INTENT_PERCEPTUAL},
        {"LUT", d + "lut-lab-rec2020.icc", c + "AdobeRGB1998.icc", INTENT_PERCEPTUAL},
        {"LUT", c + "sRGB.icc", d + "lut-lab-rec2020.icc", INTENT_PERCEPTUAL},
        {"LUT", d + "lut-lab-prophoto.icc", c + "sRGB.icc", INTENT_RELATIVE_COLORIMETRIC},
        {"LUT", d + "lut-lab-prophoto.icc", d + "lut-xyz-srgb.icc", INTENT_PERCEPTUAL},
        {"LUT", d + "lut-xyzmatrix-clay.icc", c + "sRGB.icc", INTENT_PERCEPTUAL},
        {"LUT", c + "sRGB.icc", d + "lut-xyzmatrix-clay.icc", INTENT_PERCEPTUAL},
        {"gray Lab", f + "Gray.icc", f + "Gray-CIE_L.icc", INTENT_PERCEPTUAL},
        {"gray Lab", f + "Gray-CIE_L.icc", c + "sRGB.icc", INTENT_PERCEPTUAL},
        {"gray Lab", c + "sRGB.icc", f + "Gray-CIE_L.icc", INTENT_PERCEPTUAL},
        {"curves", c + "sRGB.icc", "curve:decreasing", INTENT_RELATIVE_COLORIMETRIC},
        {"curves", c + "sRGB.icc", "curve:lifted black", INTENT_RELATIVE_COLORIMETRIC},
        {"curves", c + "sRGB.icc", "curve:flat top", INTENT_RELATIVE_COLORIMETRIC},
        {"curves", f + "CineonLog_M.icc", a + "sRGB.icm", INTENT_PERCEPTUAL},
        {"curves", a + "sRGB.icm", f + "CineonLog_M.icc", INTENT_PERCEPTUAL},
        {"curves", c + "sRGB.icc", gs + "esrgb.icc", INTENT_PERCEPTUAL},
    };
    vyr_bench::PrintMachine();
    if (speedOnly) {
        std::printf("speed: ours / stock throughput on 2^20 random pixels, median [min-max] of %d paired rounds\n"
                    "| class | pair | speed 8 | speed 16 |\n|---|---|---|---|\n",
                    vyr_bench::PairedRounds());
    } else {
        std::printf("codes: max / 99.9th percentile of |result - exact|; dE: max CIEDE2000 from exact rounded to codes; "
                    "speed: ours / stock, median of 5 paired rounds on 2^20 random pixels\n");
        std::printf("| class | pair | stock 8 | stock 16 | ours 8 | ours 16 | ours 15 | dE stock 8 / 16 | dE ours 8 / 16 | "
                    "speed 8 | speed 16 |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
    }
    for (const AccuracyPair& p : pairs) {
        // The class must match in full, including case and spaces, so "gray Lab" needs quotes on a
        // shell's command line. A name that matches no class prints the heading and no rows.
        if (only && std::strcmp(only, p.kind) != 0) continue;
        cmsHPROFILE from = OpenAccuracyProfile(p.from);
        cmsHPROFILE to = OpenAccuracyProfile(p.to);
        auto grayOrRgb = [](cmsHPROFILE x) {
            return cmsGetColorSpace(x) == cmsSigGrayData || cmsGetColorSpace(x) == cmsSigRgbData;
        };
        // Leaves out a pair with a profile that did not open or is neither gray nor RGB, as
        // FormatOf and ChannelsOf know only those two. The side that did open is closed first.
        if (!from || !to || !grayOrRgb(from) || !grayOrRgb(to)) {
            if (from) cmsCloseProfile(from);
            if (to) cmsCloseProfile(to);
            continue;
        }
        // Keeps what follows the last slash or colon, so a path becomes its file name and
        // "curve:decreasing" becomes "decreasing". With neither character, npos + 1 wraps to 0 and
        // the whole name stays.
        auto name = [](const std::string& s) { return s.substr(s.find_last_of(":/") + 1); };
        if (speedOnly) {
            std::printf("| %s | %s -> %s |", p.kind, name(p.from).c_str(), name(p.to).c_str());
            for (int bytes : {1, 2}) {
                const vyr_bench::Spread x = PairSpeed(from, to, bytes, p.intent, vyr_bench::PairedRounds());
                std::printf(" %.2f [%.2f-%.2f] |", x.median, x.min, x.max);
            }
            std::printf("\n");
            std::fflush(stdout);
            cmsCloseProfile(from);
            cmsCloseProfile(to);
            continue;
        }
        const bool rgbIn = ChannelsOf(from) == 3 && ChannelsOf(to) == 3;
        const PairStat e8 = PairError(from, to, 8, p.intent, true), e16 = PairError(from, to, 16, p.intent, true);
        // Only pairs with RGB on both sides are measured at 15 bits, and for ours alone, so the
        // table has no stock column at this depth. For other pairs the default PairStat prints as
        // 0.0 / 0.0.
        const PairStat e15 = rgbIn ? PairError(from, to, 15, p.intent, false) : PairStat();
        std::printf("| %s | %s -> %s |", p.kind, name(p.from).c_str(), name(p.to).c_str());
        // The order has to follow the heading's columns: stock 8, stock 16, ours 8, ours 16, ours
        // 15.
        for (const PathStat* x : {&e8.stock, &e16.stock, &e8.ours, &e16.ours, &e15.ours})
            std::printf(" %.1f / %.1f |", x->codes.max, x->codes.p999);
        std::printf(" %.2f / %.2f | %.2f / %.2f |", e8.stock.deltaE, e16.stock.deltaE, e8.ours.deltaE, e16.ours.deltaE);
        std::printf(" %.2fx | %.2fx |\n", PairSpeed(from, to, 1, p.intent).median, PairSpeed(from, to, 2, p.intent).median);
        // A row can take long to compute, and flushing shows it at once even when the output goes
        // to a file or a pipe.
        std::fflush(stdout);
        cmsCloseProfile(from);
        cmsCloseProfile(to);
    }
}

// ---- grid or stages -----------------------------------------------------------

// Little CMS's precalculated grid made finer, with its pre- and
// post-linearisation curves, beside the float pipeline's evaluation of the
// profiles' stages: build time and 16-bit error on 2^20 random colours
// against the exact evaluation.
void PrintGridOrStages() {
    const std::string d = std::string(VYR_TEST_DATA_DIR) + "/lcms/", c = "/usr/share/color/icc/colord/";
    const std::pair<std::string, std::string> pairs[] = {{c + "ProPhotoRGB.icc", d + "lut-xyz-srgb.icc"},
                                                         {d + "lut-lab-rec2020.icc", c + "AdobeRGB1998.icc"}};
    vyr_bench::PrintMachine();
    std::printf("| pair | way | build, ms | 16-bit max / 99.9th percentile |\n|---|---|---|---|\n");
    for (const auto& pair : pairs) {
        cmsHPROFILE a = cmsOpenProfileFromFile(pair.first.c_str(), "r"), b = cmsOpenProfileFromFile(pair.second.c_str(), "r");
        // The same files are opened a second time in the library's context, so that our transform
        // works with profiles of its own context and the stock ones with profiles of the default
        // context.
        cmsHPROFILE ourA = cmsOpenProfileFromFileTHR(VYRLittleCmsContext(), pair.first.c_str(), "r");
        cmsHPROFILE ourB = cmsOpenProfileFromFileTHR(VYRLittleCmsContext(), pair.second.c_str(), "r");
        if (!a || !b || !ourA || !ourB) continue;
        cmsHTRANSFORM exact = cmsCreateTransform(a, TYPE_RGB_DBL, b, TYPE_RGB_DBL, INTENT_PERCEPTUAL,
                                                 cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        const std::size_t n = std::size_t(1) << 20;
        std::vector<uint16_t> in(n * 3), out(n * 3);
        std::vector<double> inD(n * 3), want(n * 3);
        std::mt19937 random(3);
        for (std::size_t i = 0; i < n * 3; ++i) {
            in[i] = uint16_t(random());
            inD[i] = in[i] / 65535.0;
        }
        cmsDoTransform(exact, inD.data(), want.data(), cmsUInt32Number(n));
        // These flags ask Little CMS to keep curves before and after the grid, so that the grid
        // has less curvature to interpolate.
        const cmsUInt32Number lin = cmsFLAGS_CLUT_PRE_LINEARIZATION | cmsFLAGS_CLUT_POST_LINEARIZATION;
        // The grid size takes eight bits of the flags, so 255 is the largest that can be asked
        // for. It means 255^3, about 16.6 million grid points, which the build-time column shows
        // beside the gain in precision.
        const struct {
            const char* way;
            bool ours;
            cmsUInt32Number flags;
        } ways[] = {{"stock, default grid", false, 0},
                    {"stock, 65 points + pre/post-linearisation", false, cmsFLAGS_GRIDPOINTS(65) | lin},
                    {"stock, 129 points + pre/post-linearisation", false, cmsFLAGS_GRIDPOINTS(129) | lin},
                    {"stock, 255 points + pre/post-linearisation", false, cmsFLAGS_GRIDPOINTS(255) | lin},
                    {"float pipeline (the profiles' stages)", true, 0}};
        auto name = [](const std::string& s) { return s.substr(s.find_last_of('/') + 1); };
        for (const auto& w : ways) {
            const auto t0 = std::chrono::steady_clock::now();
            cmsHTRANSFORM t = cmsCreateTransformTHR(w.ours ? VYRLittleCmsContext() : nullptr, w.ours ? ourA : a,
                                                    TYPE_RGB_16, w.ours ? ourB : b, TYPE_RGB_16, INTENT_PERCEPTUAL, w.flags);
            // Taken straight after the transform is made, so the conversion below is not part of
            // the build time.
            const double ms = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 1e3;
            cmsDoTransform(t, in.data(), out.data(), cmsUInt32Number(n));
            cmsDeleteTransform(t);
            std::vector<double> errors(n * 3);
            // The reference is clamped to 0..1 and scaled to 16-bit codes but not rounded, so even
            // an ideal 16-bit result can show an error of up to 0.5. `want` itself stays unchanged
            // for the next way.
            for (std::size_t i = 0; i < n * 3; ++i) errors[i] = std::fabs(out[i] - std::min(1.0, std::max(0.0, want[i])) * 65535.0);
            const Stat st = Measure(errors);
            std::printf("| %s -> %s | %s | %.1f | %.1f / %.1f |\n", name(pair.first).c_str(), name(pair.second).c_str(), w.way,
                        ms, st.max, st.p999);
            std::fflush(stdout);
        }
        cmsDeleteTransform(exact);
        for (cmsHPROFILE p : {a, b, ourA, ourB}) cmsCloseProfile(p);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // These modes are handled before Google Benchmark sees the arguments, and each ends the
    // program; the first one found on the command line wins.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--accuracy") == 0 || std::strcmp(argv[i], "--speed") == 0) {
            // Whatever follows the option is taken as the class; with nothing after it, null
            // selects all classes.
            PrintAccuracy(i + 1 < argc ? argv[i + 1] : nullptr, std::strcmp(argv[i], "--speed") == 0);
            return 0;
        } else if (std::strcmp(argv[i], "--grid") == 0) {
            PrintGridOrStages();
            return 0;
        }
    // Has to come before Initialize, which removes the flags it recognises from argv, so that the
    // choice is made from the full command line.
    const vyr_bench::Parts parts = vyr_bench::ChooseParts(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (parts.table) benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after the table and does its own timing, so it does not need Google Benchmark any more.
    // If the table ran a benchmark, the images in S() are already there and are used again.
    if (parts.paired) PrintPairedFigures();
    return 0;
}
