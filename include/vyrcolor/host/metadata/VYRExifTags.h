// The directories and tags of image metadata that colour management reads and
// writes, and the paths that name them.
#pragma once

#include <cstdint>

#include "host/metadata/VYRPropertyID.h"

// Top-level directories.
constexpr uint32_t kVYRDirectoryMain = 0;          // the main image directory (TIFF IFD0)
constexpr uint32_t kVYRDirectoryImageLibrary = 9;  // the image library's own properties

// Tags of the main directory.
constexpr uint32_t kVYRTagICCProfile = 34675;  // 0x8773 InterColorProfile: ICC profile bytes
constexpr uint32_t kVYRTagExifIFD = 34665;     // 0x8769 the Exif sub-directory
// Tags of the Exif sub-directory.
constexpr uint32_t kVYRTagColorSpace = 40961;  // 0xA001 ColorSpace, one SHORT
// Tags of the image library's directory.
// The colour space the file declares outside Exif's ColorSpace, one 32-bit
// value: 0 sRGB (a PNG sRGB chunk, the DCF interoperability index "R98"),
// 1 Adobe RGB (1998) (the DCF option index "R03", which such files pair with
// ColorSpace 0xFFFF). A reader sets it only when the file says so.
constexpr uint32_t kVYRTagDeclaredColorSpace = 9;

// Values of the Exif ColorSpace tag. 2 is not in the Exif standard, but some
// cameras write it for Adobe RGB (1998), and it is read as that.
constexpr uint16_t kVYRExifColorSpace_sRGB = 1;
constexpr uint16_t kVYRExifColorSpace_AdobeRGB = 2;
constexpr uint16_t kVYRExifColorSpace_Uncalibrated = 0xFFFF;
// Values of kVYRTagDeclaredColorSpace.
constexpr uint32_t kVYRDeclaredColorSpace_sRGB = 0;
constexpr uint32_t kVYRDeclaredColorSpace_AdobeRGB = 1;

// Paths.
inline VYRPropertyID VYRICCProfilePropertyID() {
    return VYRPropertyID(VYRPropertyID(1, kVYRDirectoryMain), kVYRTagICCProfile);
}
inline VYRPropertyID VYRExifColorSpacePropertyID() {
    return VYRPropertyID(VYRPropertyID(VYRPropertyID(1, kVYRDirectoryMain), kVYRTagExifIFD),
                         kVYRTagColorSpace);
}
inline VYRPropertyID VYRDeclaredColorSpacePropertyID() {
    return VYRPropertyID(VYRPropertyID(1, kVYRDirectoryImageLibrary), kVYRTagDeclaredColorSpace);
}
