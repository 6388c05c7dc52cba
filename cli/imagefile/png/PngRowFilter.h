// PNG's row filters (None, Sub, Up, Average, Paeth) and the choice among
// them, applied by the writer itself so that bands of rows are filtered on
// the converting threads instead of inside libpng's one sequential stream.
#pragma once

#include <cstddef>
#include <vector>

namespace vyr_imagefile {

// Which filter a row gets: always None, always Sub (neither looks at the
// row above), or, per row, the filter whose output has the smallest sum of
// absolute values (the heuristic libpng applies when every filter is
// allowed).
enum class PngFilterChoice { None, Sub, Adaptive };

// The choice for a zlib level: None at 0, Sub at 1 to 3, where one cheap
// filter keeps most of the gain at a fraction of the time, adaptive above.
PngFilterChoice PngFilterChoiceForLevel(int level);

// Filters one row of `rowBytes` bytes (samples as the file stores them,
// big-endian) into `out`: the filter type byte, then `rowBytes` filtered
// bytes. `above` is the row above, or null for the image's first row (taken
// as zeros). `bytesPerPixel` is the distance Sub and Paeth look back
// (at least 1). `scratch` holds the candidates of the adaptive choice.
void FilterPngRow(const unsigned char* row, const unsigned char* above, std::size_t rowBytes, std::size_t bytesPerPixel,
                  PngFilterChoice choice, unsigned char* out, std::vector<unsigned char>& scratch);

}  // namespace vyr_imagefile
