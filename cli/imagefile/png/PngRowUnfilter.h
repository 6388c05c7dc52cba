// Undoing PNG's row filters (None, Sub, Up, Average, Paeth) in place, for
// the reader that inflates the image data itself (PngImageData.h) and
// unfilters its bands on the converting threads. libpng keeps its own
// unfiltering inside png_read_row, behind the one sequential stream, and
// offers it no other way, so the five filters are written out here.
#pragma once

#include <cstddef>

namespace vyr_imagefile {

// Unfilters `rows` rows held as the file stores them, each a filter type
// byte and `rowBytes` filtered bytes, into `rows` * `rowBytes` bytes of
// samples at the same address (the rows move down by one byte each as they
// are done). `above` is the unfiltered row above the first (null for the
// image's first row, taken as zeros); `bytesPerPixel` is the distance Sub,
// Average and Paeth look back (at least 1). False for a filter type PNG
// does not define; the rows are then left in no particular state.
bool UnfilterPngRows(unsigned char* data, int rows, std::size_t rowBytes, std::size_t bytesPerPixel,
                     const unsigned char* above);

}  // namespace vyr_imagefile
