#include "cli/imagefile/tiff/TiffLibrary.h"

#include <mutex>

namespace vyr_imagefile {

void SilenceLibtiff() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

}  // namespace vyr_imagefile
