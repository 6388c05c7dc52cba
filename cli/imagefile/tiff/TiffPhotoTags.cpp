/*
 * Collects a TIFF's descriptive tags (orientation, resolution, text, XMP and IPTC) from the
 * directory libtiff opens first, and recognises a BigTIFF header by its first four bytes. A tag
 * that is absent or unusable leaves its default, so only a file that cannot be opened makes the
 * read fail.
 */
#include "cli/imagefile/tiff/TiffPhotoTags.h"

#include <cstdio>

#include "cli/imagefile/tiff/TiffLibrary.h"

namespace vyr_imagefile {

bool IsBigTiffMagic(const unsigned char magic[4]) {
    return ((magic[0] == 'I' && magic[1] == 'I' && magic[2] == 43 && magic[3] == 0) ||
           (magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 && magic[3] == 43));
}

bool ReadTiffPhotoTags(const std::string& path, TiffPhotoTags& tags) {
    // Cleared before opening, so a failed call leaves no values from an earlier file.
    tags = TiffPhotoTags();
    SilenceLibtiff();
    TiffCloser file;
    file.tif = TIFFOpen(path.c_str(), "r");
    if (!file.tif) return false;
    TIFF* tif = file.tif;
    uint16_t orientation = 0;
    if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation) && orientation >= 1 && orientation <= 8)
        tags.orientation = orientation;
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    // Both axes are needed; one alone is ignored. The unit falls back to libtiff's default when
    // the tag is absent.
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y)) {
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        tags.resolution.x = x;
        tags.resolution.y = y;
        tags.resolution.unit = unit;
        if (!tags.resolution.Valid()) tags.resolution = Resolution();
    }
    for (uint16_t tag : {TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE, TIFFTAG_MODEL, TIFFTAG_SOFTWARE, TIFFTAG_DATETIME,
                         TIFFTAG_ARTIST, TIFFTAG_COPYRIGHT}) {
        const char* text = nullptr;
        if (TIFFGetField(tif, tag, &text) && text && *text) tags.text.emplace_back(tag, text);
    }
    uint32_t count = 0;
    const unsigned char* bytes = nullptr;
    if (TIFFGetField(tif, TIFFTAG_XMLPACKET, &count, &bytes) && bytes && count)
        tags.xmp.assign(reinterpret_cast<const char*>(bytes), count);
    const void* iptc = nullptr;
    const TIFFField* field = TIFFFindField(tif, TIFFTAG_RICHTIFFIPTC, TIFF_ANY);
    if (field && TIFFGetField(tif, TIFFTAG_RICHTIFFIPTC, &count, &iptc) && iptc && count) {
        const unsigned char* begin = static_cast<const unsigned char*>(iptc);
        // The count is in units of the field's type, so 25 items of TIFF_LONG are 100 bytes. The
        // bytes belong to libtiff and are copied out.
        tags.iptc.assign(begin, begin + std::size_t(count) * (TIFFFieldDataType(field) == TIFF_LONG ? 4 : 1));
    }
    return true;
}

}  // namespace vyr_imagefile
