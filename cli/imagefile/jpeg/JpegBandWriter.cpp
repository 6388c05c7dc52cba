// JPEG through libjpeg-turbo: 8-bit RGB or gray (16-bit samples rounded to
// 8, alpha left out), at the quality and chroma subsampling asked for, the
// profile in APP2 markers and the metadata in its own markers after the
// JFIF header. CMYK is written as Photoshop writes it: an Adobe marker
// (libjpeg's for CMYK) and every sample inverted (255 = no ink), which is
// what libjpeg-turbo's, Pillow's and libvips's readers expect of a file with
// that marker.
//
// Bands of whole MCU rows are encoded on the converting threads, each by a
// compressor of its own with the same settings and standard tables, and
// joined into one baseline scan: the stream restarts at every MCU row (DRI),
// so that each band's entropy-coded data stands on its own once its restart
// markers are numbered on from the band before. The first band's stream
// gives the file its headers, with the whole image's height. The quantised
// coefficients are the ones a single compressor gives, so the file decodes
// to the same pixels.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cli/imagefile/ImageFileCodecs.h"
#include "cli/imagefile/jpeg/JpegErrors.h"
#include "cli/imagefile/jpeg/JpegMetadataMarkers.h"

namespace vyr_imagefile {
namespace {

// The tallest image a JPEG holds (libjpeg's own limit).
constexpr int kJpegMaxSide = 65500;
// Bands are about this many bytes of rows, in whole MCU rows: as the other
// formats' bands, so that the bands in flight hold the same memory.
constexpr std::size_t kBandBytes = 256 * 1024;

// Frees what jpeg_mem_dest allocated.
struct MemoryOutput {
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    ~MemoryOutput() { std::free(bytes); }
};

class JpegBandWriter : public BandWriter {
public:
    bool Create(const std::string& path, const OutputGeometry& geometry, const std::vector<unsigned char>& icc,
                const MetadataToWrite& metadata, const WriteOptions& options, std::string& error) {
        m_path = path;
        m_geometry = geometry;
        m_colours = geometry.Colours();
        m_icc = icc;
        m_metadata = metadata;
        m_options = options;
        if (geometry.width > kJpegMaxSide || geometry.height > kJpegMaxSide) {
            error = "a JPEG holds at most " + std::to_string(kJpegMaxSide) + " pixels a side";
            return false;
        }
        m_mcuRows = m_colours == 3 && options.jpegSubsampling == 420 ? 16 : 8;
        const std::size_t rowBytes = std::max<std::size_t>(1, geometry.RowBytes());
        const std::size_t mcuRowsPerBand = std::max<std::size_t>(1, kBandBytes / rowBytes / std::size_t(m_mcuRows));
        m_bandRows = int(std::min<std::size_t>(mcuRowsPerBand * std::size_t(m_mcuRows),
                                               std::size_t(kJpegMaxSide)));
        if (!m_file.Open(path, "wb", error)) return false;
        return true;
    }

    int BandRows() const override { return m_bandRows; }

    bool EncodeBand(Band& band, std::string& error) const override {
        if (band.firstRow % m_mcuRows != 0) {
            error = "a band starts inside an MCU row";
            return false;
        }
        std::vector<unsigned char> narrowed;
        MemoryOutput out;
        JpegErrors errors;
        jpeg_compress_struct cinfo{};
        const bool first = band.firstRow == 0;
        if (!Compress(band, first, cinfo, errors, narrowed, out)) {
            error = errors.message;
            jpeg_destroy_compress(&cinfo);
            return false;
        }
        jpeg_destroy_compress(&cinfo);
        return Splice(out.bytes, std::size_t(out.size), band, error);
    }

    bool WriteBand(Band& band, std::string& error) override {
        if (std::fwrite(band.encoded.data(), 1, band.encoded.size(), m_file.f) != band.encoded.size()) {
            error = "cannot write " + m_path;
            return false;
        }
        return true;
    }

    bool Finish(std::string& error) override {
        m_leftOut = m_firstBandLeftOut;
        static const unsigned char kEnd[2] = {0xFF, 0xD9};
        if (std::fwrite(kEnd, 1, 2, m_file.f) != 2 || !m_file.Close()) {
            error = "cannot write " + m_path;
            return false;
        }
        return true;
    }

private:
    // Encodes the band's rows as a JPEG of their own (the first band with
    // the file's markers) into `out`. Holds no object with a destructor
    // across libjpeg's calls, which report errors by longjmp.
    bool Compress(const Band& band, bool first, jpeg_compress_struct& cinfo, JpegErrors& errors,
                  std::vector<unsigned char>& narrowed, MemoryOutput& out) const {
        UseJpegErrors(reinterpret_cast<j_common_ptr>(&cinfo), errors);
        if (setjmp(errors.jump)) return false;
        jpeg_create_compress(&cinfo);
        jpeg_mem_dest(&cinfo, &out.bytes, &out.size);
        cinfo.image_width = JDIMENSION(m_geometry.width);
        cinfo.image_height = JDIMENSION(band.rows);
        cinfo.input_components = m_colours;
        cinfo.in_color_space = m_colours == 1 ? JCS_GRAYSCALE : m_colours == 4 ? JCS_CMYK : JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, m_options.jpegQuality, TRUE);
        if (m_colours == 3) {
            cinfo.comp_info[0].h_samp_factor = m_options.jpegSubsampling == 444 ? 1 : 2;
            cinfo.comp_info[0].v_samp_factor = m_options.jpegSubsampling == 420 ? 2 : 1;
            for (int c = 1; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
        }
        cinfo.restart_in_rows = 1;
        if (first) SetJfifDensity(cinfo, m_metadata);
        jpeg_start_compress(&cinfo, TRUE);
        if (first) {
            std::vector<std::string>& leftOut = m_firstBandLeftOut;
            WriteMetadataMarkers(cinfo, m_metadata, leftOut);
            if (!m_icc.empty()) jpeg_write_icc_profile(&cinfo, m_icc.data(), unsigned(m_icc.size()));
        }
        const bool direct = m_geometry.bits == 8 && m_geometry.channels == m_colours && !m_geometry.cmyk;
        if (!direct) narrowed.resize(std::size_t(m_geometry.width) * std::size_t(m_colours));
        for (int i = 0; i < band.rows; ++i) {
            const unsigned char* row = band.pixels.data() + m_geometry.RowBytes() * std::size_t(i);
            if (!direct) NarrowRow(row, narrowed.data());
            JSAMPROW rowPointer = direct ? const_cast<unsigned char*>(row) : narrowed.data();
            jpeg_write_scanlines(&cinfo, &rowPointer, 1);
        }
        jpeg_finish_compress(&cinfo);
        return true;
    }

