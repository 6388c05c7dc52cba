/*
 * Rewrites Lab samples in place, pixel by pixel; 8-bit ICCLab needs no change, and both 16-bit
 * encodings pass through v2 on their way to v4.
 */
#include "cli/imagefile/tiff/TiffLabSamples.h"

#include <algorithm>

namespace vyr_imagefile {

namespace {

// Adding 128 rounds to nearest: 65280 gives 65535. Anything higher would pass 16 bits, hence the
// cap.
uint16_t V2ToV4(uint32_t v) { return uint16_t(std::min<uint32_t>(65535, (v * 257 + 128) / 256)); }

}  // namespace

void TiffLabToIcc(unsigned char* samples, std::size_t pixels, int channels, int bits, bool icclab) {
    if (bits == 8) {
        if (icclab) return;
        for (std::size_t i = 0; i < pixels; ++i, samples += channels) {
            // -1 (0xFF) becomes 127 (0x7F).
            samples[1] ^= 0x80;
            samples[2] ^= 0x80;
        }
        return;
    }
    uint16_t* s = reinterpret_cast<uint16_t*>(samples);
    for (std::size_t i = 0; i < pixels; ++i, s += channels) {
        if (icclab) {
            for (int c = 0; c < 3; ++c) s[c] = V2ToV4(s[c]);
            continue;
        }
        // a* and b* as signed 256ths, offset by 128 (32768) into v2's
        // 256ths, then into v4.
        s[1] = V2ToV4(uint32_t(s[1] ^ 0x8000));
        s[2] = V2ToV4(uint32_t(s[2] ^ 0x8000));
    }
}

}  // namespace vyr_imagefile
