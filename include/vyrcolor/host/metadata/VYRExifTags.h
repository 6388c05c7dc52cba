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
constexpr uint32_t kVYRTagInteropIFD = 40965;  // 0xA005 the Interoperability sub-directory
// Tags of the Interoperability sub-directory.
constexpr uint32_t kVYRTagInteropIndex = 1;  // InteroperabilityIndex, ASCII: "R98", "R03", "THM"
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
// Values of InteroperabilityIndex under the camera file system rule (DCF):
// "R98" a basic file in sRGB (ColorSpace 1), "R03" an option file in Adobe
// RGB (1998) (ColorSpace 0xFFFF).
constexpr char kVYRInteropIndex_sRGB[] = "R98";
constexpr char kVYRInteropIndex_AdobeRGB[] = "R03";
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
inline VYRPropertyID VYRInteropIndexPropertyID() {
    return VYRPropertyID(
        VYRPropertyID(VYRPropertyID(VYRPropertyID(1, kVYRDirectoryMain), kVYRTagExifIFD), kVYRTagInteropIFD),
        kVYRTagInteropIndex);
}
inline VYRPropertyID VYRDeclaredColorSpacePropertyID() {
    return VYRPropertyID(VYRPropertyID(1, kVYRDirectoryImageLibrary), kVYRTagDeclaredColorSpace);
}
