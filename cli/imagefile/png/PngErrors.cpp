/*
 * Both callbacks reach the caller's PngErrors through libpng's error pointer, so the text is still
 * there after the jump.
 */
#include "cli/imagefile/png/PngErrors.h"

#include <cstdio>
#include <cstring>

namespace vyr_imagefile {

void OnPngError(png_structp png, png_const_charp text) {
    PngErrors* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "PNG: %s", text);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp png, png_const_charp text) {
    PngErrors* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    // The first iCCP warning is kept; later ones find profileWarning filled and are dropped.
    if (errors && text && std::strncmp(text, "iCCP", 4) == 0 && !errors->profileWarning[0])
        std::snprintf(errors->profileWarning, sizeof errors->profileWarning, "PNG: %s", text);
}

}  // namespace vyr_imagefile
