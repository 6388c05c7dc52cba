/*
 * Sets the JFIF density and writes Exif, XMP and IPTC segments into a JPEG being compressed. The
 * two entry points belong on either side of jpeg_start_compress: SetJfifDensity only fills in
 * fields which that call uses, while WriteMetadataMarkers sends bytes to the compressor's output.
 * An item too large for one segment is dropped on its own, with a message added to the caller's
 * list, and the others are still written.
 */
#include "cli/imagefile/jpeg/JpegMetadataMarkers.h"

#include <cmath>
#include <cstring>

#include "cli/imagefile/PhotoshopIptc.h"

namespace vyr_imagefile {
namespace {

// A marker segment holds 65533 bytes after its length field.
constexpr std::size_t kSegmentBytes = 65533;

const char kExifName[] = "Exif\0";                          // 6 bytes with the closing NUL
const char kXmpName[] = "http://ns.adobe.com/xap/1.0/";     // 29 with it
const char kPhotoshopName[] = "Photoshop 3.0";              // 14 with it

// `name` (with its NUL) then `data`, as one segment; false when it does not fit.
bool WriteSegment(jpeg_compress_struct& cinfo, int marker, const char* name, std::size_t nameBytes,
                  const unsigned char* data, std::size_t size) {
    // Tested before the marker goes out, so a refused segment leaves nothing in the stream. After
    // the 6-byte Exif name, 65527 bytes of data still fit.
    if (nameBytes + size > kSegmentBytes) return false;
    // The length given here must equal what the two loops write, as readers use it to find the
    // next marker.
    jpeg_write_m_header(&cinfo, marker, unsigned(nameBytes + size));
    for (std::size_t i = 0; i < nameBytes; ++i) jpeg_write_m_byte(&cinfo, static_cast<unsigned char>(name[i]));
    for (std::size_t i = 0; i < size; ++i) jpeg_write_m_byte(&cinfo, data[i]);
    return true;
}

std::string TooLarge(const char* what, std::size_t size, std::size_t room) {
    return std::string(what) + " (" + std::to_string(size) + " bytes) is over the " + std::to_string(room) +
           " a JPEG segment holds: left out";
}

}  // namespace

void SetJfifDensity(jpeg_compress_struct& cinfo, const MetadataToWrite& metadata) {
    const Resolution& r = metadata.resolution;
    if (!r.Valid()) return;
    const long x = std::lround(r.x), y = std::lround(r.y);
    // The range is tested after rounding: 0.6 becomes 1 and is kept, 0.4 becomes 0 and is refused.
    if (x < 1 || y < 1 || x > 65535 || y > 65535) return;
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = UINT8(r.unit == 2 ? 1 : 2);  // JFIF: 1 per inch, 2 per centimetre
    cinfo.X_density = UINT16(x);
    cinfo.Y_density = UINT16(y);
}

void WriteMetadataMarkers(jpeg_compress_struct& cinfo, const MetadataToWrite& metadata,
                          std::vector<std::string>& leftOut) {
    if (!metadata.exif.empty() &&
        !WriteSegment(cinfo, JPEG_APP0 + 1, kExifName, sizeof kExifName, metadata.exif.data(), metadata.exif.size()))
        leftOut.push_back(TooLarge("the Exif", metadata.exif.size(), kSegmentBytes - sizeof kExifName));
    // A larger packet would need XMP's extended form across several segments.
    if (!metadata.xmp.empty() &&
        !WriteSegment(cinfo, JPEG_APP0 + 1, kXmpName, sizeof kXmpName,
                      reinterpret_cast<const unsigned char*>(metadata.xmp.data()), metadata.xmp.size()))
        leftOut.push_back(TooLarge("the XMP packet", metadata.xmp.size(), kSegmentBytes - sizeof kXmpName));
    if (!metadata.iptc.empty()) {
        const std::vector<unsigned char> block = IptcResourceBlock(metadata.iptc);
        // The size tested and reported is that of the block built above, not of metadata.iptc.
        if (!WriteSegment(cinfo, JPEG_APP0 + 13, kPhotoshopName, sizeof kPhotoshopName, block.data(), block.size()))
            leftOut.push_back(TooLarge("the IPTC", block.size(), kSegmentBytes - sizeof kPhotoshopName));
    }
}

}  // namespace vyr_imagefile
