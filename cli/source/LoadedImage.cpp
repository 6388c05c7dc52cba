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
    FillExif(loaded.info, loaded.exif);
    loaded.image.SetExif(&loaded.exif);
    return true;
}

bool OpenDeclaredProfile(const std::string& path, const LoadedImage& loaded, const std::string& fallback,
                         bool assumeSRGB, VYRColorManagementProfile& profile, std::string& error) {
    if (profile.CreateFromVYRImage(&loaded.image)) return true;
    if (!loaded.info.iccProfile.empty())
        std::fprintf(stderr, "vyrcolor-cli: %s: the embedded profile does not open; trying the next source\n",
                     path.c_str());
    if (!fallback.empty()) return OpenNamedProfile(fallback, profile, error);
    if (assumeSRGB) return profile.Create_sRGB() || (error = "built-in sRGB did not open", false);
    error = path + ": the image declares no profile (none embedded, no Exif colour space); name one with --from";
    return false;
}

}  // namespace vyr_cli
