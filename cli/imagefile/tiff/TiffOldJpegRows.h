// Rows of an old-style JPEG TIFF (compression 6), which libtiff decodes
// into RGB only through its RGBA image interface (as its tiff2rgba does):
// the codec alone gives the JPEG's raw subsampled YCbCr, which
// TIFFReadRGBAStrip upsamples and turns into RGB with the file's
// ReferenceBlackWhite. A strip is decoded whole, then handed out as 8-bit
// RGB rows from the top.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

namespace vyr_imagefile {

class TiffOldJpegRows {
public:
    // For the current directory, `width` x `height` pixels in strips of
    // `rowsPerStrip` rows; false with a message when libtiff cannot make
    // RGB of it, or a strip is larger than the reader decodes at once.
    bool Prepare(TIFF* tif, uint32_t width, uint32_t height, uint32_t rowsPerStrip, std::string& error);
    // Rows `first` to `first + count - 1` as R, G, B bytes; false for
    // corrupt or truncated data.
    bool Read(TIFF* tif, uint32_t first, int count, unsigned char* rows);

private:
    uint32_t m_width = 0, m_height = 0, m_rowsPerStrip = 0;
    std::vector<uint32_t> m_strip;  // one strip as libtiff gives it: ABGR words, its last row first
    int64_t m_loaded = -1;
};

}  // namespace vyr_imagefile
