// The metadata of a JPEG file as libjpeg writes it: the JFIF density, and
// the APP1 Exif, APP1 XMP and APP13 IPTC segments after the JFIF header.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "cli/imagefile/MetadataToWrite.h"

namespace vyr_imagefile {

// Sets the JFIF density from `metadata`'s resolution (between
// jpeg_set_defaults and jpeg_start_compress). A resolution JFIF cannot hold
// (below 1 or above 65535 per unit) leaves the default, the pixels' aspect.
void SetJfifDensity(jpeg_compress_struct& cinfo, const MetadataToWrite& metadata);

// Writes the Exif, XMP and IPTC segments (after jpeg_start_compress, before
// the first scanline). What a segment cannot hold is left out and said in
// `leftOut`.
void WriteMetadataMarkers(jpeg_compress_struct& cinfo, const MetadataToWrite& metadata,
                          std::vector<std::string>& leftOut);

}  // namespace vyr_imagefile
