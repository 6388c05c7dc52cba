// Engine and profile identifiers shared by profiles, transforms and the cache.
#pragma once

#include <cstdint>

// The colour engine of a profile or transform.
enum VYRColorManagementAPI_ID : int32_t {
    API_LCMS = 0,     // Little CMS 2
    API_ICM = 1,      // the Windows-colour-system engine
    API_Default = 4,  // replaced by API_ICM wherever an engine id enters
};

// Which profile a profile object holds.
enum VYRColorManagementProfileID : int32_t {
    ProfileID_None = -2,  // no profile, or an adopted engine handle
    ProfileID_sRGB = 0,
    ProfileID_AdobeRGB = 1,
    ProfileID_File = 2,
    ProfileID_ICC = 4,    // raw profile bytes, including bytes embedded in metadata
};

// The common "none" value of profile ids and hashes.
constexpr int32_t kVYRNone = -2;
