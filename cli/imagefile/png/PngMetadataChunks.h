// The metadata of a PNG file as libpng writes it, before the image data:
// Exif in an eXIf chunk, XMP in an iTXt chunk ("XML:com.adobe.xmp"), IPTC
// in a zTXt chunk ("Raw profile type iptc", the form exiftool, Exiv2 and
// ImageMagick read and write, PNG having no chunk of its own for it), and the
// resolution in pHYs.
#pragma once

#include <png.h>

#include "cli/imagefile/MetadataToWrite.h"

namespace vyr_imagefile {

// Puts `metadata` into `info` (before png_write_info; libpng copies it).
void SetMetadataChunks(png_structp png, png_infop info, const MetadataToWrite& metadata);

}  // namespace vyr_imagefile
