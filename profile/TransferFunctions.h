// The transfer characteristics of ITU-T H.273 that the library's code-point
// profiles understand, each as a decoding function from a signal in 0..1 to
// linear light in 0..1 relative to the display's (SDR) white.
//
// The two HDR encodings have no such white of their own; they are decoded to
// display light and divided by the reference white of ITU-R BT.2408
// (203 cd/m^2), and what lies above it is clipped at 1. A matrix/TRC profile
// can not hold more: its curves end at 1.
//  - PQ (16, SMPTE ST 2084): the EOTF gives 0..10000 cd/m^2.
//  - HLG (18, ARIB STD-B67 / BT.2100): the inverse OETF gives scene light,
//    and the OOTF of a 1000 cd/m^2 display (system gamma 1.2) display light,
//    applied here to each channel on its own (the OOTF proper scales by the
//    luminance, which a per-channel curve can not do; greys are exact).
#pragma once

#include <cstdint>

namespace vyr_internal::transfer {

constexpr double kReferenceWhiteNits = 203.0;  // ITU-R BT.2408
constexpr double kPQPeakNits = 10000.0;
constexpr double kHLGNominalPeakNits = 1000.0;

double DecodeSRGB(double v);      // 13 (IEC 61966-2.1)
double DecodeBT709(double v);     // 1, 6, 14, 15: the inverse of the BT.709 / BT.2020 OETF
double DecodeLinear(double v);    // 8
double DecodeGamma22(double v);   // 4 (BT.470 System M)
double DecodeGamma28(double v);   // 5 (BT.470 System B, G)
double DecodePQNits(double v);    // the PQ EOTF in cd/m^2
double DecodeHLGScene(double v);  // the HLG inverse OETF, scene light 0..1
double DecodePQ(double v);        // 16, relative to the reference white, clipped at 1
double DecodeHLG(double v);       // 18, relative to the reference white, clipped at 1

// The decoding function of a transfer characteristic, or null for one the
// library does not know.
using Decoder = double (*)(double);
Decoder DecoderFor(uint8_t transferCharacteristics);

// Whether a transfer characteristic is one of the HDR encodings (PQ, HLG).
inline bool IsHDRTransfer(uint8_t transferCharacteristics) {
    return transferCharacteristics == 16 || transferCharacteristics == 18;
}

}  // namespace vyr_internal::transfer
