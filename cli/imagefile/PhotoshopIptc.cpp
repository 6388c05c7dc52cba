#include "cli/imagefile/PhotoshopIptc.h"

#include <cstdint>

namespace vyr_imagefile {

// Eight bytes of frame around the data; written by hand as no Debian library
// outside Exiv2 (which stays on the reading side) writes it.
std::vector<unsigned char> IptcResourceBlock(const std::vector<unsigned char>& iim) {
    std::vector<unsigned char> block = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0};  // id 0x0404, empty Pascal name
    const uint32_t size = uint32_t(iim.size());
    for (int shift = 24; shift >= 0; shift -= 8) block.push_back((unsigned char)(size >> shift));
    block.insert(block.end(), iim.begin(), iim.end());
    if (iim.size() % 2) block.push_back(0);
    return block;
}

}  // namespace vyr_imagefile
