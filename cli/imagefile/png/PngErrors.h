// libpng's error and warning callbacks for the tool's codecs. libpng reports
// errors by longjmp, so a function that calls setjmp holds no object with a
// destructor.
#pragma once

#include <png.h>

namespace vyr_imagefile {

struct PngErrors {
    char message[200] = "corrupt PNG file";
    // libpng's warning about the iCCP chunk, which it then leaves out ("iCCP:
    // exceeds application limits"); empty when none.
    char profileWarning[200] = "";
};

// Keeps the text in the PngErrors given as the error pointer and jumps back.
void OnPngError(png_structp png, png_const_charp text);
// Warnings change nothing: libpng goes on with what it could read. One about
// the iCCP chunk is kept for the profile's reader to report.
void OnPngWarning(png_structp png, png_const_charp text);

}  // namespace vyr_imagefile
