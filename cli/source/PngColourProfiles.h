// The profiles a PNG's colour chunks describe when it embeds none, made
// with Little CMS as libpng and browsers read those chunks: gAMA is the file
// gamma (the encoding's exponent; decoding raises to 1/gamma), cHRM the
// white point and primaries as CIE xy. A chunk left out takes sRGB's value
// (its primaries and D65 white, its curve), as libpng's defaults do. For
// gray pixels the sRGB chunk means gray on the sRGB curve.
#pragma once

#include <string>
#include <vector>

#include "cli/imagefile/ImageFileTypes.h"

namespace vyr_cli {

// The profile bytes for `info`'s gAMA/cHRM (RGB, or gray for `gray`),
// described as `description` ("PNG gAMA 0.45455, cHRM"); empty when the
// chunks do not make a profile (a white or primaries Little CMS cannot
// build a matrix from).
std::vector<unsigned char> PngChunkProfile(const vyr_imagefile::ImageFileInfo& info, bool gray, std::string& description);
// Gray on the sRGB curve with sRGB's D65 white, for a gray PNG's sRGB chunk.
std::vector<unsigned char> PngSrgbGrayProfile(std::string& description);

}  // namespace vyr_cli
