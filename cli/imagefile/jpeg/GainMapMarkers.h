// The APP2 markers by which a JPEG announces a gain map after its primary
// image (Ultra HDR, Apple's HDR photos, ISO 21496-1): a CIPA DC-007
// Multi-Picture Format index listing more than one image, or an ISO 21496-1
// gain-map metadata marker. The images after the primary's EOI are never
// read: libjpeg stops there.
#pragma once

#include <string>

#include <cstdio>

#include <jpeglib.h>

namespace vyr_imagefile {

// What among the saved APP2 markers announces a second image ("an MPF index
// of 2 images"); empty when none does.
std::string GainMapMarkerOf(jpeg_saved_marker_ptr markers);

}  // namespace vyr_imagefile
