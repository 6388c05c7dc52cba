// A transform sampled into a 3D LUT and written as a .cube file.
#pragma once

#include <string>

#include "profile/VYRColorManagementProfile.h"

namespace vyr_cli {

// Samples the transform from `from` to `to` on a grid and writes it as a
// .cube file (red fastest).
bool WriteCubeLut(const std::string& path, const VYRColorManagementProfile& from,
                  const VYRColorManagementProfile& to, unsigned grid, uint32_t intent,
                  std::string& error);

}  // namespace vyr_cli
