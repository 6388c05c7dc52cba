/*
 * Converts one pixel at a time between BT.2100 signals and display light in cd/m^2. PQ treats the
 * channels separately, clipping light before it is encoded. HLG passes through scene light: the
 * transfer curve works on each channel, while a gain taken from the pixel's luminance is shared by
 * all three.
 */
#include "cli/pipeline/HdrSignals.h"

#include <algorithm>
#include <cmath>

#include "cli/source/HdrMapping.h"

namespace vyr_cli {
namespace {

// BT.2100 table 5: a, b = 1 - 4a, c = 0.5 - a ln(4a).
constexpr double kA = 0.17883277, kB = 0.28466892, kC = 0.55991073;

double Luminance(const double rgb[3], const double luma[3]) {
    return luma[0] * rgb[0] + luma[1] * rgb[1] + luma[2] * rgb[2];
}

}  // namespace

double HlgOetf(double scene) {
    const double e = std::clamp(scene, 0.0, 1.0);
    // The branches meet at 1/12: sqrt(3/12) is 0.5, the signal at which HlgInverseOetf switches,
    // and 0.5 * 0.5 / 3 gives 1/12 back.
    return e <= 1.0 / 12 ? std::sqrt(3 * e) : kA * std::log(12 * e - kB) + kC;
}

double HlgInverseOetf(double signal) {
    const double v = std::clamp(signal, 0.0, 1.0);
    return v <= 0.5 ? v * v / 3 : (std::exp((v - kC) / kA) + kB) / 12;
}

void PqToLight(const double signal[3], double light[3]) {
    for (int c = 0; c < 3; ++c) light[c] = PQToNits(signal[c]);
}

void LightToPq(const double light[3], double signal[3]) {
    for (int c = 0; c < 3; ++c) signal[c] = NitsToPQ(std::clamp(light[c], 0.0, 10000.0));
}

void HlgToLight(const double signal[3], const double luma[3], double light[3]) {
    double scene[3];
    for (int c = 0; c < 3; ++c) scene[c] = HlgInverseOetf(signal[c]);
    // Fd = Lw * Ys^(gamma - 1) * Es
    const double ys = std::max(Luminance(scene, luma), 0.0);
    const double gain = ys > 0 ? kHlgPeakNits * std::pow(ys, kHlgSystemGamma - 1) : 0.0;
    for (int c = 0; c < 3; ++c) light[c] = gain * scene[c];
}

void LightToHlg(const double light[3], const double luma[3], double signal[3]) {
    double display[3];
    for (int c = 0; c < 3; ++c) display[c] = std::clamp(light[c], 0.0, kHlgPeakNits) / kHlgPeakNits;
    // Es = Fd / Lw * (Yd / Lw)^((1 - gamma) / gamma)
    const double yd = std::max(Luminance(display, luma), 0.0);
    // The exponent is negative (-1/6), so black needs its own case: an infinite gain times 0 would
    // be NaN. Otherwise this undoes HlgToLight's gain, since Yd is Ys^1.2 and Yd^(-1/6) is
    // Ys^-0.2.
    const double gain = yd > 0 ? std::pow(yd, (1 - kHlgSystemGamma) / kHlgSystemGamma) : 0.0;
    for (int c = 0; c < 3; ++c) signal[c] = HlgOetf(gain * display[c]);
}

}  // namespace vyr_cli
