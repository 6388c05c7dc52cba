// Deflate strips made outside libtiff, so that the strips of one image are
// compressed on several threads at once: the horizontal predictor, then
// zlib streams, as libtiff's own Deflate codec writes them.
#pragma once

#include <cstddef>
#include <vector>

namespace vyr_imagefile {

// Replaces every sample of each row after the first pixel by its difference
// from the same sample of the pixel before (modulo 2^bits), in place.
void ApplyHorizontalPredictor(unsigned char* rows, std::size_t rowBytes, int rowCount, int channels, int bits);
// Compresses `bytes` bytes into a zlib stream at `level`; false when zlib fails.
bool DeflateStrip(const unsigned char* data, std::size_t bytes, int level, std::vector<unsigned char>& out);

}  // namespace vyr_imagefile
