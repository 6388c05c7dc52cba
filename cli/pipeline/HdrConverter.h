// Converts rows into an HDR encoding (PQ or HLG, ITU-R BT.2100) of 16-bit
// RGB samples, in linear light, whichever engine the tool was asked for:
//  - an SDR source through its own profile into linear light of the
//    destination's primaries, its white placed at `whiteNits` (ITU-R
//    BT.2408's 203 cd/m^2 by default);
//  - an HDR source decoded to display light by its own encoding (HLG on the
//    nominal 1000 cd/m^2 display), its primaries converted by a matrix.
// The light is then encoded by the destination's encoding: PQ up to 10000
// cd/m^2, HLG up to its nominal peak (brighter light clipped); colours
// outside the destination's primaries are clipped at 0.
//
// A gray or RGB matrix/TRC source, and every HDR source, is converted by
// tables and a matrix here: its curves (Little CMS's evaluation of each
// code, in double) and the affine map Little CMS builds from them into the
// destination's light, read off its transform and checked against it on a
// grid of codes at Create. Other sources (tables, CMYK, or a map the check
// refutes) go through Little CMS's float evaluation. The PQ and HLG curves
// are dense tables (LightCurveTable.h). Every pixel is one pass of
// straight-line code: no call per pixel, no state shared between threads
// but the content light level gathered at the end of each call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "cli/imagefile/ImageFileTypes.h"
#include "cli/pipeline/LightCurveTable.h"
#include "profile/VYRColorManagementProfile.h"

namespace vyr_cli {

class HdrConverter {
public:
    HdrConverter() = default;
    ~HdrConverter();
    HdrConverter(const HdrConverter&) = delete;
    HdrConverter& operator=(const HdrConverter&) = delete;

    // `from` describes the source's `sourceColours` (1 gray, 3 RGB, 4 CMYK)
    // colours of `bits`-bit samples, with an alpha after them when `alpha`; `to` is an RGB matrix/TRC profile
    // whose code points say PQ or HLG, as is `from` when it is HDR. `note`
    // says what is done, for the output line.
    bool Create(const VYRColorManagementProfile& from, const VYRColorManagementProfile& to, uint32_t intent,
                bool blackPointCompensation, int bits, int sourceColours, bool alpha, double whiteNits,
                std::string& note, std::string& error);
    // `count` pixels of interleaved samples (the colours, then the alpha)
    // into 16-bit RGB, and the alpha widened to 16 bits. Any number of
    // threads at once, each with its own scratch.
    void Convert(const unsigned char* in, std::size_t count, uint16_t* out, std::vector<double>& scratch) const;
    // The content light level (CTA-861.3) of the pixels converted since the
    // last call, as the written codes stand for them: the brightest
    // channel of any pixel, and the average of every pixel's brightest
    // channel; zero when nothing was converted.
    vyr_imagefile::ContentLightLevel TakeContentLightLevel() const;
    // Whether the tables and the matrix convert (rather than Little CMS).
    bool ConvertsByTables() const { return m_byTables; }

private:
    struct Totals {
        uint64_t brightest = 0, sum = 0;  // 0.0001 cd/m^2
    };
    // Reads the affine map of `probe` (Little CMS's transform of the same
    // conversion) off black and each colour at its `top`, and with `check`
    // (codes of an SDR source) holds it against the transform on a grid;
    // false when it does not hold.
    bool ReadAffineMap(void* probe, double top, bool check);
    template <class Sample>
    void ConvertByTables(const Sample* in, std::size_t count, uint16_t* out, Totals& totals) const;
    // The light (1 the SDR white, or 10000 cd/m^2 for an HDR source) of
    // pixels already in the destination's primaries into 16-bit codes, and
    // the content light level of those codes.
    void Encode(const double light[3], uint16_t code[3]) const;
    uint32_t BrightestOf(const uint16_t code[3]) const;  // in 0.0001 cd/m^2

    // Little CMS: the source into linear light of the destination's primaries, where tables do not convert.
    void* m_transform = nullptr;
    int m_bits = 8, m_colours = 3;
    bool m_alpha = false;
    int m_sourceTransfer = 0, m_destinationTransfer = 16;  // H.273: 0 SDR, 16 PQ, 18 HLG
    double m_sourceLuma[3] = {}, m_destinationLuma[3] = {};
    double m_whiteNits = 203.0;

    bool m_byTables = false;
    // Each source colour's code into its light (an SDR source's curve, an
    // HDR source's decoded signal); several colours may share one table.
    std::vector<double> m_curves[3];
    const double* m_curveOf[3] = {};
    // The curves' values into the destination's light: light = matrix * curves + offset.
    double m_matrix[3][3] = {}, m_offset[3] = {};
    double m_scale = 1.0;  // the light of 1.0 in the destination encoding's unit (PQ: 10000 cd/m^2, HLG: 1000)
    LightCurveTable m_encoding;  // PQ: light/10000 into the signal; HLG: scene light into the signal
    LightCurveTable m_hlgGain;   // HLG: display luminance Y into Y^((1 - gamma) / gamma)
    LightCurveTable m_hlgOotfGain;  // HLG: scene luminance Y into Y^(gamma - 1)
    // Each 16-bit code of the destination's encoding: PQ's display light
    // (1 for 10000 cd/m^2), HLG's scene light; for the content light level.
    const double* m_codeLight = nullptr;

    mutable std::mutex m_lightLock;
    mutable uint64_t m_brightest = 0, m_brightnessSum = 0, m_pixels = 0;  // 0.0001 cd/m^2
};

}  // namespace vyr_cli
