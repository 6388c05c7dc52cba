/*
 * Turns TIFF rows into 8- or 16-bit samples in two stages. ReadTiffSamples classifies the image
 * once and records in a TiffSamples the file's layout, the handed-out layout and a palette already
 * scaled to the output depth. UnpackTiffRow then works from that record alone, one row at a time,
 * so ReadTiffSamples must have succeeded first. An input row takes TiffFileRowBytes bytes, an
 * output row width * channels * bits / 8.
 */
#include "cli/imagefile/tiff/TiffSampleUnpacking.h"

#include <cstring>

namespace vyr_imagefile {
namespace {

// The sample at `index` (from 0) of a row packed at `bits` bits, most
// significant bits first as TIFF stores them (libtiff has reversed the
// bits of a FillOrder 2 file already).
unsigned PackedSample(const unsigned char* row, std::size_t index, int bits) {
    if (bits == 8) return row[index];
    if (bits == 12) {
        // Two 12-bit samples share three bytes. Sample 0 is byte 0 and the high half of byte 1;
        // sample 1 starts at bit 12, so it is the low half of byte 1 and all of byte 2.
        const std::size_t bit = index * 12;
        const unsigned hi = row[bit / 8], lo = row[bit / 8 + 1];
        return bit % 8 == 0 ? (hi << 4 | lo >> 4) : ((hi & 0x0F) << 8 | lo);
    }
    // Samples of 1, 2 or 4 bits never cross a byte. For 2 bits and index 5, bit is 10, so byte 1
    // is shifted right by 8 - 2 - 2 = 4 and masked with 3.
    const std::size_t bit = index * std::size_t(bits);
    return (row[bit / 8] >> (8 - bits - int(bit % 8))) & ((1u << bits) - 1);
}

}  // namespace

bool ReadTiffSamples(TIFF* tif, uint16_t photometric, uint16_t bits, uint16_t samples, TiffSamples& out,
                     std::string& error) {
    out = TiffSamples();
    out.fileBits = bits;
    out.fileSamples = samples;
    out.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
    const bool gray = (photometric == PHOTOMETRIC_MINISBLACK || out.minIsWhite) && (samples == 1 || samples == 2);
    if (photometric == PHOTOMETRIC_PALETTE) {
        if ((samples != 1 && samples != 2) || (samples == 2 && bits != 8) ||
            (bits != 1 && bits != 2 && bits != 4 && bits != 8)) {
            error = "TIFF: a palette TIFF of " + std::to_string(samples) + " samples of " + std::to_string(bits) +
                    " bits; palette images of 1, 2, 4 or 8 bits (and 8-bit alpha) are read";
            return false;
        }
        // The three arrays belong to libtiff and are not freed here; each holds one 16-bit entry
        // per possible index, 1 << bits of them.
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue) {
            error = "TIFF: a palette TIFF without its colour map";
            return false;
        }
        // Colour maps of 8-bit colours are written as v * 257 (libtiff's
        // tools) or as v * 256 (Pillow, many others): either gives 8-bit
        // rows, any other map 16-bit ones.
        const std::size_t count = std::size_t(1) << bits;
        // One scale must fit the whole map, so a single entry that breaks a pattern rules it out
        // for all. An all-zero map fits both, and 257 wins below: 65535 / 257 gives 255, while
        // 65280 in a 256 map gives 255 by the shift.
        bool times257 = true, times256 = true;
        for (std::size_t i = 0; i < count; ++i)
            for (const uint16_t c : {red[i], green[i], blue[i]}) {
                times257 = times257 && c % 257 == 0;
                times256 = times256 && (c & 0xFF) == 0;
            }
        out.unpacking = TiffUnpacking::Palette;
        out.bits = times257 || times256 ? 8 : 16;
        out.channels = samples == 2 ? 4 : 3;
        out.colours.resize(count * 3);
        for (std::size_t i = 0; i < count; ++i) {
            const uint16_t c[3] = {red[i], green[i], blue[i]};
            for (int k = 0; k < 3; ++k)
                out.colours[i * 3 + std::size_t(k)] = times257 ? uint16_t(c[k] / 257) : times256 ? uint16_t(c[k] >> 8) : c[k];
        }
        return true;
    }
    if (gray && samples == 1 && (bits == 1 || bits == 2 || bits == 4)) {
        out.unpacking = TiffUnpacking::LowBitGray;
        out.bits = 8;
        out.channels = 1;
        return true;
    }
    // This case comes before the min-is-white one; 12-bit min-is-white gray is turned round during
    // its widening, through the minIsWhite flag.
    if (bits == 12 && (gray || (photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4)))) {
        out.unpacking = TiffUnpacking::TwelveBit;
        out.bits = 16;
        out.channels = samples;
        return true;
    }
    if (out.minIsWhite && (bits == 8 || bits == 16)) {
        out.unpacking = TiffUnpacking::MinIsWhite;
        out.bits = bits;
        out.channels = samples;
        return true;
    }
    // Everything else keeps its depth and sample count, with unpacking still None from the reset
    // at the top.
    out.bits = bits;
    out.channels = samples;
    return true;
}

