// Converts rows into an HDR encoding (PQ or HLG, ITU-R BT.2100) of 16-bit
// RGB samples, in linear light in floating point, on Little CMS whichever
// engine the tool was asked for (the other engine has no float pixels):
//  - an SDR source through its own profile into linear light of the
//    destination's primaries, its white placed at `whiteNits` (ITU-R
//    BT.2408's 203 cd/m^2 by default);
//  - an HDR source decoded to display light by its own encoding (HLG on the
//    nominal 1000 cd/m^2 display), its primaries converted by a matrix.
// The light is then encoded by the destination's encoding: PQ up to 10000
// cd/m^2, HLG up to its nominal peak (brighter light clipped); colours
// outside the destination's primaries are clipped at 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

private:
    void* m_transform = nullptr;  // Little CMS: the source into linear light of the destination's primaries
    int m_bits = 8, m_colours = 3;
    bool m_alpha = false;
    int m_sourceTransfer = 0, m_destinationTransfer = 16;  // H.273: 0 SDR, 16 PQ, 18 HLG
    double m_sourceLuma[3] = {}, m_destinationLuma[3] = {};
    double m_whiteNits = 203.0;
};

}  // namespace vyr_cli
