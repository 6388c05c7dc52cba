// The metadata a writer puts into the file it creates, in the same pass as
// the pixels: each codec writes it in its format's own places (JPEG markers,
// PNG chunks, TIFF tags and directories) before or beside the pixel data, so
// that a written file is never opened again to add it.
//
// The record is in the forms every image format that carries Exif, XMP and
// IPTC shares: Exif as a TIFF structure (what JPEG's APP1, PNG's eXIf, WebP's
// EXIF chunk and the Exif items of HEIF, AVIF and JPEG XL hold), XMP as a
// packet, IPTC as IIM datasets, the resolution as numbers. What is kept,
// changed and dropped was decided before the record was made: a writer writes
// what it holds, as far as its format can, and says what it had to leave out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/imagefile/ImageFileTypes.h"

namespace vyr_imagefile {

// One Exif tag, for the formats whose own directories are TIFF's.
struct ExifEntry {
    enum Directory : uint8_t { Main, Exif, Gps, Interop };
    Directory directory = Main;
    uint16_t tag = 0;
    uint16_t type = 0;   // TIFF's field type: 1 BYTE, 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL, 6 SBYTE,
                         // 7 UNDEFINED, 8 SSHORT, 9 SLONG, 10 SRATIONAL, 11 FLOAT, 12 DOUBLE
    uint32_t count = 0;  // values of `type` (bytes for ASCII, with its closing NUL)
    std::vector<unsigned char> value;  // the values in the host's byte order
};

struct MetadataToWrite {
    // Exif as a TIFF structure: byte-order mark, the main directory (IFD0)
    // with its Exif, GPS and Interoperability directories and the maker
    // notes, in the host's byte order (a TIFF writer, writing its file in
    // that order, places it whole); empty when the file gets no Exif.
    std::vector<unsigned char> exif;
    // The same tags one by one (no directory pointers, no maker notes), for
    // a TIFF file, whose own directory takes the main ones.
    std::vector<ExifEntry> exifEntries;
    // The Exif holds maker notes, which `exifEntries` leave out: their
    // offsets may count from the start of `exif`, so only `exif` whole, or
    // a writer that places it as it is, carries them.
    bool hasMakerNote = false;
    std::string xmp;                  // XMP packet; empty when none
    std::vector<unsigned char> iptc;  // IPTC IIM datasets; empty when none
    // Also among the Exif tags when there is Exif; a format's own field
    // (JFIF density, PNG pHYs, TIFF's resolution tags) takes it as well.
    Resolution resolution;
    // The Exif Orientation (1..8; 0 none), for the formats that show an
    // image by an orientation of their own: HEIF's irot and imir boxes,
    // JPEG XL's codestream orientation (AVIF's boxes libavif sets from the
    // Exif itself).
    int orientation = 0;

    bool Empty() const { return exif.empty() && xmp.empty() && iptc.empty() && !resolution.Valid(); }
};

}  // namespace vyr_imagefile
