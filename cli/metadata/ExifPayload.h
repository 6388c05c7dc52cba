// Where the TIFF structure of an Exif block starts, as the formats that keep
// Exif in a block of their own store it: HEIF's and AVIF's Exif item and
// JPEG XL's Exif box begin with the offset of the TIFF header (4 bytes, big
// endian, counted from the end of those 4 bytes), WebP's EXIF chunk is the
// TIFF structure itself; some writers put JPEG's "Exif\0\0" marker before
// the header in either.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vyr_cli {

// The start of the TIFF header ("II*\0" or "MM\0*") in `block`, after the
// 4-byte offset when `offsetFirst`. False, with why in a few words ("the
// offset 4000 points past the block's 120 bytes", "no TIFF header where
// the block says"), when there is none there.
bool TiffStructureStart(const std::vector<unsigned char>& block, bool offsetFirst, std::size_t& start,
                        std::string& why);

}  // namespace vyr_cli
