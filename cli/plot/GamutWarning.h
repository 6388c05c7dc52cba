// The gamut-warning picture beside a conversion: the source image with the
// pixels that the destination cannot hold painted in one marked colour.
#pragma once

#include <lcms2.h>

#include <string>
#include <vector>

#include "host/image/VYRImage.h"

namespace vyr_cli {

struct GamutWarningCount {
    long long pixels = 0;
    long long outside = 0;
};

// The marked colour: full magenta in the source's own encoding.
constexpr double kGamutWarningMark[3] = {1.0, 0.0, 1.0};

// Paints into `marked` (same geometry and pixel type as `source`, a planar
// RGB image of 8 or 16 bits, with or without alpha) the source's pixels, each
// one that `to` cannot hold (judged in CIELAB D50 against its round trip
// through `to`, before any clipping) replaced by the mark. Alpha is copied.
bool PaintGamutWarning(const VYRImage& source, cmsHPROFILE from, cmsHPROFILE to, VYRImage& marked,
                       GamutWarningCount& count, std::string& error);

// The picture of PaintGamutWarning for the RGB(A) image file `source`,
// written to `path` (PNG, TIFF, JPEG or WebP by its name) through the output
// room, with `embed` as its profile (the source's bytes, since the pixels
// stay the source's). The source is read band by band and each band marked
// and written before the next is read: memory is a band, whatever the
// image's size. A source declaring more than `maxPixels` is refused.
bool WriteGamutWarning(const std::string& path, const std::string& source, long long maxPixels, cmsHPROFILE from,
                       cmsHPROFILE to, const std::vector<unsigned char>& embed, GamutWarningCount& count,
                       std::string& error);

}  // namespace vyr_cli
