// Writes an ICC version 2.1.0 display-class RGB matrix/TRC profile, byte by
// byte, from primaries, a white and one tone curve shared by the three
// channels. The built-in profile generator (tools/make_builtin_profiles) and
// the library's named and code-point profiles use the same writer, so the
// same colorimetry always gives the same bytes.
//
// The colorants are the columns of the RGB-to-XYZ matrix adapted from the
// white to the D50 connection-space white with the Bradford transform,
// rounded to s15Fixed16 so that each row of the matrix sums exactly to the
// rounded D50 white (white RGB lands on the PCS white). As version-2 display
// profiles do, the media white point tag holds the display's own white;
// readers derive the chromatic adaptation from it.
//
// It uses only the C++ standard library and allocates nothing (the profile
// is written into the caller's buffer), so the generator builds anywhere and
// the library calls it without touching the heap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyr_internal::icc_writer {

struct Chromaticity {
    double x, y;
};

// The tone curve: identity (a curve with no entries), a u8Fixed8 gamma (one
// entry), or `samples` entries of `decode` (signal 0..1 to linear 0..1)
// rounded to 16 bits.
struct ToneCurve {
    enum Kind { kIdentity, kGamma, kSampled } kind;
    uint16_t gamma;                 // kGamma: u8Fixed8
    double (*decode)(double);       // kSampled
    uint32_t samples;               // kSampled: 2..4096
};

struct MatrixTrcDefinition {
    const char* description;  // 7-bit ASCII
    const char* copyright;    // 7-bit ASCII
    Chromaticity red, green, blue, white;
    ToneCurve curve;
    // When set, a 'cicp' tag after the curves holds the four ITU-T H.273
    // code points (primaries, transfer, matrix, full range).
    bool hasCodePoints;
    uint8_t codePoints[4];
};

// Large enough for any profile the writer makes with up to 4096 curve samples.
constexpr std::size_t kMaxMatrixTrcProfileBytes = 12288;

// Writes the profile into `out`; returns its size, or 0 when the definition
// is unusable (degenerate primaries, bad sample count) or the profile would
// not fit in `capacity` bytes.
uint32_t WriteMatrixTrcProfile(const MatrixTrcDefinition& definition, unsigned char* out, std::size_t capacity);

}  // namespace vyr_internal::icc_writer
