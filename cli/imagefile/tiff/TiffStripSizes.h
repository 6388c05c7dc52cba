// Whether the strips or tiles of an uncompressed TIFF hold the rows its
// layout gives them. libtiff reads an uncompressed strip or tile of the
// size the layout says from where it starts, whatever its byte count:
// strips shorter than their rows (a RowsPerStrip that does not match the
// strips the file lists) would be read on into the strips after them, as
// pixels of the wrong rows and planes.
#pragma once

#include <string>

#include <tiffio.h>

#include "cli/imagefile/tiff/TiffHeader.h"

namespace vyr_imagefile {

// True when every strip (tile) of an uncompressed image holds at least the
// bytes of its rows; always for compressed ones, whose decoders find a short
// strip themselves. Else false, with a message naming the first short one.
bool CheckTiffStripSizes(TIFF* tif, const TiffLayout& layout, std::string& error);

}  // namespace vyr_imagefile
