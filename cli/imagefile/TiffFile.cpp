// TIFF through libtiff: RGB or gray, 8 or 16 bits, contiguous or separate
// planes, any compression libtiff decodes; the ICC profile tag (34675) and the
// Exif directory's ColorSpace tag (40961).
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "cli/imagefile/ImageFileCodecs.h"

namespace vyr_imagefile {
namespace {

// libtiff's handlers are process-wide: silence them once; failures show in
// the calls' results.
void SilenceLibtiff() {
    // Run before TIFFOpen by both ReadTiff and WriteTiff, as the open itself can report errors.
    // call_once lets threads that arrive together wait until the handlers are set.
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

struct TiffCloser {
    TIFF* tif = nullptr;
    ~TiffCloser() {
        if (tif) TIFFClose(tif);
    }
};

}  // namespace

// Checks the layout first, then copies the profile and reads the Exif colour space, and only then
// makes the image and reads the rows into it.
bool ReadTiff(const std::string& path, VYRImage& image, VYRImageFileInfo& info, std::string& error) {
    SilenceLibtiff();
    TiffCloser file;
    file.tif = TIFFOpen(path.c_str(), "r");
    if (!file.tif) {
        error = "TIFF: cannot open or parse " + path;
        return false;
    }
    TIFF* tif = file.tif;
    info.kind = ImageFile_TIFF;
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, planar = PLANARCONFIG_CONTIG, photometric = 0, format = SAMPLEFORMAT_UINT;
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    // The defaulted calls fill in TIFF's own value for an absent tag: with no BitsPerSample, bits
    // is 1 and the image is refused below.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    // Without a photometric tag the sample count decides: 3 or more is read as RGB, fewer as gray.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;

    const bool rgb = photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4);
    const bool gray = photometric == PHOTOMETRIC_MINISBLACK && (samples == 1 || samples == 2);
    if (!(rgb || gray) || (bits != 8 && bits != 16) || format != SAMPLEFORMAT_UINT ||
        (planar != PLANARCONFIG_CONTIG && planar != PLANARCONFIG_SEPARATE)) {
        error = "TIFF: only 8- or 16-bit unsigned RGB or gray images are read";
        return false;
    }
    if (TIFFIsTiled(tif)) {
        error = "TIFF: tiled images are not read";
        return false;
    }
    info.bitsPerSample = bits;
    info.hasAlpha = samples == 4 || samples == 2;
    info.wasGray = gray;

    uint32_t profileSize = 0;
    void* profile = nullptr;
    // Copied before the Exif directory is read, since changing directory frees libtiff's block.
    if (!gray && TIFFGetField(tif, TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile && profileSize)
        info.iccProfile.assign(static_cast<unsigned char*>(profile), static_cast<unsigned char*>(profile) + profileSize);
    toff_t exifOffset = 0;
    if (TIFFGetField(tif, TIFFTAG_EXIFIFD, &exifOffset) && exifOffset) {
        // The Exif directory replaces the current one; the pixels are read after
        // going back to the first directory.
        uint16_t colorSpace = 0;
        if (TIFFReadEXIFDirectory(tif, exifOffset) && TIFFGetField(tif, EXIFTAG_COLORSPACE, &colorSpace))
            info.exifColorSpace = colorSpace;
        // Needed even when the Exif directory could not be read: the scanline size and the rows
        // come from whichever directory is current.
        if (!TIFFSetDirectory(tif, 0)) {
            error = "TIFF: cannot return to the image directory";
            return false;
        }
    }

    if (!MakePlanarImage(image, width, height, info.hasAlpha ? 4 : 3, bits, error)) return false;
    const tmsize_t scanline = TIFFScanlineSize(tif);
    const int bytes = bits / 8;
    if (planar == PLANARCONFIG_CONTIG) {
        // ScatterRow reads width * samples * bytes from the row, for 100 pixels of 16-bit RGB 600
        // bytes; a shorter scanline would make it read past the buffer.
        if (scanline < tmsize_t(width) * samples * bytes) {
            error = "TIFF: inconsistent scanline size";
            return false;
        }
        std::vector<unsigned char> row(static_cast<std::size_t>(scanline));
        for (uint32_t y = 0; y < height; ++y) {
            // libtiff gives 16-bit samples in the host's byte order, whichever order the file has,
            // so no swap is needed here.
            if (TIFFReadScanline(tif, row.data(), y, 0) < 0) {
                error = "TIFF: corrupt or truncated image data";
                return false;
            }
            ScatterRow(image, int(y), row.data(), samples);
        }
        return true;
    }
    // Separate planes: one sample plane after the other.
    if (scanline < tmsize_t(width) * bytes) {
        error = "TIFF: inconsistent scanline size";
        return false;
    }
    std::vector<unsigned char> row(static_cast<std::size_t>(scanline));
    // Here a scanline holds one sample of each pixel. Plane by plane, top to bottom, is the order
    // that suits compressed data, as libtiff decodes a strip from its start.
    for (uint16_t s = 0; s < samples; ++s) {
        for (uint32_t y = 0; y < height; ++y) {
            if (TIFFReadScanline(tif, row.data(), y, s) < 0) {
                error = "TIFF: corrupt or truncated image data";
                return false;
            }
            const std::size_t offset = std::size_t(y) * std::size_t(image.GetRowByteSize());
            // Gray (s = 0) is copied to planes 0, 1 and 2 and its alpha (s = 1) to plane 3; an RGB
            // sample goes to the plane of its own number.
            const int targets = gray && s == 0 ? 3 : 1;
            for (int t = 0; t < targets; ++t) {
                const int plane = gray ? (s == 0 ? t : 3) : s;
                unsigned char* out = static_cast<unsigned char*>(image.GetChannelBufferAddress(plane)) + offset;
                std::memcpy(out, row.data(), std::size_t(width) * bytes);
            }
        }
    }
    return true;
}

bool WriteTiff(const std::string& path, const VYRImage& image, const std::vector<unsigned char>& icc,
               std::string& error) {
    SilenceLibtiff();
    TiffCloser file;
    file.tif = TIFFOpen(path.c_str(), "w");
    if (!file.tif) {
        error = "TIFF: cannot create " + path;
        return false;
    }
    TIFF* tif = file.tif;
    const int planes = image.GetNbChannels();
    const int bits = image.GetChannelBitCount();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.GetWidth()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.GetHeight()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(planes));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Compression comes before the predictor, since the predictor tag is known to libtiff only
    // once a codec that uses it is set.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // The default strip size is worked out from the scanline size, so width, depth and sample
    // count must already be set.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    if (planes == 4) {
        // Unassociated alpha: the colours are declared as not multiplied by it.
        uint16_t kind = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &kind);
    }
    if (!icc.empty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.data());
    std::vector<unsigned char> row(std::size_t(image.GetWidth()) * planes * (bits / 8));
    for (int y = 0; y < image.GetHeight(); ++y) {
        GatherRow(image, y, row.data());
        if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0) {
            error = "TIFF: cannot write " + path;
            return false;
        }
    }
    // Writes the last strip and the directory while a failure can still be reported; the TIFFClose
    // in the destructor returns nothing.
    if (!TIFFFlush(tif)) {
        error = "TIFF: cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace vyr_imagefile
