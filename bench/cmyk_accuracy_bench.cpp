// Precision and cost of the precalculations of CMYK transforms, in the
// library's Little CMS context (its plug-ins included) as the engines build
// them, against Little CMS's exact evaluation.
//
//   build/bench/bench_cmyk_accuracy            the table
//
// For every pair, 2^20 random colours (fixed seed) converted at 8 and at 16
// bits with stock Little CMS (its default context: the default
// precalculation, flags 0, and cmsFLAGS_HIGHRESPRECALC), in the library's
// context with flags 0 (where its float-pipeline plug-in takes these
// tables: what CreateWithOptions chooses for chains with a CMYK profile) and
// with no precalculation (cmsFLAGS_NOOPTIMIZE on 8-bit samples, its
// fallback), each against the exact evaluation (cmsFLAGS_NOOPTIMIZE, double
// samples): the max and 99.9th percentile of |result - exact| in output codes
// of that depth. Then the cost at 8 bits: the time to build the transform,
// and Mpixel/s of a 4-Mpixel conversion of random colours on one core.
#include <lcms2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "lcms/LittleCmsContext.h"

using namespace vyr_internal;

namespace {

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

cmsUInt32Number Format(cmsHPROFILE profile, int bytes) {
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile);
    const int type = _cmsLCMScolorSpace(space);
    const cmsUInt32Number channels = cmsChannelsOf(space);
    // Bytes 0 with the float flag is double.
    return COLORSPACE_SH(type) | CHANNELS_SH(channels) | BYTES_SH(bytes) | FLOAT_SH(bytes == 0 ? 1 : 0);
}

// `bytes` 1 or 2; 0 is double. `stock`: Little CMS's default context, without
// the library's plug-ins.
Stat PathError(cmsHPROFILE a, cmsHPROFILE b, cmsUInt32Number flags, int bytes, bool stock = false) {
    const int inChannels = int(cmsChannelsOf(cmsGetColorSpace(a)));
    const int outChannels = int(cmsChannelsOf(cmsGetColorSpace(b)));
    const std::size_t n = std::size_t(1) << 20;
    cmsHTRANSFORM t = cmsCreateTransformTHR(stock ? nullptr : VYRLittleCmsContext(), a, Format(a, bytes), b,
                                            Format(b, bytes), INTENT_PERCEPTUAL, flags);
    cmsHTRANSFORM exact = cmsCreateTransformTHR(VYRLittleCmsContext(), a, Format(a, 0), b, Format(b, 0),
                                                INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    if (!t || !exact) return {-1, -1};
    std::mt19937 random(11);
    std::vector<uint16_t> in16(n * inChannels), out16(n * outChannels);
    std::vector<uint8_t> in8(n * inChannels), out8(n * outChannels);
    std::vector<double> inD(n * inChannels), outD(n * outChannels), errors;
    // Double samples: 0..1 for RGB and gray, 0..100 for CMYK (ink percent).
    const double inScale = cmsGetColorSpace(a) == cmsSigCmykData ? 100.0 : 1.0;
    const double outScale = cmsGetColorSpace(b) == cmsSigCmykData ? 100.0 : 1.0;
    for (std::size_t i = 0; i < n * inChannels; ++i) {
        if (bytes == 1) {
            in8[i] = uint8_t(random());
            inD[i] = in8[i] / 255.0 * inScale;
        } else {
            in16[i] = uint16_t(random());
            inD[i] = in16[i] / 65535.0 * inScale;
        }
    }
    if (bytes == 1)
        cmsDoTransform(t, in8.data(), out8.data(), cmsUInt32Number(n));
    else
        cmsDoTransform(t, in16.data(), out16.data(), cmsUInt32Number(n));
    cmsDoTransform(exact, inD.data(), outD.data(), cmsUInt32Number(n));
    const double top = bytes == 1 ? 255.0 : 65535.0;
    errors.reserve(n * outChannels);
    for (std::size_t i = 0; i < n * outChannels; ++i) {
        const double e = std::min(1.0, std::max(0.0, outD[i] / outScale)) * top;
        const double got = bytes == 1 ? out8[i] : out16[i];
        errors.push_back(std::fabs(got - e));
    }
    cmsDeleteTransform(t);
    cmsDeleteTransform(exact);
    return Measure(errors);
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Cost {
    double buildMs = 0, mpixels = 0;
};

// Build time (best of 3) and one-core speed (best of 3) at 8 bits.
Cost CostOf(cmsHPROFILE a, cmsHPROFILE b, cmsUInt32Number flags, bool stock = false) {
    Cost cost;
    cost.buildMs = 1e9;
    const std::size_t n = std::size_t(1) << 22;
    const int inChannels = int(cmsChannelsOf(cmsGetColorSpace(a)));
    const int outChannels = int(cmsChannelsOf(cmsGetColorSpace(b)));
    std::vector<uint8_t> in(n * inChannels), out(n * outChannels);
    std::mt19937 random(5);
    for (uint8_t& v : in) v = uint8_t(random());
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        cmsHTRANSFORM t = cmsCreateTransformTHR(stock ? nullptr : VYRLittleCmsContext(), a, Format(a, 1), b,
                                                Format(b, 1), INTENT_PERCEPTUAL, flags);
        cost.buildMs = std::min(cost.buildMs, Seconds(start) * 1e3);
        if (!t) return {};
        const auto run = std::chrono::steady_clock::now();
        cmsDoTransform(t, in.data(), out.data(), cmsUInt32Number(n));
        best = std::min(best, Seconds(run));
        cmsDeleteTransform(t);
    }
    cost.mpixels = double(n) / best / 1e6;
    return cost;
}

}  // namespace

