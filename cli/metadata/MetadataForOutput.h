// What a converted file's writer gets of its source's metadata: Exif, XMP
// and IPTC as the source holds them, with what the conversion changes
// brought up to date, made through Exiv2 before the writer opens, so that
// every codec writes it with the pixels.
#pragma once

#include <string>

#include "cli/imagefile/MetadataToWrite.h"
#include "cli/metadata/ImageMetadata.h"

namespace vyr_cli {

// The colour space a converted file is in, as its Exif declares it.
enum class OutputColorSpace { sRGB, AdobeRGB, Other };

// Makes what the output gets of `metadata`: the photograph's Exif (no
// thumbnail, the resolution, ColorSpace 1 for sRGB and 0xFFFF otherwise,
// InteroperabilityIndex "R98" for sRGB, "R03" for Adobe RGB (1998) and none
// otherwise), XMP without its thumbnails and old profile and with
// exif:ColorSpace brought up to date, IPTC, and the resolution and the
// Orientation for the format's own fields. False, with a one-line message, when Exiv2 cannot
// encode it.
bool PrepareMetadataToWrite(const ImageMetadata& metadata, OutputColorSpace colorSpace,
                            vyr_imagefile::MetadataToWrite& record, std::string& error);

}  // namespace vyr_cli
