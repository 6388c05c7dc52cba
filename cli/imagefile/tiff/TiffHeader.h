// The fields of a TIFF's first directory that say how its pixels are laid
// out, and the colour information it declares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <vector>

#include <tiffio.h>

#include "cli/imagefile/ImageFile.h"
#include "cli/imagefile/tiff/TiffSampleUnpacking.h"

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
    bool lab = false;              // CIELab (8) or ICCLab (9) samples, handed out in ICC's v4 encoding
    bool oldJpeg = false;          // old-style JPEG (compression 6), read through libtiff's RGBA interface
    bool tiled = false;
    uint32_t tileWidth = 0, tileLength = 0;
    TiffSamples unpacked;          // how the file's samples become the rows handed out
};

// Reads the layout fields (with libtiff's defaults where a field is absent).
TiffLayout ReadTiffLayout(TIFF* tif);
// Sets up the directory's decoding as the reader takes it: JPEG-compressed
// YCbCr decoded into RGB. Again after every change of directory.
void PrepareTiffDecoding(TIFF* tif, const TiffLayout& layout);
// True for what the reader handles: 8- or 16-bit unsigned RGB(A),
// CMYK(+alpha) or gray(+alpha) (JPEG-compressed YCbCr as RGB), in strips or
// tiles, contiguous or separate planes; palette, 1-, 2-, 4- and 12-bit and
// min-is-white images in contiguous strips, widened (`layout.unpacked`);
// old-style JPEG YCbCr or RGB in strips, as 8-bit RGB; 8- or 16-bit
// CIELab and ICCLab (and alpha);
// else false and a message that names the kind of image.
bool CheckTiffLayout(TIFF* tif, TiffLayout& layout, std::string& error);
// The ICC profile tag (34675) into `info`.
void ReadTiffProfile(TIFF* tif, const TiffLayout& layout, vyr_imagefile::ImageFileInfo& info);
// The Exif directory's ColorSpace tag (40961) into `info`, then back to the
// image directory it was read from (by its offset, so that the next
// directory of the chain is still one step away); false when that directory
// cannot be read again.
bool ReadTiffExifColorSpace(TIFF* tif, vyr_imagefile::ImageFileInfo& info, std::string& error);

// The most pages a TIFF may hold for the tool: a file that declares more is
// refused at once, before any page is read.
constexpr int kMaxTiffPages = 10000;

// The directories of the file's main chain, counted from its header by
// reading each directory's entry count and link only (classic and BigTIFF,
// either byte order): the count stops at a link back to a directory already
// counted (a loop), at a link that cannot be read, and at `limit` + 1, so
// that a file of any number of directories is counted in bounded time.
// With `overviews`, the directories (from 0) whose NewSubfileType says they
// are reduced-resolution images (pyramid levels, previews) go into it.
int CountTiffPages(TIFF* tif, int limit, std::vector<int>* overviews = nullptr);

}  // namespace vyr_imagefile
