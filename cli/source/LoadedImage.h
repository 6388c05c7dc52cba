// A whole image file read into memory with what it declares, for the
// commands that measure an image's colours (plot, compare): one open file
// for the header, the metadata and the pixels.
#pragma once

#include <string>

#include "cli/source/SourceMetadata.h"
#include "host/image/VYRImage.h"

namespace vyr_cli {

struct LoadedImage {
    VYRImage image;         // planar RGB(A), gray expanded to three planes
    SourceMetadata source;  // what the file declares, for the profile chain
};
// False with a message naming the file when it cannot be read.
bool LoadImage(const std::string& path, LoadedImage& loaded, std::string& error,
               long long maxPixels = vyr_imagefile::kMaxImagePixels);

}  // namespace vyr_cli
