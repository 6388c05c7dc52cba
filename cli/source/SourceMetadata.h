// What a source file declares, read in one place: the profile its codec
// found embedded, and its Exif, XMP and IPTC through Exiv2 (which also give
// the Exif colour space and the camera rule for Adobe RGB (1998)).
#pragma once

#include <string>

#include "cli/imagefile/ImageFile.h"
#include "cli/metadata/ImageMetadata.h"
#include "host/image/VYRImage.h"
#include "host/metadata/VYRExif.h"
#include "profile/VYRColorManagementProfile.h"

namespace vyr_cli {

struct SourceMetadata {
    std::string path;
    VYRExif exif;            // the embedded profile bytes and the colour space
    VYRImage declaration;    // an image without pixels that carries `exif`, for the profile calls
    bool embedsProfile = false;
    bool hasCodePoints = false;  // the file tells its colour by code points (a PNG's cICP)
    VYRCodePoints codePoints = {};
    ImageMetadata metadata;  // carried over into the output
    bool haveMetadata = false;
    std::string metadataProblem;  // why Exiv2 could not read it, when it could not
};

// Fills `metadata` from what the reader of `path` found in its header.
void ReadSourceMetadata(const std::string& path, const vyr_imagefile::ImageFileInfo& info, SourceMetadata& metadata);
// Records what the reader found declared in the file itself (its profile and
// code points), without Exiv2.
void FillDeclaration(const std::string& path, const vyr_imagefile::ImageFileInfo& info, SourceMetadata& metadata);
// "P/T/M/R", code points as a person reads them.
std::string CodePointsText(const VYRCodePoints& codePoints);
// The profile the source declares (the embedded profile, then the code
// points, then the Exif colour space), else the one named by `fallback`, else
// built-in sRGB; on `profile`'s engine. For `gray` pixels: the embedded
// profile, else `fallback`, else the built-in gray (gamma 2.2). A profile
// that does not open, or whose colour space is not the pixels' (RGB or
// gray), is passed over with a warning on standard error naming the file,
// the profile and the next source tried. False only when `fallback` does
// not open.
bool OpenSourceProfile(const SourceMetadata& metadata, const std::string& fallback, bool gray,
                       VYRColorManagementProfile& profile, std::string& error);
// The profile of CMYK pixels: the embedded one when it is CMYK, else the
// one named by `fallback` (which must be CMYK), else Ghostscript's SWOP
// profile (kSwopProfile, Debian's libgs-common) when it is installed; a
// profile passed over is warned about as above. False, saying what to give,
// when none of them is there.
bool OpenCmykSourceProfile(const SourceMetadata& metadata, const std::string& fallback,
                           VYRColorManagementProfile& profile, std::string& error);
// The CMYK profile taken for CMYK images that declare none.
extern const char* const kSwopProfile;

}  // namespace vyr_cli
