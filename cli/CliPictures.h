// The commands that answer in pictures: gamut plots and colour-difference
// maps, measured through Little CMS.
#pragma once

#include <memory>
#include <string>

#include "cli/CliCommands.h"

namespace vyr_cli {

// vyrcolor-cli plot gamut OUT.svg|OUT.png PROFILE... [--image FILE] [--from P] [--view xy|ab]
// `argv` holds the words after "plot".
int RunPlot(int argc, char** argv);
// vyrcolor-cli compare A B [--map OUT.png|OUT.svg] [--metric de2000|de76] [--from P] [--fail-above X]
// `argv` holds the words after "compare".
int RunCompare(int argc, char** argv);

// An image file read as `convert` reads it, with the metadata its profile
// comes from.
struct LoadedImage {
    VYRImage image;
    VYRImageFileInfo info;
    VYRExif exif;
};
bool LoadImage(const std::string& path, LoadedImage& loaded, std::string& error);

// The profile an image declares (embedded, then its Exif colour space), else
// `fallback`; with no fallback, built-in sRGB when `assumeSRGB` and an error
// naming the file otherwise. Opened on Little CMS.
bool OpenDeclaredProfile(const std::string& path, const LoadedImage& loaded, const std::string& fallback,
                         bool assumeSRGB, VYRColorManagementProfile& profile, std::string& error);

}  // namespace vyr_cli
