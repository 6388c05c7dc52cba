// Little CMS format numbers of pixel types, and the packing in which the
// engine converts each of them.
#pragma once

#include <cstdint>

namespace vyr_internal {

// How the rows of an image of one format number meet the engine. The
// engine converts interleaved scratch rows: a planar image's colour planes
// are interleaved into the scratch row (R,G,B, C,M,Y,K or gray), its extra plane is
// kept aside; a one-plane image's pixels are the scratch row's pixels.
struct LittleCmsPacking {
    uint32_t engineFormat;  // what the engine transform is built for; 0: none
    int colorChannels;      // 1 (gray), 3 (RGB) or 4 (CMYK)
    int sampleBytes;        // 1 or 2
    int pixelSamples;       // samples of one scratch pixel: 1, 3 or 4
    bool planar;            // the image holds one component per plane
    bool hasExtra;          // the image carries an extra component (last
                            // plane, or the fourth sample of a pixel)
};

// The packing of a format number of GetCMSFormat's table; all zero for 0 or
// any number outside the table.
LittleCmsPacking GetLittleCmsPacking(uint32_t format);

}  // namespace vyr_internal
