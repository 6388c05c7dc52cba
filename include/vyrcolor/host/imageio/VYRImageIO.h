// The host's image-I/O library: reading and writing the ICC profile that image
// metadata declares. It is its own shared library (libvyrimageio), never
// linked by the colour-management library, which binds these four functions
// by name the first time it needs one of them (profile/ImageIOBinding.h).
//
// The functions have C linkage so that they can be looked up by these names.
//
// How metadata declares a profile here:
//  - profile bytes are kept at directory 0, tag 34675 (InterColorProfile), the
//    place TIFF gives them and where a PNG (iCCP) or JPEG (APP2) reader puts
//    them too; the Exif ColorSpace then says 0xFFFF (uncalibrated);
//  - sRGB is declared with Exif ColorSpace 1 and the image library's declared
//    colour space 0 (directory 9, tag 9), with no profile bytes;
//  - Adobe RGB (1998) as DCF option files do it: Exif ColorSpace 0xFFFF and
//    the declared colour space 1, with no profile bytes.
#pragma once

#include <cstdint>

#include "host/HostExport.h"
#include "host/icc/VYRICCProfile.h"

class VYRExif;

extern "C" {

// The profile bytes the record holds, not copied: data points into the
// record's own storage and stays valid while the record lives and its profile
// is not changed; the caller never releases it and never writes through it.
// {0, null} for a null record or one that holds no profile bytes.
VYR_HOST_API VYRICCProfile VYRExif_GetICCProfileNoCopy(const VYRExif* exif);

// The record declares sRGB, and holds no profile bytes any more. False for a
// null record or exhausted memory.
VYR_HOST_API bool VYRExif_SetICCProfile_sRGB(VYRExif* exif);
// The record declares Adobe RGB (1998), and holds no profile bytes any more.
VYR_HOST_API bool VYRExif_SetICCProfile_adobeRGB(VYRExif* exif);
// The record holds a copy of `size` profile bytes at `data`. False, record
// unchanged, for a null record, null data, size 0 or exhausted memory.
VYR_HOST_API bool VYRExif_SetICCProfile(VYRExif* exif, const void* data, uint32_t size);

}  // extern "C"

// The library's file name as the loader knows it (its soname).
#define VYR_IMAGEIO_SONAME "libvyrimageio.so.0"
