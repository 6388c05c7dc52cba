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
    uint16_t inkSet = INKSET_CMYK;
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
    l.cmyk = l.photometric == PHOTOMETRIC_SEPARATED && inkSet == INKSET_CMYK && (l.samples == 4 || l.samples == 5);
    l.ycbcrJpeg = l.photometric == PHOTOMETRIC_YCBCR && l.compression == COMPRESSION_JPEG && l.samples == 3;
    l.tiled = TIFFIsTiled(tif) != 0;
    if (l.tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &l.tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &l.tileLength);
    }
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds) && extraCount >= 1 && extraKinds)
        l.associatedAlpha = extraKinds[0] == EXTRASAMPLE_ASSOCALPHA;
    if (l.rowsPerStrip == 0 || l.rowsPerStrip > l.height) l.rowsPerStrip = l.height;
    return l;
}

void PrepareTiffDecoding(TIFF* tif, const TiffLayout& layout) {
    if (layout.ycbcrJpeg) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
}

bool CheckTiffLayout(TIFF* tif, const TiffLayout& l, std::string& error) {
    const bool rgb = (l.photometric == PHOTOMETRIC_RGB && (l.samples == 3 || l.samples == 4)) || l.ycbcrJpeg;
    if (!TIFFIsCODECConfigured(l.compression)) {
        error = "TIFF: compression " + std::to_string(l.compression) + " is not decoded by this libtiff";
        return false;
    }
    if (l.photometric == PHOTOMETRIC_YCBCR && !l.ycbcrJpeg) {
        error = "TIFF: YCbCr images are read only when JPEG-compressed";
        return false;
    }
    if (!(rgb || l.gray || l.cmyk)) {
        error = "TIFF: photometric interpretation " + std::to_string(l.photometric) + " with " +
                std::to_string(l.samples) + " samples; only RGB, RGBA, CMYK, CMYK + alpha, gray and gray + alpha images are read";
        return false;
    }
    if ((l.bits != 8 && l.bits != 16) || l.sampleFormat != SAMPLEFORMAT_UINT) {
        error = "TIFF: " + std::to_string(l.bits) + "-bit " + (l.sampleFormat == SAMPLEFORMAT_UINT ? "unsigned" : "signed or floating-point") +
                " samples; only 8- or 16-bit unsigned samples are read";
        return false;
    }
    if (l.planar != PLANARCONFIG_CONTIG && l.planar != PLANARCONFIG_SEPARATE) {
        error = "TIFF: unknown planar configuration";
        return false;
    }
    if (l.tiled && (l.tileWidth == 0 || l.tileLength == 0 || l.tileWidth % 16 || l.tileLength % 16)) {
        error = "TIFF: tiles of " + std::to_string(l.tileWidth) + "x" + std::to_string(l.tileLength) +
                " pixels (a tile's sides are multiples of 16)";
        return false;
    }
    (void)tif;
    return true;
}

void ReadTiffProfile(TIFF* tif, const TiffLayout& layout, vyr_imagefile::ImageFileInfo& info) {
    uint32_t size = 0;
    void* profile = nullptr;
    (void)layout;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &profile) && profile && size)
        info.iccProfile.assign(static_cast<unsigned char*>(profile), static_cast<unsigned char*>(profile) + size);
}

bool ReadTiffExifColorSpace(TIFF* tif, int page, vyr_imagefile::ImageFileInfo& info, std::string& error) {
    toff_t exifOffset = 0;
    if (!TIFFGetField(tif, TIFFTAG_EXIFIFD, &exifOffset) || !exifOffset) return true;
    // The Exif directory replaces the current one; the pixels are read after
    // going back to the first directory.
    uint16_t colorSpace = 0;
    if (TIFFReadEXIFDirectory(tif, exifOffset) && TIFFGetField(tif, EXIFTAG_COLORSPACE, &colorSpace))
        info.exifColorSpace = colorSpace;
    if (!TIFFSetDirectory(tif, tdir_t(page))) {
        error = "TIFF: cannot return to the image directory";
        return false;
    }
    return true;
}

}  // namespace vyr_imagefile
