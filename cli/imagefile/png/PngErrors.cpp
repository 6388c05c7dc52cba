#include "cli/imagefile/png/PngErrors.h"

#include <cstdio>

namespace vyr_imagefile {

void OnPngError(png_structp png, png_const_charp text) {
    PngErrors* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "PNG: %s", text);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace vyr_imagefile
