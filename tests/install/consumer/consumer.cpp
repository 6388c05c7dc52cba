// A tiny host of the installed library: opens the built-in profiles on the
// Little CMS engine, writes one into image metadata through the image-I/O
// library (which the colour library finds beside itself) and reads it back,
// gets one transform twice from the cache singleton, and prints
// "consumer: ok" when they answer as expected.
#include <cstdio>

#include "cache/ICCTransformCache.h"
#include "host/image/VYRImage.h"
#include "host/metadata/VYRExif.h"
#include "profile/VYRColorManagementProfile.h"

int main() {
    VYRColorManagementProfile srgb(API_LCMS), adobe(API_LCMS);
    if (!srgb.Create_sRGB() || !adobe.Create_AdobeRGB()) return 1;
    if (!srgb.Is_sRGB() || !adobe.Is_AdobeRGB() || srgb.IsSameAs(adobe)) return 2;
    VYRExif exif;
    VYRColorManagementProfile fromMetadata(API_LCMS);
    if (!adobe.SetToVYRExif(&exif)) return 3;
    if (!fromMetadata.CreateFromVYRExif(&exif) || !fromMetadata.Is_AdobeRGB()) return 4;
    ICCTransformCache::CreateSingleton();
    ICCTransformCache* cache = ICCTransformCache::GetTransformCache();
    VYRImage in(1, 1, VYRPixelType(1, PixelSize_8U, PixelFormat_XRGB));
    VYRImage out(1, 1, VYRPixelType(1, PixelSize_8U, PixelFormat_XRGB));
    VYRColorManagementTransform* t = cache ? cache->GetTransform(&srgb, &in, &adobe, &out) : nullptr;
    if (!t || cache->GetTransform(&srgb, &in, &fromMetadata, &out) != t ||
        !ICCTransformCache::IsTransformCached(t))
        return 5;
    ICCTransformCache::DestroySingleton();
    std::printf("consumer: ok (%s / %s)\n", srgb.GetDescription().c_str(), adobe.GetDescription().c_str());
    return 0;
}
