// libpng's error and warning callbacks for the tool's codecs. libpng reports
// errors by longjmp, so a function that calls setjmp holds no object with a
// destructor.
#pragma once

#include <png.h>

namespace vyr_imagefile {

struct PngErrors {
    char message[200] = "corrupt PNG file";
};

// Keeps the text in the PngErrors given as the error pointer and jumps back.
void OnPngError(png_structp png, png_const_charp text);
// Warnings change nothing: libpng goes on with what it could read.
void OnPngWarning(png_structp png, png_const_charp text);

}  // namespace vyr_imagefile
