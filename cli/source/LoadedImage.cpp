#include "cli/source/LoadedImage.h"

#include "cli/imagefile/ImageFile.h"

namespace vyr_cli {

bool LoadImage(const std::string& path, LoadedImage& loaded, std::string& error, long long maxPixels) {
    std::unique_ptr<vyr_imagefile::BandReader> reader = OpenSource(path, maxPixels, 0, true, loaded.source, error);
    if (!reader) return false;
    if (!vyr_imagefile::ReadImageRows(*reader, loaded.source.info, loaded.image, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace vyr_cli
