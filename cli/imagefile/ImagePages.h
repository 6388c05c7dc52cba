// The pages of a file that are images of their own, apart from the
// reduced-resolution overviews of them a TIFF may hold (pyramid levels,
// previews), and how a person is told of both.
#pragma once

#include <string>
#include <vector>

#include "cli/imagefile/ImageFileTypes.h"

namespace vyr_imagefile {

// The pages (from 0, in order) that are not overviews.
std::vector<int> ImagePages(const ImageFileInfo& info);

// "3 pages", "1 page and 4 overviews".
std::string PagesText(const ImageFileInfo& info);

// "the 4 reduced-resolution overviews (pyramid levels) are left out", or
// "the overview ..." for one.
std::string OverviewsLeftOut(const ImageFileInfo& info);

}  // namespace vyr_imagefile
