// TIFF strips through libtiff: RGB, RGBA, gray or gray + alpha, or CMYK
// (+ alpha, InkSet CMYK), 8 or 16 bits, contiguous, in
// the compression asked for (the horizontal predictor with LZW and Deflate),
// the profile tag. Each band is one strip. Uncompressed and Deflate strips
// are made outside libtiff (Deflate on the worker threads) and written raw;
// the other codecs run in libtiff as each strip is written. The metadata
// goes with the first page: its Exif and GPS directories before the pixels,
// its tags in the image directory.
#include <algorithm>

#include "cli/imagefile/ImageFileCodecs.h"
#include "cli/imagefile/tiff/TiffLibrary.h"
#include "cli/imagefile/tiff/TiffMetadataTags.h"
#include "cli/imagefile/tiff/TiffStripEncoder.h"

namespace vyr_imagefile {
namespace {

// Strips of about this many bytes: large enough for readers and
// compressors, small enough to stream in bounded memory.
constexpr std::size_t kStripBytes = 256 * 1024;
// libtiff's level for Deflate.
constexpr int kDeflateLevel = 6;
// Above this the file is written as BigTIFF.
constexpr unsigned long long kClassicTiffBytes = 3ULL << 30;

class TiffBandWriter : public vyr_imagefile::BandWriter {
public:
    bool Create(const std::string& path, const vyr_imagefile::OutputGeometry& geometry, const std::vector<unsigned char>& icc,
                const MetadataToWrite& metadata, const vyr_imagefile::WriteOptions& options, std::string& error) {
        m_path = path;
        m_geometry = geometry;
        m_compression = options.tiffCompression;
        if (!TIFFIsCODECConfigured(uint16_t(m_compression))) {
            error = "TIFF: this libtiff cannot write compression " + std::to_string(m_compression);
            return false;
        }
        SilenceLibtiff();
        const bool big = geometry.RowBytes() * std::size_t(geometry.height) > kClassicTiffBytes;
        m_file.tif = TIFFOpen(path.c_str(), options.appendPage ? "a" : big ? "w8" : "w");
        if (!m_file.tif) {
            error = "TIFF: cannot create " + path;
            return false;
        }
        m_rowsPerStrip = int(std::max<std::size_t>(1, kStripBytes / geometry.RowBytes()));
        m_rowsPerStrip = std::min(m_rowsPerStrip, geometry.height);
        TiffMetadataDirectories directories;
        if (!WriteMetadataDirectories(m_file.tif, metadata, directories, m_leftOut)) {
            error = "TIFF: cannot write the metadata into " + path;
            return false;
        }
        SetFields(icc);
        SetMetadataTags(m_file.tif, metadata, directories, m_leftOut);
        return true;
    }

    int BandRows() const override { return m_rowsPerStrip; }

    bool EncodeBand(vyr_imagefile::Band& band, std::string& error) const override {
        if (m_compression != COMPRESSION_ADOBE_DEFLATE) return true;
        ApplyHorizontalPredictor(band.pixels.data(), m_geometry.RowBytes(), band.rows, m_geometry.channels,
                                 m_geometry.bits);
        if (!DeflateStrip(band.pixels.data(), m_geometry.RowBytes() * std::size_t(band.rows), kDeflateLevel,
                          band.encoded)) {
            error = "TIFF: compression failed";
            return false;
        }
        return true;
    }

    bool WriteBand(vyr_imagefile::Band& band, std::string& error) override {
        const uint32_t strip = uint32_t(band.firstRow / m_rowsPerStrip);
        const tmsize_t bytes = tmsize_t(m_geometry.RowBytes() * std::size_t(band.rows));
        tmsize_t written = 0;
        if (m_compression == COMPRESSION_NONE)
            written = TIFFWriteRawStrip(m_file.tif, strip, band.pixels.data(), bytes);
        else if (m_compression == COMPRESSION_ADOBE_DEFLATE)
            written = TIFFWriteRawStrip(m_file.tif, strip, band.encoded.data(), tmsize_t(band.encoded.size()));
        else
            written = TIFFWriteEncodedStrip(m_file.tif, strip, band.pixels.data(), bytes);
        if (written < 0) {
            error = "TIFF: cannot write " + m_path;
            return false;
        }
        return true;
    }

    bool NextPage(const vyr_imagefile::OutputGeometry& geometry, const std::vector<unsigned char>& icc,
                  std::string& error) override {
        if (!TIFFWriteDirectory(m_file.tif)) {
            error = "TIFF: cannot write " + m_path;
            return false;
        }
        m_geometry = geometry;
        m_rowsPerStrip = std::min(int(std::max<std::size_t>(1, kStripBytes / geometry.RowBytes())), geometry.height);
        SetFields(icc);
        return true;
    }

    bool Finish(std::string& error) override {
        const bool flushed = TIFFFlush(m_file.tif) != 0;
        TIFFClose(m_file.tif);
        m_file.tif = nullptr;
        if (!flushed) {
            error = "TIFF: cannot write " + m_path;
            return false;
        }
        return true;
    }

private:
    void SetFields(const std::vector<unsigned char>& icc) {
        TIFF* tif = m_file.tif;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(m_geometry.width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(m_geometry.height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(m_geometry.bits));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(m_geometry.channels));
        const bool gray = m_geometry.Colours() == 1;
        if (m_geometry.cmyk) {
            // Separated CMYK inks, 0 meaning no ink, as every prepress reader takes them.
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
            TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
            TIFFSetField(tif, TIFFTAG_NUMBEROFINKS, uint16_t(4));
        } else {
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        }
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(m_compression));
        if (m_compression == COMPRESSION_LZW || m_compression == COMPRESSION_ADOBE_DEFLATE)
            TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(m_rowsPerStrip));
        if (m_geometry.HasAlpha()) {
            uint16_t kind = m_geometry.premultiplied ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &kind);
        }
        if (!icc.empty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.data());
        if (m_geometry.overview) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_REDUCEDIMAGE));
    }

    std::string m_path;
    vyr_imagefile::OutputGeometry m_geometry;
    int m_compression = COMPRESSION_ADOBE_DEFLATE;
    int m_rowsPerStrip = 1;
    TiffCloser m_file;
};

}  // namespace

std::unique_ptr<vyr_imagefile::BandWriter> CreateTiffWriter(const std::string& path, const vyr_imagefile::OutputGeometry& geometry,
                                                const std::vector<unsigned char>& icc, const MetadataToWrite& metadata,
                                                const vyr_imagefile::WriteOptions& options, std::string& error) {
    std::unique_ptr<TiffBandWriter> writer(new TiffBandWriter);
    if (!writer->Create(path, geometry, icc, metadata, options, error)) return nullptr;
    return writer;
}

}  // namespace vyr_imagefile
