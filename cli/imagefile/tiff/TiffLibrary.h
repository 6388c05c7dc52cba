// What the TIFF reader and writer share: libtiff's handlers silenced, and a
// handle closed when it goes out of scope.
#pragma once

#include <tiffio.h>

namespace vyr_imagefile {

// libtiff's handlers are process-wide: silenced once; failures show in the
// calls' results.
void SilenceLibtiff();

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
