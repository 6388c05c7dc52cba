// The HDR signals of ITU-R BT.2100 and the display light they stand for, in
// cd/m^2, for whole pixels: PQ (SMPTE ST 2084) channel by channel, HLG
// through its OOTF, which scales the three channels by a power of the
// pixel's luminance (system gamma 1.2 on the nominal 1000 cd/m^2 display,
// black at 0), so that a colour keeps its hue and greys are exact.
#pragma once

namespace vyr_cli {

constexpr double kHlgPeakNits = 1000.0;  // BT.2100's nominal HLG display peak
constexpr double kHlgSystemGamma = 1.2;  // BT.2100's system gamma at that peak

// The HLG OETF: scene light (0..1) into a signal (0..1); and its inverse.
double HlgOetf(double scene);
double HlgInverseOetf(double signal);

// PQ signals of a pixel into display light (cd/m^2), and back (light is
// clipped to 0..10000 first).
void PqToLight(const double signal[3], double light[3]);
void LightToPq(const double light[3], double signal[3]);
// HLG signals of a pixel into display light on the nominal display, with
// the luminance weights `luma` of the pixel's primaries; and back, light
// clipped to 0..1000 cd/m^2 first.
void HlgToLight(const double signal[3], const double luma[3], double light[3]);
void LightToHlg(const double light[3], const double luma[3], double signal[3]);

}  // namespace vyr_cli
