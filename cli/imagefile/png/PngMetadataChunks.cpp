#include "cli/imagefile/png/PngMetadataChunks.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/imagefile/PhotoshopIptc.h"

namespace vyr_imagefile {
namespace {

// The text of a "Raw profile type" chunk: a line feed, the profile's name,
// its length in bytes (eight columns), then its bytes in lower-case hex, 72
// digits a line.
std::string RawProfileText(const char* name, const std::vector<unsigned char>& bytes) {
    static const char digits[] = "0123456789abcdef";
    char length[16];
    std::snprintf(length, sizeof length, "%8zu", bytes.size());
    std::string text = std::string("\n") + name + "\n" + length;
    text.reserve(text.size() + bytes.size() * 2 + bytes.size() / 36 + 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 36 == 0) text += '\n';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    text += '\n';
    return text;
}

}  // namespace

void SetMetadataChunks(png_structp png, png_infop info, const MetadataToWrite& metadata) {
    if (!metadata.exif.empty())
        png_set_eXIf_1(png, info, png_uint_32(metadata.exif.size()), const_cast<png_bytep>(metadata.exif.data()));
    // libpng copies the texts; these only need to live through the call.
    std::string xmp = metadata.xmp;
    std::string iptc;
    char xmpKey[] = "XML:com.adobe.xmp", iptcKey[] = "Raw profile type iptc";
    png_text texts[2] = {};
    int count = 0;
    if (!xmp.empty()) {
        // Uncompressed, as XMP asks, so that a reader can find the packet by scanning.
        png_text& t = texts[count++];
        t.compression = PNG_ITXT_COMPRESSION_NONE;
        t.key = xmpKey;
        t.text = &xmp[0];
        t.itxt_length = xmp.size();
    }
    if (!metadata.iptc.empty()) {
        iptc = RawProfileText("iptc", IptcResourceBlock(metadata.iptc));
        png_text& t = texts[count++];
        t.compression = PNG_TEXT_COMPRESSION_zTXt;
        t.key = iptcKey;
        t.text = &iptc[0];
        t.text_length = iptc.size();
    }
    if (count) png_set_text(png, info, texts, count);
    const Resolution& r = metadata.resolution;
    if (r.Valid()) {
        const double perMetre = r.unit == 2 ? 1 / 0.0254 : 100;
        const double x = std::round(r.x * perMetre), y = std::round(r.y * perMetre);
        if (x >= 1 && y >= 1 && x <= 2147483647.0 && y <= 2147483647.0)
            png_set_pHYs(png, info, png_uint_32(x), png_uint_32(y), PNG_RESOLUTION_METER);
    }
}

}  // namespace vyr_imagefile