std::size_t TiffFileRowBytes(const TiffSamples& s, uint32_t width) {
    // Rows end on a whole byte, so the bit count is rounded up: three 12-bit gray pixels are 36
    // bits, (36 + 7) / 8 = 5 bytes. Widening to size_t first keeps the product out of 32-bit
    // arithmetic.
    return (std::size_t(width) * std::size_t(s.fileSamples) * std::size_t(s.fileBits) + 7) / 8;
}

void UnpackTiffRow(const TiffSamples& s, const unsigned char* in, uint32_t width, unsigned char* out) {
    const std::size_t n = std::size_t(width);
    switch (s.unpacking) {
        case TiffUnpacking::None: std::memcpy(out, in, n * std::size_t(s.channels) * std::size_t(s.bits / 8)); return;
        case TiffUnpacking::Palette: {
            const std::size_t indices = s.colours.size() / 3;
            for (std::size_t x = 0; x < n; ++x) {
                // With an alpha sample both are 8 bits, so index and alpha alternate byte by byte.
                const std::size_t index = s.fileSamples == 2 ? in[x * 2] : PackedSample(in, x, s.fileBits);
                // An index past the colour map (a corrupt file) takes its last colour.
                const uint16_t* colour = &s.colours[std::min(index, indices - 1) * 3];
                const std::size_t at = x * std::size_t(s.channels);
                for (int k = 0; k < 3; ++k) {
                    if (s.bits == 8) out[at + std::size_t(k)] = uint8_t(colour[k]);
                    else reinterpret_cast<uint16_t*>(out)[at + std::size_t(k)] = colour[k];
                }
                if (s.channels == 4) {
                    // Four channels are set only for two file samples, so this byte exists. Beside
                    // 16-bit colours it is scaled by 257, which takes 255 to 65535.
                    const unsigned alpha = in[x * 2 + 1];
                    if (s.bits == 8) out[at + 3] = uint8_t(alpha);
                    else reinterpret_cast<uint16_t*>(out)[at + 3] = uint16_t(alpha * 257u);
                }
            }
            return;
        }
        case TiffUnpacking::LowBitGray: {
            const unsigned top = (1u << s.fileBits) - 1;
            for (std::size_t x = 0; x < n; ++x) {
                unsigned v = PackedSample(in, x, s.fileBits);
                if (s.minIsWhite) v = top - v;
                // top is 1, 3 or 15, each a divisor of 255, so the steps come out even: a 4-bit 5
                // becomes 85.
                out[x] = uint8_t((v * 255u + top / 2) / top);
            }
            return;
        }
        case TiffUnpacking::TwelveBit: {
            // Rows are written as uint16_t, so out must be aligned for that type.
            uint16_t* wide = reinterpret_cast<uint16_t*>(out);
            const std::size_t count = n * std::size_t(s.channels);
            for (std::size_t i = 0; i < count; ++i) {
                // i counts samples, not pixels, since the channels of a pixel are packed one after
                // another. The inversion works on the 12-bit value, before widening.
                unsigned v = PackedSample(in, i, 12);
                // The gray sample of min-is-white is turned round; an alpha sample never is.
                if (s.minIsWhite && i % std::size_t(s.channels) == 0) v = 4095 - v;
                wide[i] = uint16_t((v * 65535u + 2047u) / 4095u);  // 0..4095 onto 0..65535, rounded
            }
            return;
        }
        case TiffUnpacking::MinIsWhite: {
            const std::size_t count = n * std::size_t(s.channels);
            if (s.bits == 8) {
                for (std::size_t i = 0; i < count; ++i)
                    out[i] = i % std::size_t(s.channels) == 0 ? uint8_t(255 - in[i]) : in[i];
            } else {
                // The 16-bit samples must already be in host byte order, or the subtraction would
                // mix up their bytes.
                const uint16_t* narrow = reinterpret_cast<const uint16_t*>(in);
                uint16_t* wide = reinterpret_cast<uint16_t*>(out);
                for (std::size_t i = 0; i < count; ++i)
                    wide[i] = i % std::size_t(s.channels) == 0 ? uint16_t(65535 - narrow[i]) : narrow[i];
            }
            return;
        }
    }
}

}  // namespace vyr_imagefile
