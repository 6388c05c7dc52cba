#include "cli/imagefile/tiff/TiffHeader.h"

namespace vyr_imagefile {

TiffLayout ReadTiffLayout(TIFF* tif) {
    TiffLayout l;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &l.rowsPerStrip);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    l.gray = l.photometric == PHOTOMETRIC_MINISBLACK && (l.samples == 1 || l.samples == 2);
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds) && extraCount >= 1 && extraKinds)
        l.associatedAlpha = extraKinds[0] == EXTRASAMPLE_ASSOCALPHA;
    if (l.rowsPerStrip == 0 || l.rowsPerStrip > l.height) l.rowsPerStrip = l.height;
    return l;
}

bool CheckTiffLayout(TIFF* tif, const TiffLayout& l, std::string& error) {
    const bool rgb = l.photometric == PHOTOMETRIC_RGB && (l.samples == 3 || l.samples == 4);
    if (!(rgb || l.gray) || (l.bits != 8 && l.bits != 16) || l.sampleFormat != SAMPLEFORMAT_UINT ||
        (l.planar != PLANARCONFIG_CONTIG && l.planar != PLANARCONFIG_SEPARATE)) {
        error = "TIFF: only 8- or 16-bit unsigned RGB or gray images are read";
        return false;
    }
    if (TIFFIsTiled(tif)) {
        error = "TIFF: tiled images are not read";
        return false;
    }
    return true;
}

void ReadTiffProfile(TIFF* tif, const TiffLayout& layout, VYRImageFileInfo& info) {
    uint32_t size = 0;
    void* profile = nullptr;
    (void)layout;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &profile) && profile && size)
        info.iccProfile.assign(static_cast<unsigned char*>(profile), static_cast<unsigned char*>(profile) + size);
}

bool ReadTiffExifColorSpace(TIFF* tif, VYRImageFileInfo& info, std::string& error) {
    toff_t exifOffset = 0;
    if (!TIFFGetField(tif, TIFFTAG_EXIFIFD, &exifOffset) || !exifOffset) return true;
    // The Exif directory replaces the current one; the pixels are read after
    // going back to the first directory.
    uint16_t colorSpace = 0;
    if (TIFFReadEXIFDirectory(tif, exifOffset) && TIFFGetField(tif, EXIFTAG_COLORSPACE, &colorSpace))
        info.exifColorSpace = colorSpace;
    if (!TIFFSetDirectory(tif, 0)) {
        error = "TIFF: cannot return to the image directory";
        return false;
    }
    return true;
}

}  // namespace vyr_imagefile
