/*
 * Works out which colour space an image's metadata indicates. Three readers each look up one
 * property, check that it holds enough bytes and copy or compare them. GetColorSpaceFromExif asks
 * them in a fixed order of precedence, after first looking for an ICC profile, and the first
 * conclusive answer wins.
 */
#include "host/metadata/VYRColorSpaceFromExif.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/metadata/VYRExif.h"
#include "host/metadata/VYRExifTags.h"

// On failure *value is left untouched.
bool VYRExif_GetExifColorSpace(const VYRExif* exif, uint16_t* value) {
    const VYRPropertyItem* item = nullptr;
    if (!value || !VYRExif_GetPropertyItemReference(exif, VYRExifColorSpacePropertyID(), &item))
        return false;
    // A longer value is accepted and only its first two bytes are used. They are copied as stored,
    // without byte swapping, and memcpy needs no alignment.
    if (item->GetValueSize() < sizeof(uint16_t) || !item->GetValue()) return false;
    std::memcpy(value, item->GetValue(), sizeof(uint16_t));
    return true;
}

bool VYRExif_GetDeclaredColorSpace(const VYRExif* exif, uint32_t* value) {
    const VYRPropertyItem* item = nullptr;
    if (!value || !VYRExif_GetPropertyItemReference(exif, VYRDeclaredColorSpacePropertyID(), &item))
        return false;
    if (item->GetValueSize() < sizeof(uint32_t) || !item->GetValue()) return false;
    std::memcpy(value, item->GetValue(), sizeof(uint32_t));
    return true;
}

// Compares only the first strlen(index) bytes, so a stored "ABC" matches "AB" and the stored value
// needs no terminating null.
bool VYRExif_HasInteropIndex(const VYRExif* exif, const char* index) {
    const VYRPropertyItem* item = nullptr;
    if (!index || !VYRExif_GetPropertyItemReference(exif, VYRInteropIndexPropertyID(), &item)) return false;
    const std::size_t length = std::strlen(index);
    return item->GetValue() && item->GetValueSize() >= length &&
           std::memcmp(item->GetValue(), index, length) == 0;
}

int GetColorSpaceFromExif(const VYRExif* exif) {
    if (!exif) return ExifColorSpace_Other;
    const VYRPropertyItem* item = nullptr;
    // A non-empty profile outranks every tag; its contents are not examined here.
    if (VYRExif_GetPropertyItemReference(exif, VYRICCProfilePropertyID(), &item) &&
        item->GetValueSize() > 0 && item->GetValue())
        return ExifColorSpace_ICCProfile;
    uint16_t colorSpace = 0;
    if (VYRExif_GetExifColorSpace(exif, &colorSpace)) {
        if (colorSpace == kVYRExifColorSpace_sRGB) return ExifColorSpace_sRGB;
        if (colorSpace == kVYRExifColorSpace_AdobeRGB) return ExifColorSpace_AdobeRGB;
        // Uncalibrated alone decides nothing: without the matching interop index, control falls
        // through to the declared colour space, as it does for unknown values.
        if (colorSpace == kVYRExifColorSpace_Uncalibrated &&
            VYRExif_HasInteropIndex(exif, kVYRInteropIndex_AdobeRGB))
            return ExifColorSpace_AdobeRGB;
    }
    uint32_t declared = 0;
    if (VYRExif_GetDeclaredColorSpace(exif, &declared)) {
        if (declared == kVYRDeclaredColorSpace_sRGB) return ExifColorSpace_sRGB;
        if (declared == kVYRDeclaredColorSpace_AdobeRGB) return ExifColorSpace_AdobeRGB;
    }
    return ExifColorSpace_Other;
}
