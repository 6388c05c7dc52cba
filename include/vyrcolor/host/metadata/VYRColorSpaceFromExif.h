// The colour space that image metadata declares, read without opening anything.
#pragma once

#include <cstdint>

#include "host/HostExport.h"

class VYRExif;

enum VYRExifColorSpace : int {
    ExifColorSpace_sRGB = 0,
    ExifColorSpace_AdobeRGB = 1,
    ExifColorSpace_ICCProfile = 2,
    ExifColorSpace_Other = 3,
};

// Decides in the order in which a profile is made from metadata, with the
// camera file system rule (DCF) for the Exif colour space:
//  1. an ICC profile at directory 0, tag 34675 with at least one byte:
//     ExifColorSpace_ICCProfile (the bytes are not examined);
//  2. else the Exif ColorSpace (directory 0, tag 34665, tag 40961), when it
//     holds at least 2 bytes: 1 is sRGB (whatever the interoperability index
//     says; DCF pairs it with "R98"), 2 Adobe RGB (1998); 0xFFFF
//     "uncalibrated" is Adobe RGB (1998) when the Interoperability
//     directory's InteroperabilityIndex (directory 0, tag 34665, tag 40965,
//     tag 1) begins with "R03", the DCF option file; 0xFFFF with another or
//     no index, and any other value, go on to 3;
//  3. else the image library's declared colour space (directory 9, tag 9),
//     when it holds at least 4 bytes: 0 is sRGB, 1 Adobe RGB (1998);
//  4. else ExifColorSpace_Other, also for a null record.
// A value shorter than its type is treated as absent, never read past its
// end; an index is read only within its value's bytes.
// The library's own profile-from-metadata step reads ColorSpace 1 and 2
// alone; a file reader that finds 0xFFFF with "R03" also sets directory 9,
// tag 9 to 1, so that both decide Adobe RGB (1998).
VYR_HOST_API int GetColorSpaceFromExif(const VYRExif* exif);

// The two colour-space properties as read above: true and `*value` set when the
// property exists and is long enough.
VYR_HOST_API bool VYRExif_GetExifColorSpace(const VYRExif* exif, uint16_t* value);
VYR_HOST_API bool VYRExif_GetDeclaredColorSpace(const VYRExif* exif, uint32_t* value);
// True when the record's InteroperabilityIndex begins with the three
// characters of `index` ("R98", "R03").
VYR_HOST_API bool VYRExif_HasInteropIndex(const VYRExif* exif, const char* index);
