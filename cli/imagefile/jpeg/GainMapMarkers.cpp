#include "cli/imagefile/jpeg/GainMapMarkers.h"

#include <cstdint>
#include <cstring>

namespace vyr_imagefile {
namespace {

const char kMpfName[] = "MPF";                                // 4 bytes with the closing NUL
const char kIsoGainMapName[] = "urn:iso:std:iso:ts:21496:-1";  // 28 with it

// The NumberOfImages (tag 0xB001) of an MPF index: a TIFF header then one
// directory, offsets counted from the header. 0 when the index does not
// hold it within `size` bytes.
uint32_t MpfImageCount(const unsigned char* tiff, std::size_t size) {
    if (size < 8) return 0;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 0;
    auto u16 = [&](std::size_t at) {
        return little ? uint32_t(tiff[at] | tiff[at + 1] << 8) : uint32_t(tiff[at] << 8 | tiff[at + 1]);
    };
    auto u32 = [&](std::size_t at) {
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    const uint32_t ifd = u32(4);
    if (ifd > size - 2) return 0;
    const uint32_t entries = u16(ifd);
    for (uint32_t i = 0; i < entries; ++i) {
        const std::size_t at = ifd + 2 + std::size_t(i) * 12;
        if (at + 12 > size) return 0;
        if (u16(at) == 0xB001 && u16(at + 2) == 4 && u32(at + 4) == 1) return u32(at + 8);
    }
    return 0;
}

}  // namespace

std::string GainMapMarkerOf(jpeg_saved_marker_ptr markers) {
    for (jpeg_saved_marker_ptr m = markers; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 2) continue;
        const std::size_t size = m->data_length;
        if (size >= sizeof kIsoGainMapName && std::memcmp(m->data, kIsoGainMapName, sizeof kIsoGainMapName) == 0)
            return "an ISO 21496-1 gain-map marker";
        if (size >= sizeof kMpfName && std::memcmp(m->data, kMpfName, sizeof kMpfName) == 0) {
            const uint32_t images = MpfImageCount(m->data + sizeof kMpfName, size - sizeof kMpfName);
            if (images > 1) return "an MPF index of " + std::to_string(images) + " images";
        }
    }
    return std::string();
}

}  // namespace vyr_imagefile
