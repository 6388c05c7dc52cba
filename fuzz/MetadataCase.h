// What the metadata fuzz target does with one input, shared with the test
// that replays the inputs it once failed on (tests/profile/fuzz_fixtures_test.cpp).
//
// The input is a metadata record as the image layer fills it: either made
// field by field from the input (an embedded profile, Exif ColorSpace and
// the declared colour space, each present or not, of any size and type), or
// read from the input as an image file (PNG, TIFF, JPEG) and filled from
// what the file declares, as the tool does. Each engine then makes profiles
// from the record through CreateFromVYRExif, CreateFromEmbedded,
// CreateFromVYRImage and Create(image, path), writes them back with
// SetToVYRExif and reads them again, and classifies the record with
// GetICCProfileIDFromExif. Broken promises (Create without a profile, a
// written-back profile that reads as another) stop the run.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/ImageFileCase.h"
#include "host/image/VYRImage.h"
#include "host/metadata/VYRExif.h"
#include "host/metadata/VYRExifTags.h"
#include "profile/VYRColorManagementProfile.h"

namespace vyr_fuzz {

// Input layout: byte 0 says what is present; bytes 1..12 hold the two
// colour-space values and their sizes and types; the rest is the embedded
// profile (or, in file mode, the whole input after byte 0 is the file).
enum : uint8_t {
    kEmbedded = 1 << 0,
    kEmptyEmbedded = 1 << 1,
    kColorSpace = 1 << 2,
    kDeclared = 1 << 3,
    kFileMode = 1 << 7,
};
constexpr size_t kHeaderBytes = 13;

inline void Check(bool promise) {
    if (!promise) std::abort();
}

inline void FillFromFields(const uint8_t* data, size_t size, VYRExif& exif) {
    uint8_t head[kHeaderBytes] = {};
    std::memcpy(head, data, size < kHeaderBytes ? size : kHeaderBytes);
    const uint8_t* rest = size > kHeaderBytes ? data + kHeaderBytes : nullptr;
    const uint32_t restBytes = size > kHeaderBytes ? uint32_t(size - kHeaderBytes) : 0;
    if (head[0] & kEmbedded) exif.SetBytes(VYRICCProfilePropertyID(), rest, restBytes);
    else if (head[0] & kEmptyEmbedded) exif.SetBytes(VYRICCProfilePropertyID(), nullptr, 0);
    // Values of 0..4 bytes (the reader wants 2), of any of the types.
    if (head[0] & kColorSpace)
        exif.SetProperty(VYRExifColorSpacePropertyID(), uint16_t(head[1] % 11), 1, head + 2, head[6] % 5);
    // Values of 0..5 bytes (the reader wants 4).
    if (head[0] & kDeclared)
        exif.SetProperty(VYRDeclaredColorSpacePropertyID(), uint16_t(head[7] % 11), 1, head + 8, head[12] % 6);
}

inline void FillFromFile(const uint8_t* data, size_t size, VYRImage& image, VYRExif& exif) {
    vyr_imagefile::ImageFileInfo info;
    if (!ReadImageFileCase(data, size, image, info)) return;
    if (!info.iccProfile.empty())
        exif.SetBytes(VYRICCProfilePropertyID(), info.iccProfile.data(), uint32_t(info.iccProfile.size()));
    if (info.exifColorSpace >= 0) exif.SetShort(VYRExifColorSpacePropertyID(), uint16_t(info.exifColorSpace));
}

// A profile written into fresh metadata reads back as the same profile.
inline void WriteBack(const VYRColorManagementProfile& profile, VYRColorManagementAPI_ID api) {
    VYRExif written;
    if (!profile.SetToVYRExif(&written)) return;
    VYRColorManagementProfile back(api);
    Check(back.CreateFromVYRExif(&written));
    Check(back.IsSameAs(profile));
    Check(back.Is_sRGB() == profile.Is_sRGB());
    Check(back.Is_AdobeRGB() == profile.Is_AdobeRGB());
}

inline void RunMetadataCase(const uint8_t* data, size_t size) {
    if (size == 0) return;
    VYRExif exif;
    VYRImage image(1, 1, VYRPixelType(3, PixelSize_8U, PixelFormat_RGB));
    if (data[0] & kFileMode) FillFromFile(data + 1, size - 1, image, exif);
    else FillFromFields(data, size, exif);
    image.SetExif(&exif);

    const VYRColorManagementProfileID declared = GetICCProfileIDFromExif(&exif);
    for (VYRColorManagementAPI_ID api : {API_LCMS, API_ICM}) {
        VYRColorManagementProfile fromExif(api), embedded(api), fromImage(api), chosen(api);
        const bool opened = fromExif.CreateFromVYRExif(&exif);
        Check(opened == fromExif.IsOk());
        if (opened) {
            (void)fromExif.GetDescription();
            (void)fromExif.IsRGBColorSpaceProfile();
            WriteBack(fromExif, api);
        }
        // Metadata that declares nothing opens nothing.
        if (declared == ProfileID_None) Check(!opened);
        if (embedded.CreateFromEmbedded(&exif)) {
            Check(embedded.GetID() == ProfileID_ICC);
            WriteBack(embedded, api);
        }
        Check(fromImage.CreateFromVYRImage(&image) == opened);
        // The fallback chain always ends on a profile.
        Check(chosen.Create(&image, nullptr));
        Check(chosen.Create(&image, "/nonexistent/profile.icc"));
        WriteBack(chosen, api);
    }
    image.SetExif(nullptr);
}

}  // namespace vyr_fuzz
