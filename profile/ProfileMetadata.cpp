// Profiles and image metadata: the profile an image's metadata declares, the
// fallback chain used when an image is opened, writing a profile back into
// metadata, and classifying metadata without opening anything. Metadata is
// read through the image library and written through the image-I/O library
// (bound at first use, profile/ImageIOBinding.h). Nothing here traces: every
// outcome is the result.
#include <cstdint>
#include <cstring>

#include "host/image/VYRImage.h"
#include "host/metadata/VYRColorSpaceFromExif.h"
#include "host/metadata/VYRExif.h"
#include "host/metadata/VYRExifTags.h"
#include "profile/ImageIOBinding.h"
#include "profile/VYRColorManagementProfile.h"

using namespace vyr_internal;

namespace {

// The property at `id` when it holds at least `bytes` bytes; a shorter value
// is treated as absent so that it is never read past its end.
const VYRPropertyItem* ValueOfAtLeast(const VYRExif* exif, VYRPropertyID id, uint32_t bytes) {
    const VYRPropertyItem* item = nullptr;
    if (!VYRExif_GetPropertyItemReference(exif, id, &item)) return nullptr;
    if (item->GetValueSize() < bytes || !item->GetValue()) return nullptr;
    return item;
}

}  // namespace

bool VYRColorManagementProfile::CreateFromVYRExif(const VYRExif* exif) {
    Done();
    if (!exif) return IsOk();

    // The embedded profile, straight from the record's storage; the profile
    // keeps its own copy once the engine accepted the bytes.
    VYRICCProfile embedded = vyr_internal::imageio::GetICCProfileNoCopy(exif);
    if (CreateFromVYRICCProfile(&embedded)) return IsOk();

    // Exif ColorSpace: 1 sRGB, 2 Adobe RGB (1998); either ends the search,
    // whatever the built-in profile's creation gave.
    if (const VYRPropertyItem* item =
            ValueOfAtLeast(exif, VYRExifColorSpacePropertyID(), sizeof(uint16_t))) {
        uint16_t colorSpace = 0;
        std::memcpy(&colorSpace, item->GetValue(), sizeof colorSpace);
        if (colorSpace == kVYRExifColorSpace_sRGB) {
            Create_sRGB();
            return IsOk();
        }
        if (colorSpace == kVYRExifColorSpace_AdobeRGB) {
            Create_AdobeRGB();
            return IsOk();
        }
    }

    // The image library's declared colour space: 0 sRGB, 1 Adobe RGB (1998).
    if (const VYRPropertyItem* item =
            ValueOfAtLeast(exif, VYRDeclaredColorSpacePropertyID(), sizeof(uint32_t))) {
        uint32_t declared = 0;
        std::memcpy(&declared, item->GetValue(), sizeof declared);
        if (declared == kVYRDeclaredColorSpace_sRGB) Create_sRGB();
        else if (declared == kVYRDeclaredColorSpace_AdobeRGB) Create_AdobeRGB();
    }
    return IsOk();
}

bool VYRColorManagementProfile::CreateFromEmbedded(const VYRExif* exif) {
    Done();
    const VYRPropertyItem* item = nullptr;
    if (exif && VYRExif_GetPropertyItemReference(exif, VYRICCProfilePropertyID(), &item)) {
        VYRICCProfile record = {item->GetValueSize(),
                                static_cast<unsigned char*>(const_cast<void*>(item->GetValue()))};
        CreateFromVYRICCProfile(&record);  // refuses null data and size 0
    }
    return IsOk();
}

bool VYRColorManagementProfile::CreateFromVYRImage(const VYRImage* image) {
    if (!image) return false;
    const VYRExif* exif = image->GetExif();
    if (!exif) return false;
    return CreateFromVYRExif(exif);
}

bool VYRColorManagementProfile::Create(const VYRImage* image, const char* path) {
    if (image) {
        const VYRExif* exif = image->GetExif();
        if (exif && CreateFromVYRExif(exif)) return IsOk();
    }
    if (CreateFromFile(path)) return IsOk();
    return Create_sRGB();
}

bool VYRColorManagementProfile::SetToVYRExif(VYRExif* exif) const {
    if (!exif) return false;
    if (!IsOk()) return false;
    if (Is_sRGB()) return vyr_internal::imageio::SetICCProfile_sRGB(exif);
    if (Is_AdobeRGB()) return vyr_internal::imageio::SetICCProfile_adobeRGB(exif);
    switch (GetID()) {
        case ProfileID_File:
        // The library's own profiles are written as the bytes they hold.
        case ProfileID_DisplayP3:
        case ProfileID_Rec2020:
        case ProfileID_Rec709:
        case ProfileID_ProPhoto:
        case ProfileID_LinearSRGB:
        case ProfileID_CodePoints: return vyr_internal::imageio::SetICCProfile(exif, iccProfile.data, iccProfile.size);
        default: break;
    }
    // Raw profile bytes or an adopted engine handle: nothing is written.
    return false;
}

bool VYRColorManagementProfile::SetToVYRImage(VYRImage* image) const {
    if (!image) return false;
    return SetToVYRExif(image->GetExif());
}

VYRColorManagementProfileID GetICCProfileIDFromExif(VYRExif* exif) {
    if (!exif) return ProfileID_None;
    switch (GetColorSpaceFromExif(exif)) {
        case ExifColorSpace_sRGB: return ProfileID_sRGB;
        case ExifColorSpace_AdobeRGB: return ProfileID_AdobeRGB;
        case ExifColorSpace_ICCProfile: return ProfileID_ICC;
        default: return ProfileID_None;
    }
}
