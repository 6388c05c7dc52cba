// The ITU-T H.273 code points of a destination profile, written beside it
// in the formats that hold them (PNG's cICP, HEIF's and AVIF's nclx, JPEG
// XL's own colour encoding): the profile's own (a named profile's, a
// 'cicp' tag's), else those of the first library profile whose colorimetry
// the profile matches: the same display white within 0.002 in x and y, and
// every one of 113 colours (ramps of the primaries, their mixtures and
// grey, through the curves) within 1 dE*ab of it, relative colorimetric.
// The candidates: primaries 1 (BT.709/sRGB), 12 (Display P3), 9 (BT.2020)
// and 11 (DCI-P3) with transfer 13 (sRGB), 1 (BT.709), 8 (linear) and 4
// (gamma 2.2). A profile close to none of them has no code points.
#pragma once

#include "cli/imagefile/ImageFileTypes.h"
#include "profile/VYRColorManagementProfile.h"

namespace vyr_cli {

struct DestinationCodePoints {
    bool known = false;
    bool inferred = false;  // matched by colorimetry: the profile carries none
    unsigned char codePoints[4] = {};  // primaries, transfer, matrix 0, full range 1
    VYRCodePoints Points() const { return {codePoints[0], codePoints[1], codePoints[2], codePoints[3]}; }
};

DestinationCodePoints CodePointsOfDestination(const VYRColorManagementProfile& profile);

// Whether a file of `kind` has a place for code points: PNG, HEIF, AVIF,
// JPEG XL.
bool FormatHoldsCodePoints(vyr_imagefile::ImageFileKind kind);

// Whether a file of `kind` is written with the code points: HEIF, AVIF and
// JPEG XL whenever they are known, PNG unless they are sRGB's (1/13, which
// its embedded profile says to every reader), the other formats never.
bool WritesCodePoints(vyr_imagefile::ImageFileKind kind, const DestinationCodePoints& codePoints);

}  // namespace vyr_cli
