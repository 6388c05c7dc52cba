/*
 * Moves pixels between memory and uncompressed TIFF files through libtiff, and damages a strip of
 * an existing file in place. In memory the samples of a pixel stay side by side even when the file
 * is written as separate planes; ReadTiff refuses such planar files. Spoiling uses libtiff only to
 * locate the strip, then writes with plain stdio.
 */
#include "support/TiffSamples.h"

#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace vyr_test {

bool WriteTiff(const std::string& path, const TiffPixels& p) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(p.samples));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(p.bits));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(p.photometric));
    if (p.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tif, TIFFTAG_INKSET, uint16_t(INKSET_CMYK));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(p.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
    // The whole image is one strip, number 0; with separate planes each sample gets its own strip,
    // so strip 2 of an RGB file is blue.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(p.height));
    const std::size_t row = std::size_t(p.width) * p.samples * (p.bits / 8);
    bool ok = true;
    std::vector<uint8_t> line(row);
    if (p.separate) {
        const int bytes = p.bits / 8;
        for (int s = 0; s < p.samples && ok; ++s)
            for (int y = 0; y < p.height && ok; ++y) {
                // Gathers one sample of each pixel into the front of line. With 3 samples of 16
                // bits, sample 1 of pixel 2 comes from byte (2 * 3 + 1) * 2 = 14 of the row and
                // goes to byte 4.
                for (int x = 0; x < p.width; ++x)
                    std::memcpy(&line[std::size_t(x) * bytes], &p.bytes[row * y + (std::size_t(x) * p.samples + s) * bytes],
                                std::size_t(bytes));
                ok = TIFFWriteScanline(tif, line.data(), uint32_t(y), uint16_t(s)) == 1;
            }
        TIFFClose(tif);
        return ok;
    }
    for (int y = 0; y < p.height && ok; ++y) {
        std::memcpy(line.data(), p.bytes.data() + row * y, row);
        ok = TIFFWriteScanline(tif, line.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

bool ReadTiff(const std::string& path, TiffPixels* p) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return false;
    uint32_t w = 0, h = 0;
    uint16_t samples = 1, bits = 8, photometric = 0, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if ((bits != 8 && bits != 16) || planar != PLANARCONFIG_CONTIG) {
        TIFFClose(tif);
        return false;
    }
    p->width = int(w);
    p->height = int(h);
    p->samples = samples;
    p->bits = bits;
    p->photometric = photometric;
    const std::size_t row = std::size_t(w) * samples * (bits / 8);
    p->bytes.assign(row * h, 0);
    // TIFFReadScanline writes as many bytes as libtiff's own scanline size, so a file where that
    // differs from row is refused before it could overrun the buffer.
    bool ok = TIFFScanlineSize(tif) == tmsize_t(row);
    for (uint32_t y = 0; y < h && ok; ++y) ok = TIFFReadScanline(tif, p->bytes.data() + row * y, y, 0) == 1;
    TIFFClose(tif);
    return ok;
}

bool SpoilTiffStrip(const std::string& path, uint32_t strip, std::size_t keep, unsigned char value) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return false;
    const uint64_t offset = TIFFGetStrileOffset(tif, strip), bytes = TIFFGetStrileByteCount(tif, strip);
    TIFFClose(tif);
    // Something must remain between the two kept ends: with keep 10, a 100-byte strip has 80 bytes
    // overwritten from its byte 10 on, while a 20-byte strip returns false.
    if (bytes <= 2 * keep) return false;
    FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f) return false;
    const std::vector<unsigned char> spoiled(std::size_t(bytes) - 2 * keep, value);
    const bool ok = std::fseek(f, long(offset + keep), SEEK_SET) == 0 &&
                    std::fwrite(spoiled.data(), 1, spoiled.size(), f) == spoiled.size();
    // fclose comes first so that the file is closed even after a failed write, and so that an
    // error in flushing counts too.
    return std::fclose(f) == 0 && ok;
}

}  // namespace vyr_test
