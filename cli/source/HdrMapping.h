// How an HDR source (its code points say PQ or HLG) becomes SDR: its
// reference white goes to the destination's white by a named method, and the
// result is the profile the source is converted with.
//  - clip: light at or below the white (--hdr-white, 203 cd/m^2 by default,
//    the reference white of ITU-R BT.2408) keeps its place, relative to the
//    white; brighter light is clipped to white.
//  - tonemap: the EETF of ITU-R BT.2390 in the PQ domain, from the source's
//    peak (--hdr-peak, 1000 cd/m^2 by default) to the white: below the knee
//    light keeps its place, above it the highlights roll off into the white
//    instead of clipping.
// HLG is first brought to display light with the OOTF of a 1000 cd/m^2
// display (system gamma 1.2, per channel).
#pragma once

#include <string>

#include "profile/VYRColorManagementProfile.h"

namespace vyr_cli {

struct HdrMapping {
    std::string method = "clip";  // "clip" or "tonemap"
    double whiteNits = 203.0;
    double peakNits = 1000.0;
};

// The HDR encoding a profile's code points say ("PQ", "HLG"), or null for SDR.
const char* HdrEncodingOf(const VYRColorManagementProfile& profile);

// Makes `sdr`, on `hdr`'s engine: `hdr`'s primaries and white with the
// curve of the mapping. `note` says what was done, for the output line.
bool MapHdrToSdr(const VYRColorManagementProfile& hdr, const HdrMapping& mapping, VYRColorManagementProfile& sdr,
                 std::string& note, std::string& error);

// The light, in cd/m^2, that a PQ signal (0..1) stands for; and its inverse.
double PQToNits(double signal);
double NitsToPQ(double nits);
// What a signal of the HDR `transfer` (16 PQ, 18 HLG) becomes under
// `mapping`, relative to the white (0..1).
double MappedToWhite(int transfer, double signal, const HdrMapping& mapping);

}  // namespace vyr_cli
