// The TIFF kinds whose samples the reader widens into the 8- or 16-bit
// gray, RGB or RGBA rows every reader hands out: palette images (an index
// per pixel, with or without an alpha sample) into RGB(A) from their colour
// map, gray of 1, 2 or 4 bits (bilevel and fax images among them) into 8,
// 12-bit samples into 16, and min-is-white gray turned round into
// min-is-black.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

namespace vyr_imagefile {

enum class TiffUnpacking {
    None,          // 8- or 16-bit samples as they are
    Palette,       // indices (1, 2, 4 or 8 bits; plus 8-bit alpha) into RGB(A) from the colour map
    LowBitGray,    // 1-, 2- or 4-bit gray (min-is-white turned round) into 8 bits
    TwelveBit,     // 12-bit gray or RGB(A) into 16 bits (min-is-white gray turned round)
    MinIsWhite,    // 8- or 16-bit min-is-white gray turned round
};

struct TiffSamples {
    TiffUnpacking unpacking = TiffUnpacking::None;
    int fileBits = 8;        // bits per sample in the file
    int fileSamples = 1;     // samples per pixel in the file
    int bits = 8;            // bits per sample handed out
    int channels = 1;        // samples per pixel handed out
    bool minIsWhite = false;
    // The palette's colours, as many as the indices reach, each R, G, B at
    // `bits` bits (8 when every entry of the colour map is a multiple of 257).
    std::vector<uint16_t> colours;
};

// What `tif`'s current directory needs (photometric, bits, samples, colour
// map); false with a message naming the kind for a palette without its
// colour map or a layout of these kinds the reader does not widen.
bool ReadTiffSamples(TIFF* tif, uint16_t photometric, uint16_t bits, uint16_t samples, TiffSamples& out,
                     std::string& error);

// The bytes of one file row of `width` pixels.
std::size_t TiffFileRowBytes(const TiffSamples& samples, uint32_t width);

// Widens one file row into one handed-out row (host byte order).
void UnpackTiffRow(const TiffSamples& samples, const unsigned char* in, uint32_t width, unsigned char* out);

}  // namespace vyr_imagefile
