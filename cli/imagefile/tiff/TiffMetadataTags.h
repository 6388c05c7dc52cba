// The metadata of a TIFF file as libtiff writes it: the photograph's tags in
// the image directory (Make, Orientation, Artist, ...), its Exif, GPS and
// Interoperability directories, XMP in tag 700, IPTC in tag 33723 and the
// resolution tags.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

#include "cli/imagefile/MetadataToWrite.h"

namespace vyr_imagefile {

// Where the Exif and GPS directories were written; 0 for none.
struct TiffMetadataDirectories {
    uint64_t exif = 0, gps = 0;
};

// Writes the Exif, Interoperability and GPS directories of `metadata` where
// the file ends, right after libtiff created it and before any strip. False
// when they cannot be written.
bool WriteMetadataDirectories(TIFF* tif, const MetadataToWrite& metadata, TiffMetadataDirectories& written,
                              std::vector<std::string>& leftOut);

// Sets the image directory's metadata: the main Exif tags, the pointers to
// the directories `written` holds, XMP, IPTC and the resolution.
void SetMetadataTags(TIFF* tif, const MetadataToWrite& metadata, const TiffMetadataDirectories& written,
                     std::vector<std::string>& leftOut);

}  // namespace vyr_imagefile
