// The fields of a TIFF's first directory that say how its pixels are laid
// out, and the colour information it declares.
#pragma once

#include <cstdint>
#include <string>

#include <tiffio.h>

#include "cli/imagefile/ImageFile.h"

namespace vyr_imagefile {

struct TiffLayout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t photometric = 0;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t compression = COMPRESSION_NONE;
    uint32_t rowsPerStrip = 0;
    bool gray = false;
    bool cmyk = false;             // separated CMYK inks (InkSet CMYK), and an alpha with 5 samples
    bool associatedAlpha = false;  // EXTRASAMPLES says the extra sample is premultiplied alpha
    bool ycbcrJpeg = false;        // JPEG-compressed YCbCr, which libtiff's JPEG codec gives as RGB
    bool tiled = false;
    uint32_t tileWidth = 0, tileLength = 0;
};

// Reads the layout fields (with libtiff's defaults where a field is absent).
TiffLayout ReadTiffLayout(TIFF* tif);
// Sets up the directory's decoding as the reader takes it: JPEG-compressed
// YCbCr decoded into RGB. Again after every change of directory.
void PrepareTiffDecoding(TIFF* tif, const TiffLayout& layout);
// True for what the reader handles: 8- or 16-bit unsigned RGB(A),
// CMYK(+alpha) or gray(+alpha) (JPEG-compressed YCbCr as RGB), in strips or tiles,
// contiguous or separate planes; else false and why.
bool CheckTiffLayout(TIFF* tif, const TiffLayout& layout, std::string& error);
// The ICC profile tag (34675) into `info`.
void ReadTiffProfile(TIFF* tif, const TiffLayout& layout, vyr_imagefile::ImageFileInfo& info);
// The Exif directory's ColorSpace tag (40961) into `info`, then back to the
// image directory `page`; false when that directory cannot be read again.
bool ReadTiffExifColorSpace(TIFF* tif, int page, vyr_imagefile::ImageFileInfo& info, std::string& error);

}  // namespace vyr_imagefile
