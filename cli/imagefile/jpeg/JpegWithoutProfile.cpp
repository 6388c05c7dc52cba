// The marker segments before the first scan, walked by hand: libjpeg reads
// them but does not write a file back without one of them.
#include <cstring>

#include "cli/imagefile/WithoutProfile.h"

namespace vyr_imagefile {

std::vector<unsigned char> JpegWithoutProfile(const std::vector<unsigned char>& bytes) {
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return {};
    std::vector<unsigned char> out(bytes.begin(), bytes.begin() + 2);
    bool left = false;
    std::size_t pos = 2;
    while (pos + 4 <= bytes.size() && bytes[pos] == 0xFF && bytes[pos + 1] != 0xDA) {
        const std::size_t length = std::size_t(bytes[pos + 2]) << 8 | bytes[pos + 3];
        if (length < 2 || pos + 2 + length > bytes.size()) break;
        const bool profile =
            bytes[pos + 1] == 0xE2 && length >= 14 && std::memcmp(&bytes[pos + 4], "ICC_PROFILE", 12) == 0;
        if (profile) left = true;
        else out.insert(out.end(), bytes.begin() + long(pos), bytes.begin() + long(pos + 2 + length));
        pos += 2 + length;
    }
    out.insert(out.end(), bytes.begin() + long(pos), bytes.end());
    return left ? out : std::vector<unsigned char>();
}

}  // namespace vyr_imagefile
