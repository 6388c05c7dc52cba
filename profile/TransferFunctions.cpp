/*
 * Turns encoded signal values into linear light, one pure function per curve, and maps a transfer
 * code to its function. The two HDR curves are built in two steps: an inner function gives
 * absolute or scene light, and an outer one scales it to the reference white and clips.
 */
#include "profile/TransferFunctions.h"

#include <algorithm>
#include <cmath>

namespace vyr_internal::transfer {

double DecodeSRGB(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// BT.2020's exact constants (alpha, beta of the continuous curve), which
// BT.709's rounded 1.099 and 0.018 approximate; the four code points that use
// this curve differ only in that rounding.
double DecodeBT709(double v) {
    constexpr double alpha = 1.09929682680944, beta = 0.018053968510807;
    // The branches meet at a signal of 4.5 * beta, about 0.0812.
    return v < 4.5 * beta ? v / 4.5 : std::pow((v + alpha - 1.0) / alpha, 1.0 / 0.45);
}

double DecodeLinear(double v) { return v; }
double DecodeGamma22(double v) { return std::pow(v, 2.2); }
double DecodeGamma28(double v) { return std::pow(v, 2.8); }

double DecodePQNits(double v) {
    constexpr double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 4096.0 * 128.0;
    constexpr double c1 = 3424.0 / 4096.0, c2 = 2413.0 / 4096.0 * 32.0, c3 = 2392.0 / 4096.0 * 32.0;
    const double e = std::pow(std::clamp(v, 0.0, 1.0), 1.0 / m2);
    // At v = 0, e is 0 and the max stops a negative base reaching pow. At v = 1, both e - c1 and
    // c2 - c3 * e are 0.1640625, which gives the full 10000.
    return kPQPeakNits * std::pow(std::max(e - c1, 0.0) / (c2 - c3 * e), 1.0 / m1);
}

double DecodeHLGScene(double v) {
    constexpr double a = 0.17883277, b = 1.0 - 4.0 * a, c = 0.55991073;
    v = std::clamp(v, 0.0, 1.0);
    // Both branches give 1/12 at v = 0.5.
    return v <= 0.5 ? v * v / 3.0 : (std::exp((v - c) / a) + b) / 12.0;
}

double DecodePQ(double v) { return std::min(DecodePQNits(v) / kReferenceWhiteNits, 1.0); }

double DecodeHLG(double v) {
    // A signal of 0.75 decodes to about 203 cd/m^2, so it and everything above it come out as 1.
    return std::min(kHLGNominalPeakNits * std::pow(DecodeHLGScene(v), 1.2) / kReferenceWhiteNits, 1.0);
}

Decoder DecoderFor(uint8_t transferCharacteristics) {
    switch (transferCharacteristics) {
        case 1:
        case 6:
        case 14:
        case 15: return DecodeBT709;
        case 4: return DecodeGamma22;
        case 5: return DecodeGamma28;
        case 8: return DecodeLinear;
        case 13: return DecodeSRGB;
        case 16: return DecodePQ;
        case 18: return DecodeHLG;
        default: return nullptr;
    }
}

}  // namespace vyr_internal::transfer
