// A whole image file read into memory with what it declares, for the
// commands that measure an image's colours (plot, compare).
#pragma once

#include <string>

#include "cli/imagefile/ImageFile.h"
#include "host/image/VYRImage.h"
#include "host/metadata/VYRExif.h"
#include "profile/VYRColorManagementProfile.h"

namespace vyr_cli {

// An image file read as `convert` reads it, with the metadata its profile
// comes from.
struct LoadedImage {
    VYRImage image;
    vyr_imagefile::ImageFileInfo info;
    VYRExif exif;
};
bool LoadImage(const std::string& path, LoadedImage& loaded, std::string& error);

// The profile an image declares (embedded, then its Exif colour space), else
// `fallback`; with no fallback, built-in sRGB when `assumeSRGB` and an error
// naming the file otherwise. Opened on Little CMS.
bool OpenDeclaredProfile(const std::string& path, const LoadedImage& loaded, const std::string& fallback,
                         bool assumeSRGB, VYRColorManagementProfile& profile, std::string& error);

}  // namespace vyr_cli