    // One row as 8-bit RGB, CMYK (inverted) or gray.
    void NarrowRow(const unsigned char* row, unsigned char* out) const {
        const int channels = m_geometry.channels;
        const std::size_t w = std::size_t(m_geometry.width);
        if (m_geometry.cmyk) {
            for (std::size_t x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) {
                    const unsigned v = m_geometry.bits == 16
                                           ? (reinterpret_cast<const uint16_t*>(row)[x * channels + c] * 255u + 32767u) / 65535u
                                           : row[x * channels + c];
                    out[x * 4 + c] = (unsigned char)(255u - v);
                }
            return;
        }
        if (m_geometry.bits == 16) {
            const uint16_t* wide = reinterpret_cast<const uint16_t*>(row);
            for (std::size_t x = 0; x < w; ++x)
                for (int c = 0; c < m_colours; ++c)
                    out[x * m_colours + c] = (unsigned char)((wide[x * channels + c] * 255u + 32767u) / 65535u);
        } else {
            for (std::size_t x = 0; x < w; ++x)
                for (int c = 0; c < m_colours; ++c) out[x * m_colours + c] = row[x * channels + c];
        }
    }

    // Makes `band.encoded` of a band's own stream: for the first band its
    // headers (the frame's height set to the image's) and its scan data,
    // for the others a restart marker and their scan data, each restart
    // marker numbered by the MCU row it follows in the whole image.
    bool Splice(const unsigned char* data, std::size_t size, Band& band, std::string& error) const {
        // The markers before the scan data: SOI, then segments with a length.
        std::size_t pos = 2, scan = 0, frameHeightAt = 0;
        while (pos + 4 <= size && data[pos] == 0xFF) {
            const unsigned marker = data[pos + 1];
            const std::size_t length = std::size_t(data[pos + 2]) << 8 | data[pos + 3];
            if (marker == 0xC0 || marker == 0xC1) {
                if (pos + 9 > size) break;
                frameHeightAt = pos + 5;
            }
            pos += 2 + length;
            if (marker == 0xDA) {
                scan = pos;
                break;
            }
        }
        if (!scan || !frameHeightAt || size < scan + 2 || data[size - 2] != 0xFF || data[size - 1] != 0xD9) {
            error = "libjpeg wrote a stream the writer cannot join";
            return false;
        }
        const std::size_t end = size - 2;  // before EOI
        const int firstInterval = band.firstRow / m_mcuRows;
        band.encoded.clear();
        band.encoded.reserve(end - (band.firstRow == 0 ? 0 : scan) + 2);
        if (band.firstRow == 0) {
            band.encoded.assign(data, data + scan);
            band.encoded[frameHeightAt] = (unsigned char)(m_geometry.height >> 8);
            band.encoded[frameHeightAt + 1] = (unsigned char)(m_geometry.height & 0xFF);
        } else {
            band.encoded.push_back(0xFF);
            band.encoded.push_back((unsigned char)(0xD0 + ((firstInterval - 1) & 7)));
        }
        // In entropy-coded data 0xFF is followed by a stuffed zero or a
        // restart marker; the restart markers get the image's numbering.
        int interval = firstInterval;
        for (std::size_t i = scan; i < end; ++i) {
            band.encoded.push_back(data[i]);
            if (data[i] == 0xFF && i + 1 < end && data[i + 1] >= 0xD0 && data[i + 1] <= 0xD7) {
                band.encoded.push_back((unsigned char)(0xD0 + (interval & 7)));
                ++interval;
                ++i;
            }
        }
        return true;
    }

    std::string m_path;
    OutputGeometry m_geometry;
    std::vector<unsigned char> m_icc;
    MetadataToWrite m_metadata;
    WriteOptions m_options;
    int m_colours = 3;   // 1 for gray (and gray + alpha), 4 for CMYK, else 3
    int m_mcuRows = 8;   // rows of one MCU row
    int m_bandRows = 8;  // rows of a band: whole MCU rows
    FileCloser m_file;
    // What the first band's markers could not hold; only that band's
    // EncodeBand writes it, and Finish reads it after every band is written.
    mutable std::vector<std::string> m_firstBandLeftOut;
};

}  // namespace

std::unique_ptr<BandWriter> CreateJpegWriter(const std::string& path, const OutputGeometry& geometry,
                                             const std::vector<unsigned char>& icc, const MetadataToWrite& metadata,
                                             const WriteOptions& options, std::string& error) {
    std::unique_ptr<JpegBandWriter> writer(new JpegBandWriter);
    if (!writer->Create(path, geometry, icc, metadata, options, error)) return nullptr;
    return writer;
}

}  // namespace vyr_imagefile
