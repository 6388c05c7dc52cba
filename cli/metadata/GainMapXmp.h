// The XMP by which a JPEG describes a gain map after its primary image: the
// Adobe gain-map namespace (hdrgm: Version, GainMapMax, ...) in the primary's
// packet, and the Google container directory (GContainer: Container:Directory
// with its Item: entries) listing the appended images. A file converted from
// the primary alone holds no gain map, so none of it is written.
#pragma once

#include "cli/imagefile/ImageFileTypes.h"
#include "cli/metadata/ExifSelection.h"
#include "cli/metadata/ImageMetadata.h"

namespace vyr_cli {

// Whether the packet holds hdrgm:Version (it says the file has a gain map).
bool HasGainMapVersion(const Exiv2::XmpData& xmp);

// Erases the hdrgm and container properties; how many were erased.
std::size_t DropGainMapXmp(Exiv2::XmpData& xmp);

// What announces a gain map in a file read ("an MPF index of 2 images, XMP
// hdrgm:Version"); empty when nothing does.
std::string GainMapAnnouncement(const vyr_imagefile::ImageFileInfo& info, const ImageMetadata& md);

}  // namespace vyr_cli
