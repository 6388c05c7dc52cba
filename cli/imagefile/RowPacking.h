// Rows of interleaved samples into and out of planar images.
#pragma once

#include "host/image/VYRImage.h"

namespace vyr_imagefile {

// Spreads one interleaved row of `channels` samples per pixel (1: gray, 2:
// gray+alpha, 3: RGB, 4: RGBA) into row `y` of the planar RGB or RGBA image;
// gray fills the three colour planes, a missing alpha is opaque.
void ScatterRow(VYRImage& image, int y, const void* row, int channels);
// Gathers row `y` of the planar image into an interleaved row of the image's
// planes (RGB or RGBA), at the image's sample size.
void GatherRow(const VYRImage& image, int y, void* row);

}  // namespace vyr_imagefile
