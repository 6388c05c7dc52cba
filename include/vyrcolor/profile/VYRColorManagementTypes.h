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
    // The library's named profiles (matrix/TRC, made from their published
    // colorimetry) and profiles made from ITU-T H.273 code points.
    ProfileID_DisplayP3 = 5,   // Display P3: DCI-P3 primaries, D65 white, the sRGB curve
    ProfileID_Rec2020 = 6,     // ITU-R BT.2020 primaries, D65, the BT.2020 (BT.709) curve
    ProfileID_Rec709 = 7,      // ITU-R BT.709 primaries, D65, the BT.709 curve
    ProfileID_ProPhoto = 8,    // ProPhoto RGB (ROMM): D50, gamma 1.8
    ProfileID_LinearSRGB = 9,  // sRGB primaries, D65, linear
    ProfileID_CodePoints = 10, // from code points that none of the above stands for
};

// The colour code points of ITU-T H.273 (as PNG's cICP chunk, HEIF's and
// AVIF's nclx box and video streams carry them). A profile made from them
// describes RGB samples: the matrix coefficients tell how a decoder turned
// YCbCr into those samples, which the profile does not need, so a profile
// reports 0 (identity, RGB) and full range.
struct VYRCodePoints {
    uint8_t colourPrimaries;          // 1 BT.709/sRGB, 9 BT.2020, 11 DCI-P3, 12 Display P3 (P3-D65), ...
    uint8_t transferCharacteristics;  // 1/6/14/15 BT.709, 13 sRGB, 8 linear, 16 PQ, 18 HLG, ...
    uint8_t matrixCoefficients;       // 0 identity (RGB), 1 BT.709, 9 BT.2020 ...
    uint8_t videoFullRangeFlag;       // 1 full range, 0 narrow ("video") range
};

// The common "none" value of profile ids and hashes.
constexpr int32_t kVYRNone = -2;
