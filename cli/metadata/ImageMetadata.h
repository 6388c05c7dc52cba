// The metadata of an image file (Exif, XMP, IPTC), read through Exiv2 for
// the command-line tool before its pixels are converted: from a JPEG, TIFF
// or PNG file by Exiv2 itself (a BigTIFF's, which Exiv2 does not read,
// through libtiff); from a HEIF, AVIF, JPEG XL or WebP file out of the Exif
// and XMP blocks its codec read in the same pass as the header, parsed from
// memory (the file is not opened again). What
// a converted file gets of it is made in MetadataForOutput.h and written by
// the file's codec. Exiv2 stays behind this header: the record is plain
// bytes and values.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cli/imagefile/ImageFileTypes.h"

class VYRExif;
namespace vyr_imagefile {
class InputFile;
}

namespace vyr_cli {

struct ImageMetadata {
    std::string format;  // "JPEG", "TIFF", "PNG", "HEIF", "AVIF", "JPEG XL" or "WebP"

    // What is carried over, as the formats' own encodings. The Exif block is a
    // TIFF structure without the image's own layout tags (size, samples,
    // strips, compression), its colorimetry tags, the ICC profile, the
    // thumbnail (IFD1) and preview sub-images; empty when the file holds none.
    std::vector<unsigned char> exif;
    std::string xmp;                  // XMP packet; empty when none
    std::vector<unsigned char> iptc;  // IPTC IIM datasets; empty when none
    // The embedded ICC profile as Exiv2 found it (to compare with the codec's).
    std::vector<unsigned char> iccProfile;
    // Why Exiv2 refused the embedded profile ("Not a valid ICC Profile"), the
    // rest then read without it; empty when it did not.
    std::string profileProblem;

    // Values read from the above.
    int exifColorSpace = -1;   // Exif ColorSpace: 1 sRGB, 0xFFFF uncalibrated, ...; -1 none
    std::string interopIndex;  // InteroperabilityIndex ("R98", "R03"); empty when none
    int orientation = 0;       // Exif Orientation 1..8; 0 none
    double xResolution = 0, yResolution = 0;  // 0: not recorded
    int resolutionUnit = 0;    // 2 inch, 3 centimetre (TIFF's values); 0 none
    bool hadThumbnail = false; // an Exif thumbnail or preview was left out
    bool gainMapXmp = false;   // the XMP holds hdrgm:Version (an Ultra HDR gain map follows the image)
    std::size_t exifTags = 0, xmpProperties = 0, iptcDatasets = 0;
    // For a person: the camera, dates, exposure, position and rights found,
    // in a fixed order, as (name, value).
    std::vector<std::pair<std::string, std::string>> summary;
    // The Exif values left out as not valid for their tag, one line each
    // ("Exif.Image.XResolution is Ascii "300300" where Exif has Rational:
    // left out"): they are neither described nor carried over. Also a block
    // left out whole (an Exif item that is not a TIFF structure), and an
    // Orientation set to the format's own: 1 where that was applied to the
    // pixels as read (HEIF, AVIF), JPEG XL's codestream orientation.
    std::vector<std::string> warnings;
};

// Reads the metadata of the image file at `path` (for a HEIF, AVIF, JPEG XL
// or WebP file through its codec's reader). False, with a one-line message
// in `error`, when the file cannot be opened or Exiv2 cannot parse it (a
// file without metadata reads as an empty record; a codec's block that
// Exiv2 cannot parse is left out with a line in `warnings`).
bool ReadImageMetadata(const std::string& path, ImageMetadata& metadata, std::string& error);
// The same from a file already opened under the tool's rule for inputs,
// whose header a band reader has read into `info`: the blocks a codec read
// (ImageFileInfo::codecMetadata) are parsed from there, other files through
// Exiv2 on the same open file.
bool ReadImageMetadata(const vyr_imagefile::InputFile& file, const vyr_imagefile::ImageFileInfo& info,
                       ImageMetadata& metadata, std::string& error);

// Records in `exif` what the library's profile-from-metadata path reads: the
// Exif ColorSpace, the InteroperabilityIndex, the embedded profile (only when
// `exif` holds none yet: a codec's own bytes stay) and, for ColorSpace 0xFFFF
// with "R03" (the camera file system's Adobe RGB (1998) option file), the
// declared colour space 1. Also the Orientation (directory 0, tag 274).
void FillExifFromMetadata(const ImageMetadata& metadata, VYRExif& exif);

}  // namespace vyr_cli
