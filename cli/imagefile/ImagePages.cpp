/*
 * Separates a file's own images from its reduced-resolution overviews and words the counts of both
 * for messages.
 */
#include "cli/imagefile/ImagePages.h"

#include <algorithm>

namespace vyr_imagefile {

std::vector<int> ImagePages(const ImageFileInfo& info) {
    std::vector<int> images;
    // The binary search needs `info.overviews` in ascending order. With 5 pages and overviews {1,
    // 2, 4}, pages 0 and 3 remain.
    for (int page = 0; page < info.pages; ++page)
        if (!std::binary_search(info.overviews.begin(), info.overviews.end(), page)) images.push_back(page);
    return images;
}

std::string PagesText(const ImageFileInfo& info) {
    const std::size_t images = ImagePages(info).size(), overviews = info.overviews.size();
    std::string text = std::to_string(images) + (images == 1 ? " page" : " pages");
    if (overviews > 0) text += " and " + std::to_string(overviews) + (overviews == 1 ? " overview" : " overviews");
    return text;
}

// Meant for files with at least one overview: a count of 0 would still be worded as "the 0 ...".
std::string OverviewsLeftOut(const ImageFileInfo& info) {
    const std::size_t overviews = info.overviews.size();
    return overviews == 1 ? "the reduced-resolution overview (a pyramid level) is left out"
                          : "the " + std::to_string(overviews) +
                                " reduced-resolution overviews (pyramid levels) are left out";
}

}  // namespace vyr_imagefile
