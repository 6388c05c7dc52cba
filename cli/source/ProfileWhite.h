// The white an RGB profile's colorants were adapted from (the display's own
// white), read with Little CMS.
#pragma once

#include <lcms2.h>

namespace vyr_cli {

// The inverse of the profile's chromatic adaptation applied to D50 (version
// 4 profiles, and any with a 'chad' tag), else its media white (version 2
// display profiles keep the display's own white there), else D50. False
// when the adaptation cannot be inverted.
bool DisplayWhiteOf(cmsHPROFILE profile, cmsCIEXYZ& white);

}  // namespace vyr_cli
