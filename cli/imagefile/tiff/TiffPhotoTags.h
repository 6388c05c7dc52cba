// The photograph's tags of a TIFF file's first directory read through
// libtiff, for the files Exiv2 does not read (BigTIFF).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cli/imagefile/ImageFileTypes.h"

namespace vyr_imagefile {

struct TiffPhotoTags {
    int orientation = 0;  // 1..8; 0 none
    Resolution resolution;
    std::vector<std::pair<uint16_t, std::string>> text;  // ImageDescription, Make, Model, Software, DateTime, Artist, Copyright
    std::string xmp;                                      // tag 700
    std::vector<unsigned char> iptc;                      // tag 33723
};

// False when `path` is not a TIFF file libtiff opens.
bool ReadTiffPhotoTags(const std::string& path, TiffPhotoTags& tags);

// True when `path` starts as a BigTIFF file does (byte order, then 43).
bool IsBigTiffFile(const std::string& path);

}  // namespace vyr_imagefile
