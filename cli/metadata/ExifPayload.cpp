/*
 * Finds the offset of the TIFF header inside an Exif block held in memory. The starting point is
 * either the block's beginning or the place its leading offset names; an "Exif\0\0" marker found
 * there is stepped over, and the result is accepted only if a header follows. On failure `start`
 * is left unchanged and `why` is set.
 */
#include "cli/metadata/ExifPayload.h"

#include <cstdint>
#include <cstring>

namespace vyr_cli {
namespace {

bool TiffHeaderAt(const std::vector<unsigned char>& block, std::size_t at) {
    if (at > block.size() || block.size() - at < 8) return false;
    const unsigned char* p = block.data() + at;
    return std::memcmp(p, "II*\0", 4) == 0 || std::memcmp(p, "MM\0*", 4) == 0;
}

}  // namespace

bool TiffStructureStart(const std::vector<unsigned char>& block, bool offsetFirst, std::size_t& start,
                        std::string& why) {
    std::size_t at = 0;
    if (offsetFirst) {
        if (block.size() < 4) {
            why = "a block of " + std::to_string(block.size()) + " bytes holds no TIFF header offset";
            return false;
        }
        const uint32_t offset = uint32_t(block[0]) << 24 | uint32_t(block[1]) << 16 | uint32_t(block[2]) << 8 | block[3];
        // Keeps `at` within the block, so the later block.size() - at cannot wrap around. An
        // offset of 0 gives at = 4, and a marker there moves it to 10.
        if (offset > block.size() - 4) {
            why = "the TIFF header offset " + std::to_string(offset) + " points past the block's " +
                  std::to_string(block.size()) + " bytes";
            return false;
        }
        at = 4 + std::size_t(offset);
    }
    if (!TiffHeaderAt(block, at) && block.size() - at >= 6 && std::memcmp(block.data() + at, "Exif\0\0", 6) == 0)
        at += 6;
    if (!TiffHeaderAt(block, at)) {
        why = "no TIFF header where the block says";
        return false;
    }
    start = at;
    return true;
}

}  // namespace vyr_cli
