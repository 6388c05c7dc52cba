// TEMPORARY placeholder so the tree links until the generated built-in
// profiles land: DELETE this file when host/icc/BuiltinProfiles.cpp exists.
#include "host/icc/BuiltinProfiles.h"
const unsigned char sRGB_ICC[kSRGBProfileBytes] = {};
const unsigned char AdobeRGB_ICC[kAdobeRGBProfileBytes] = {};
