// The profiles the tool works with: named ones ("srgb", "adobergb", a file),
// the one an image declares, the built-in gray, and the checks that a
// profile can take part in a conversion of the tool's pixels.
#pragma once

#include <string>
#include <vector>

#include "cli/imagefile/ImageFile.h"
#include "host/image/VYRImage.h"
#include "host/metadata/VYRExif.h"
#include "profile/VYRColorManagementProfile.h"

namespace vyr_cli {

// A name of kProfileNames ("srgb", "displayp3" ...) or a profile file (read
// once, under the tool's rule for inputs and its profile size limit), opened
// on the profile's engine.
bool OpenNamedProfile(const std::string& name, VYRColorManagementProfile& profile, std::string& error);
// The profile bytes to embed in a file written with this metadata: the bytes
// it holds, or the built-in ones for the well-known colour space it declares.
std::vector<unsigned char> EmbeddedBytes(const VYRExif& exif);
// Records `profile` in the image's metadata and returns the bytes to embed.
std::vector<unsigned char> ProfileBytes(const VYRColorManagementProfile& profile);
// A profile's name for a person, whichever engine holds it: its description
// (read with Little CMS from the profile's bytes), else what it is known as.
std::string Label(const VYRColorManagementProfile& profile);
// The names OpenNamedProfile knows, for a usage line.
extern const char* const kProfileNames;
// A library profile id as the tool prints it ("sRGB", "file", "DisplayP3" ...).
const char* ProfileIdName(VYRColorManagementProfileID id);
// The engine's name on the command line: "lcms" or "icm".
const char* EngineName(VYRColorManagementAPI_ID api);
// One line describing a profile.
std::string Describe(const VYRColorManagementProfile& profile);

// Empty when `profile` can take part in a conversion of RGB pixels as the
// `role` ("source", "destination"); else why not, naming the profile by
// its description, e.g. destination profile "FOGRA39" is a CMYK output
// device profile; the tool converts RGB images.
std::string RgbConversionProblem(const VYRColorManagementProfile& profile, const char* role);
// Empty when `profile` can take part in a conversion of RGB or gray pixels
// as the `role`, with `gray` telling which; else why not, as above.
std::string ConversionProblem(const VYRColorManagementProfile& profile, const char* role, bool& gray);
// Empty when `profile` can take part in a conversion of gray, RGB or CMYK
// pixels as the `role`, with `colours` telling which (1, 3 or 4); else why
// not, as above.
std::string PrintConversionProblem(const VYRColorManagementProfile& profile, const char* role, int& colours);
// True when the profile describes CMYK (four-ink) colour.
bool IsCmykProfile(const VYRColorManagementProfile& profile);
// True when the profile describes gray (one-channel) colour.
bool IsGrayProfile(const VYRColorManagementProfile& profile);
// The built-in gray: D50 white, a gamma-2.2 curve, the profile a gray image
// that declares none of its own is converted with.
bool OpenBuiltinGray(VYRColorManagementProfile& profile, std::string& error);
// The description of the built-in gray.
extern const char* const kBuiltinGrayDescription;
// Little CMS's Lab profile (v4, D50), the profile of CIELab samples.
bool OpenLabProfile(VYRColorManagementProfile& profile, std::string& error);
// Its bytes, as cmsCreateLab4Profile makes it.
std::vector<unsigned char> LabProfileBytes();

}  // namespace vyr_cli
