/*
 * Reads an image file with its metadata and chooses the profile its colours are to be read with.
 * LoadImage fills the LoadedImage that OpenDeclaredProfile then searches, from what the file
 * declares down to the caller's fallback.
 */
#include <cstdio>

#include "cli/source/LoadedImage.h"
#include "cli/source/SourceProfiles.h"
#include "cli/imagefile/ImageFile.h"

namespace vyr_cli {

bool LoadImage(const std::string& path, LoadedImage& loaded, std::string& error) {
    if (!vyr_imagefile::ReadImageFile(path, loaded.image, loaded.info, error)) {
        error = path + ": " + error;
        return false;
    }
    // The Exif record is filled from the file's info before the image is given its address.
    FillExif(loaded.info, loaded.exif);
    loaded.image.SetExif(&loaded.exif);
    return true;
}

bool OpenDeclaredProfile(const std::string& path, const LoadedImage& loaded, const std::string& fallback,
                         bool assumeSRGB, VYRColorManagementProfile& profile, std::string& error) {
    // Code points stand after an embedded profile, before an Exif colour space.
    const vyr_imagefile::ImageFileInfo& info = loaded.info;
    // An image that was gray skips its code points and goes on to what CreateFromVYRImage finds.
    if (info.hasCodePoints && !info.wasGray) {
        if (!info.iccProfile.empty() && profile.CreateFromEmbedded(loaded.image.GetExif())) return true;
        if (profile.CreateFromCodePoints({info.codePoints[0], info.codePoints[1], info.codePoints[2], info.codePoints[3]}))
            return true;
    }
    if (profile.CreateFromVYRImage(&loaded.image)) return true;
    if (!loaded.info.iccProfile.empty())
        std::fprintf(stderr, "vyrcolor-cli: %s: the embedded profile does not open; trying the next source\n",
                     path.c_str());
    // A named fallback is final: if it fails to open, sRGB is not tried even with `assumeSRGB`.
    if (!fallback.empty()) return OpenNamedProfile(fallback, profile, error);
    if (assumeSRGB) return profile.Create_sRGB() || (error = "built-in sRGB did not open", false);
    error = path + ": the image declares no profile (none embedded, no Exif colour space); name one with --from";
    return false;
}

}  // namespace vyr_cli
