// The chunks before the image data, walked by hand: libpng reads a file
// whole or not at all when its profile is malformed, and copies no chunk
// through unread.
#include <cstdint>
#include <cstring>

#include "cli/imagefile/WithoutProfile.h"

namespace vyr_imagefile {

std::vector<unsigned char> PngWithoutProfile(const std::vector<unsigned char>& png) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 8 || std::memcmp(png.data(), signature, 8) != 0) return {};
    std::size_t pos = 8;
    while (pos + 12 <= png.size()) {
        const std::size_t length =
            std::size_t(png[pos]) << 24 | std::size_t(png[pos + 1]) << 16 | std::size_t(png[pos + 2]) << 8 | png[pos + 3];
        if (length > png.size() - pos - 12) return {};
        const unsigned char* type = &png[pos + 4];
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return {};
        if (std::memcmp(type, "iCCP", 4) == 0) {
            std::vector<unsigned char> out(png);
            out.erase(out.begin() + long(pos), out.begin() + long(pos + 12 + length));
            return out;
        }
        pos += 12 + length;
    }
    return {};
}

}  // namespace vyr_imagefile
