// The built-in profiles of the host's image library: an sRGB (IEC 61966-2.1)
// profile of exactly 3144 bytes and an Adobe RGB (1998) profile of exactly 560
// bytes, both ICC version 2 display-class RGB matrix/TRC profiles made by
// tools/make_builtin_profiles from the published colorimetry.
#pragma once

#include "host/HostExport.h"

constexpr unsigned kSRGBProfileBytes = 3144;
constexpr unsigned kAdobeRGBProfileBytes = 560;

extern VYR_HOST_API const unsigned char sRGB_ICC[kSRGBProfileBytes];
extern VYR_HOST_API const unsigned char AdobeRGB_ICC[kAdobeRGBProfileBytes];
