// The commands of vyrcolor-cli and what they share.
#pragma once

#include <string>
#include <vector>

#include "host/image/VYRImage.h"
#include "host/imagefile/VYRImageFile.h"
#include "profile/VYRColorManagementProfile.h"

namespace vyr_cli {

struct Options {
    std::vector<std::string> positional;
    std::string from;            // source profile when the image declares none
    std::string to = "srgb";     // destination profile
    VYRColorManagementAPI_ID engine = API_LCMS;
    uint32_t intent = 0;
    unsigned grid = 33;
    std::string outDir = "vyrcolor-sample";
};

// Parses the options after the command name; false with a message on error.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

// "srgb", "adobergb" or a profile file, opened on `engine`.
bool OpenNamedProfile(const std::string& name, VYRColorManagementProfile& profile, std::string& error);
// The profile an image file declares (embedded bytes, then its Exif colour
// space), else the profile named by `fallback`, else built-in sRGB.
bool OpenImageProfile(const VYRImageFileInfo& info, const std::string& fallback,
                      VYRColorManagementProfile& profile, std::string& error);
// The bytes to embed for a profile in a written file.
std::vector<unsigned char> ProfileBytes(const VYRColorManagementProfile& profile);
// One line describing a profile.
std::string Describe(const VYRColorManagementProfile& profile);

// Converts the colour planes of `source` into `destination` (same geometry
// and pixel type); an alpha plane is copied. False with a message on error.
bool ConvertImage(const VYRColorManagementProfile& from, const VYRImage& source,
                  const VYRColorManagementProfile& to, VYRImage& destination, uint32_t intent,
                  std::string& error);

// Samples the transform from `from` to `to` on a grid and writes it as a
// .cube file (red fastest).
bool WriteCubeLut(const std::string& path, const VYRColorManagementProfile& from,
                  const VYRColorManagementProfile& to, unsigned grid, uint32_t intent,
                  std::string& error);

int RunInfo(const Options& options);
int RunConvert(const Options& options);
int RunLut(const Options& options);
int RunSample(const Options& options);

}  // namespace vyr_cli
