// JPEG scanlines through libjpeg-turbo: 8-bit RGB (16-bit samples rounded
// to 8, alpha left out), at the quality and chroma subsampling asked for,
// the profile in APP2 markers, the metadata in its own markers after the
// JFIF header.
#include <cstdint>

#include "cli/imagefile/ImageFileCodecs.h"
#include "cli/imagefile/jpeg/JpegErrors.h"
#include "cli/imagefile/jpeg/JpegMetadataMarkers.h"

namespace vyr_imagefile {
namespace {

class JpegBandWriter : public vyr_imagefile::BandWriter {
public:
    ~JpegBandWriter() override {
        if (m_created) jpeg_destroy_compress(&m_cinfo);
    }

    bool Create(const std::string& path, const vyr_imagefile::OutputGeometry& geometry, const std::vector<unsigned char>& icc,
                const MetadataToWrite& metadata, const vyr_imagefile::WriteOptions& options, std::string& error) {
        m_path = path;
        m_geometry = geometry;
        m_colours = geometry.channels <= 2 ? 1 : 3;
        m_row.resize(std::size_t(geometry.width) * 3);
        if (!m_file.Open(path, "wb", error)) return false;
        if (!Start(icc, metadata, options)) {
            error = m_errors.message;
            return false;
        }
        return true;
    }

    bool WriteBand(vyr_imagefile::Band& band, std::string& error) override {
        if (!WriteRows(band.pixels.data(), band.rows)) {
            error = m_errors.message;
            return false;
        }
        return true;
    }

    bool Finish(std::string& error) override {
        if (!End()) {
            error = m_errors.message;
            return false;
        }
        if (!m_file.Close()) {
            error = "cannot write " + m_path;
            return false;
        }
        return true;
    }

private:
    bool Start(const std::vector<unsigned char>& icc, const MetadataToWrite& metadata,
               const vyr_imagefile::WriteOptions& options) {
        UseJpegErrors(reinterpret_cast<j_common_ptr>(&m_cinfo), m_errors);
        if (setjmp(m_errors.jump)) return false;
        jpeg_create_compress(&m_cinfo);
        m_created = true;
        jpeg_stdio_dest(&m_cinfo, m_file.f);
        m_cinfo.image_width = JDIMENSION(m_geometry.width);
        m_cinfo.image_height = JDIMENSION(m_geometry.height);
        m_cinfo.input_components = m_colours;
        m_cinfo.in_color_space = m_colours == 1 ? JCS_GRAYSCALE : JCS_RGB;
        jpeg_set_defaults(&m_cinfo);
        jpeg_set_quality(&m_cinfo, options.jpegQuality, TRUE);
        if (m_colours == 3) {
            m_cinfo.comp_info[0].h_samp_factor = options.jpegSubsampling == 444 ? 1 : 2;
            m_cinfo.comp_info[0].v_samp_factor = options.jpegSubsampling == 420 ? 2 : 1;
            for (int c = 1; c < 3; ++c) m_cinfo.comp_info[c].h_samp_factor = m_cinfo.comp_info[c].v_samp_factor = 1;
        }
        SetJfifDensity(m_cinfo, metadata);
        jpeg_start_compress(&m_cinfo, TRUE);
        WriteMetadataMarkers(m_cinfo, metadata, m_leftOut);
        if (!icc.empty()) jpeg_write_icc_profile(&m_cinfo, icc.data(), unsigned(icc.size()));
        return true;
    }

    // One row of the band as 8-bit RGB or gray in m_row.
    void NarrowRow(const unsigned char* row) {
        const int channels = m_geometry.channels;
        const std::size_t w = std::size_t(m_geometry.width);
        if (m_geometry.bits == 16) {
            const uint16_t* wide = reinterpret_cast<const uint16_t*>(row);
            for (std::size_t x = 0; x < w; ++x)
                for (int c = 0; c < m_colours; ++c)
                    m_row[x * m_colours + c] = (unsigned char)((wide[x * channels + c] * 255u + 32767u) / 65535u);
        } else {
            for (std::size_t x = 0; x < w; ++x)
                for (int c = 0; c < m_colours; ++c) m_row[x * m_colours + c] = row[x * channels + c];
        }
    }

    bool WriteRows(const unsigned char* rows, int count) {
        if (setjmp(m_errors.jump)) return false;
        const bool direct = m_geometry.bits == 8 && m_geometry.channels == m_colours;
        for (int i = 0; i < count; ++i) {
            const unsigned char* row = rows + m_geometry.RowBytes() * std::size_t(i);
            if (!direct) NarrowRow(row);
            JSAMPROW rowPointer = direct ? const_cast<unsigned char*>(row) : m_row.data();
            jpeg_write_scanlines(&m_cinfo, &rowPointer, 1);
        }
        return true;
    }

    bool End() {
        if (setjmp(m_errors.jump)) return false;
        jpeg_finish_compress(&m_cinfo);
        return true;
    }

    std::string m_path;
    vyr_imagefile::OutputGeometry m_geometry;
    std::vector<unsigned char> m_row;
    int m_colours = 3;  // 1 for gray (and gray + alpha), else 3
    FileCloser m_file;
    JpegErrors m_errors;
    jpeg_compress_struct m_cinfo{};
    bool m_created = false;
};

}  // namespace

std::unique_ptr<vyr_imagefile::BandWriter> CreateJpegWriter(const std::string& path, const vyr_imagefile::OutputGeometry& geometry,
                                                const std::vector<unsigned char>& icc, const MetadataToWrite& metadata,
                                                const vyr_imagefile::WriteOptions& options, std::string& error) {
    std::unique_ptr<JpegBandWriter> writer(new JpegBandWriter);
    if (!writer->Create(path, geometry, icc, metadata, options, error)) return nullptr;
    return writer;
}

}  // namespace vyr_imagefile
