/*
 * Reads and sets the colour space of an Exif record, which is either embedded ICC profile bytes or
 * a declared space without bytes. Each kind of setter removes the property that the other kind
 * writes, so the two do not stand side by side. Changes are made on a copy that is swapped in
 * after the last one succeeds, so a false result leaves the caller's record as it was.
 */
#include "host/imageio/VYRImageIO.h"

#include "host/metadata/VYRExif.h"
#include "host/metadata/VYRExifTags.h"

namespace {

// Sets both colour-space properties and drops the profile bytes; on a failure
// the record is as it was.
bool Declare(VYRExif* exif, uint16_t exifColorSpace, uint32_t declared) {
    if (!exif) return false;
    VYRExif updated;
    if (!updated.CopyFrom(*exif)) return false;
    updated.RemoveProperty(VYRICCProfilePropertyID());
    if (!updated.SetShort(VYRExifColorSpacePropertyID(), exifColorSpace) ||
        !updated.SetLong(VYRDeclaredColorSpacePropertyID(), declared))
        return false;
    exif->Swap(updated);
    return true;
}

}  // namespace

extern "C" {

VYRICCProfile VYRExif_GetICCProfileNoCopy(const VYRExif* exif) {
    VYRICCProfile record = {0, nullptr};
    const VYRPropertyItem* item = nullptr;
    if (VYRExif_GetPropertyItemReference(exif, VYRICCProfilePropertyID(), &item) &&
        item->GetValueSize() > 0 && item->GetValue()) {
        // The pointer is the property item's own value with const cast away: the caller must not
        // free it, nor use it once that property is replaced or removed.
        record.size = item->GetValueSize();
        record.data = static_cast<unsigned char*>(const_cast<void*>(item->GetValue()));
    }
    return record;
}

bool VYRExif_SetICCProfile_sRGB(VYRExif* exif) {
    return Declare(exif, kVYRExifColorSpace_sRGB, kVYRDeclaredColorSpace_sRGB);
}

bool VYRExif_SetICCProfile_adobeRGB(VYRExif* exif) {
    return Declare(exif, kVYRExifColorSpace_Uncalibrated, kVYRDeclaredColorSpace_AdobeRGB);
}

bool VYRExif_SetICCProfile(VYRExif* exif, const void* data, uint32_t size) {
    if (!exif || !data || size == 0) return false;
    VYRExif updated;
    if (!updated.CopyFrom(*exif)) return false;
    updated.RemoveProperty(VYRDeclaredColorSpacePropertyID());
    if (!updated.SetBytes(VYRICCProfilePropertyID(), data, size) ||
        !updated.SetShort(VYRExifColorSpacePropertyID(), kVYRExifColorSpace_Uncalibrated))
        return false;
    exif->Swap(updated);
    return true;
}

}  // extern "C"
