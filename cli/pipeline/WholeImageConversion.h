// Whole planar images converted at once, for the commands that hold an image
// in memory.
#pragma once

#include <cstdint>
#include <string>

#include "host/image/VYRImage.h"
#include "profile/VYRColorManagementProfile.h"

namespace vyr_cli {

// Converts the colour planes of `source` into `destination` (same geometry
// and pixel type); an alpha plane is copied. False with a message on error.
bool ConvertImage(const VYRColorManagementProfile& from, const VYRImage& source,
                  const VYRColorManagementProfile& to, VYRImage& destination, uint32_t intent,
                  std::string& error);

}  // namespace vyr_cli
