// Animated PNGs (APNG): page `page` of the file, its pages being the
// default image and the frames as a viewer shows them (the frames composed
// on the canvas, ApngCanvas.h); the default image is page 1 and, when it is
// not the first frame, the frames follow it. ReadFrame gives each page as
// stored instead, for writing the animation again. Each image is decoded
// by libpng from its own chunks (ApngFrameStream.h).
#pragma once

#include <memory>
#include <string>

#include "cli/imagefile/ImageBands.h"

namespace vyr_imagefile {

std::unique_ptr<BandReader> OpenApngReader(const InputFile& file, long long maxPixels, int page, ImageFileInfo& info,
                                           std::string& error);

}  // namespace vyr_imagefile
