// The commands of vyrcolor-cli and what they share.
#pragma once

#include <string>
#include <vector>

#include "host/image/VYRImage.h"
#include "cli/imagefile/VYRImageFile.h"
#include "host/metadata/VYRExif.h"
#include "profile/VYRColorManagementProfile.h"

namespace vyr_cli {

struct Options {
    std::vector<std::string> positional;
    std::string from;            // source profile when the image declares none
    std::string to = "srgb";     // destination profile
    bool toGiven = false;        // --to is on the command line
    VYRColorManagementAPI_ID engine = API_LCMS;
    uint32_t intent = 0;
    unsigned grid = 33;
    std::string outDir = "vyrcolor-sample";  // --out: the sample's folder
    // convert
    std::string convertDir;      // --out-dir: convert every input into this folder
    unsigned threads = 0;        // 0: every core
    int tiffCompression = -1;    // libtiff's number; -1 keeps the input's
    int pngLevel = 1;
    int jpegQuality = 92;
    int jpegSubsampling = 0;     // 444, 422, 420; 0 keeps the input's
    long long maxPixels = 1LL << 30;
    bool quiet = false;
    bool json = false;           // info: one JSON document instead of text
    bool help = false;           // --help: the command's usage, nothing done
    std::string gamutWarning;    // convert: where to write the gamut-warning picture
    int page = 0;                // convert: --page, the one TIFF page to convert (from 1); 0 for every page
};

// Parses the options after the command name; false with a message on error.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

// "srgb", "adobergb" or a profile file, opened on `engine`.
bool OpenNamedProfile(const std::string& name, VYRColorManagementProfile& profile, std::string& error);
// Records in `exif` what a file declares: its embedded profile bytes and its
// Exif colour space.
void FillExif(const VYRImageFileInfo& info, VYRExif& exif);
// The profile an image's metadata declares (embedded bytes, then its colour
// space), else the profile named by `fallback`, else built-in sRGB.
bool OpenImageProfile(const VYRImage& image, const std::string& fallback,
                      VYRColorManagementProfile& profile, std::string& error);
// The profile bytes to embed in a file written with this metadata: the bytes
// it holds, or the built-in ones for the well-known colour space it declares.
std::vector<unsigned char> EmbeddedBytes(const VYRExif& exif);
// Records `profile` in the image's metadata and returns the bytes to embed.
std::vector<unsigned char> ProfileBytes(const VYRColorManagementProfile& profile);
// A profile's name for a person, whichever engine holds it: its description
// (read with Little CMS from the profile's bytes), else what it is known as.
std::string Label(const VYRColorManagementProfile& profile);
// One line describing a profile.
std::string Describe(const VYRColorManagementProfile& profile);
// The engine's name on the command line: "lcms" or "icm".
const char* EngineName(VYRColorManagementAPI_ID api);
// Prints "vyrcolor-cli: WHAT" on standard error; returns the exit status 1.
int Fail(const std::string& what);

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

// Empty when `profile` can take part in a conversion of RGB pixels as the
// `role` ("source", "destination"); else why not, naming the profile by
// its description, e.g. destination profile "FOGRA39" is a CMYK output
// device profile; the tool converts RGB images.
std::string RgbConversionProblem(const VYRColorManagementProfile& profile, const char* role);
// Empty when `profile` can take part in a conversion of RGB or gray pixels
// as the `role`, with `gray` telling which; else why not, as above.
std::string ConversionProblem(const VYRColorManagementProfile& profile, const char* role, bool& gray);
// True when the profile describes gray (one-channel) colour.
bool IsGrayProfile(const VYRColorManagementProfile& profile);
// The built-in gray: D50 white, a gamma-2.2 curve, the profile a gray image
// that declares none of its own is converted with.
bool OpenBuiltinGray(VYRColorManagementProfile& profile, std::string& error);
// The description of the built-in gray.
extern const char* const kBuiltinGrayDescription;

int RunInfo(const Options& options);
int RunConvert(const Options& options);
int RunLut(const Options& options);
int RunSample(const Options& options);

}  // namespace vyr_cli