int main() {
    const std::string gs = "/usr/share/color/icc/ghostscript/", c = "/usr/share/color/icc/colord/";
    const std::pair<std::string, std::string> pairs[] = {
        {c + "sRGB.icc", gs + "default_cmyk.icc"},      {c + "AdobeRGB1998.icc", gs + "default_cmyk.icc"},
        {c + "sRGB.icc", gs + "ps_cmyk.icc"},           {gs + "default_cmyk.icc", c + "sRGB.icc"},
        {gs + "ps_cmyk.icc", c + "sRGB.icc"},           {gs + "default_cmyk.icc", c + "AdobeRGB1998.icc"},
        {gs + "default_cmyk.icc", gs + "ps_cmyk.icc"}, {gs + "ps_cmyk.icc", gs + "default_cmyk.icc"},
        {gs + "sgray.icc", gs + "default_cmyk.icc"},   {gs + "default_cmyk.icc", gs + "sgray.icc"},
    };
    std::printf("error against the exact evaluation, max / 99.9th percentile, in output codes; build time; "
                "one-core Mpixel/s at 8 bits\n\n");
    std::printf("| pair | stock 8 | stock high-res 8 | library 8 | exact 8 | stock 16 | library 16 | build ms "
                "stock / library / exact | Mpixel/s stock / library / exact |\n"
                "|---|---|---|---|---|---|---|---|---|\n");
    const cmsUInt32Number kHighRes = cmsFLAGS_HIGHRESPRECALC, kExact = cmsFLAGS_NOOPTIMIZE;
    for (const auto& p : pairs) {
        cmsHPROFILE from = cmsOpenProfileFromFileTHR(VYRLittleCmsContext(), p.first.c_str(), "r");
        cmsHPROFILE to = cmsOpenProfileFromFileTHR(VYRLittleCmsContext(), p.second.c_str(), "r");
        if (!from || !to) {
            std::printf("| %s -> %s | not installed |\n", p.first.c_str(), p.second.c_str());
            continue;
        }
        const Stat st[6] = {PathError(from, to, 0, 1, true), PathError(from, to, kHighRes, 1, true),
                            PathError(from, to, 0, 1),       PathError(from, to, kExact, 1),
                            PathError(from, to, 0, 2, true), PathError(from, to, 0, 2)};
        const Cost cost[3] = {CostOf(from, to, 0, true), CostOf(from, to, 0), CostOf(from, to, kExact)};
        auto name = [](const std::string& s) { return s.substr(s.find_last_of('/') + 1); };
        std::printf("| %s -> %s |", name(p.first).c_str(), name(p.second).c_str());
        for (const Stat& x : st) std::printf(" %.1f / %.1f |", x.max, x.p999);
        std::printf(" %.1f / %.1f / %.1f | %.1f / %.1f / %.1f |\n", cost[0].buildMs, cost[1].buildMs,
                    cost[2].buildMs, cost[0].mpixels, cost[1].mpixels, cost[2].mpixels);
        std::fflush(stdout);
        cmsCloseProfile(from);
        cmsCloseProfile(to);
    }
    return 0;
}
