// What the TIFF reader and writer share: libtiff's handlers silenced, a
// handle's own errors kept for the reader to refuse the file with, and a
// handle closed when it goes out of scope.
#pragma once

#include <string>

#include <tiffio.h>

namespace vyr_imagefile {

// libtiff's handlers are process-wide: silenced once; failures show in the
// calls' results.
void SilenceLibtiff();

// The first error libtiff reported on one handle (a structural fault of the
// file: strips that do not add up, a directory it could not read), as
// libtiff words it; empty while there is none.
struct TiffErrors {
    std::string first;
};

// TIFFFdOpen with libtiff's error handler of this handle only: its errors
// go into `errors` (which outlives the handle), its warnings nowhere.
TIFF* OpenTiffWithErrors(int fd, const char* name, const char* mode, TiffErrors& errors);

struct TiffCloser {
    TIFF* tif = nullptr;
    TiffCloser() = default;
    TiffCloser(const TiffCloser&) = delete;
    TiffCloser& operator=(const TiffCloser&) = delete;
    ~TiffCloser() {
        if (tif) TIFFClose(tif);
    }
};

}  // namespace vyr_imagefile
