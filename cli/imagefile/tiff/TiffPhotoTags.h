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

// True when a file's first four bytes are a BigTIFF file's (byte order,
// then 43).
bool IsBigTiffMagic(const unsigned char magic[4]);

}  // namespace vyr_imagefile
