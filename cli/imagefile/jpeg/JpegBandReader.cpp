// JPEG scanlines through libjpeg-turbo: 8-bit RGB or gray (one sample
// a pixel), or CMYK (from CMYK or YCCK files), the ICC profile from the APP2
// markers (IccChunks.h), the chroma subsampling. A CMYK file with an Adobe marker holds its
// samples inverted, as Photoshop writes them; they are inverted back (0 = no
// ink), as libjpeg-turbo's tools, Pillow and libvips take such files. libjpeg decodes a progressive file whole (its coefficients)
// before the first row; its memory is limited to what the declared size needs.
#include <cstdlib>

#include "cli/imagefile/ImageFileCodecs.h"
#include "cli/imagefile/jpeg/IccChunks.h"
#include "cli/imagefile/jpeg/JpegErrors.h"

namespace vyr_imagefile {
namespace {

class JpegBandReader : public vyr_imagefile::BandReader {
public:
    ~JpegBandReader() override {
        if (m_created) jpeg_destroy_decompress(&m_cinfo);
    }

    bool Open(const InputFile& file, long long maxPixels, vyr_imagefile::ImageFileInfo& info, std::string& error) {
        if (!m_file.Open(file, error)) return false;
        info.kind = vyr_imagefile::ImageFile_JPEG;
        long long width = 0, height = 0;
        if (!ReadHeader(info, width, height)) {
            error = m_errors.message;
            return false;
        }
        info.cmyk = m_cmyk;
        if (!CheckDeclaredSize(width, height, maxPixels, error)) return false;
        // Coefficients of three (CMYK: four) full-size components at 2 bytes each, the
        // most a progressive image buffers, and room for the rest.
        m_cinfo.mem->max_memory_to_use = long((m_cmyk ? 8 : 6) * width * height + (64L << 20));
        if (!Start()) {
            error = m_errors.message;
            return false;
        }
        return true;
    }

    bool HoldsWholeImage() const override { return m_progressive; }

    bool ReadRows(unsigned char* rows, int count, std::string& error) override {
        if (count > m_height - int(m_cinfo.output_scanline)) {
            error = "JPEG: read past the last row";
            return false;
        }
        if (!ReadScanlines(rows, count)) {
            error = m_errors.message;
            return false;
        }
        return true;
    }

private:
    bool ReadHeader(vyr_imagefile::ImageFileInfo& info, long long& width, long long& height) {
        UseJpegErrors(reinterpret_cast<j_common_ptr>(&m_cinfo), m_errors);
        if (setjmp(m_errors.jump)) return false;
        jpeg_create_decompress(&m_cinfo);
        m_created = true;
        jpeg_stdio_src(&m_cinfo, m_file.f);
        jpeg_save_markers(&m_cinfo, JPEG_APP0 + 2, 0xFFFF);
        jpeg_read_header(&m_cinfo, TRUE);
        m_cmyk = m_cinfo.jpeg_color_space == JCS_CMYK || m_cinfo.jpeg_color_space == JCS_YCCK;
        info.wasGray = m_cinfo.jpeg_color_space == JCS_GRAYSCALE;
        if (!AssembleIccProfile(m_cinfo.marker_list, info.iccProfile, info.iccProblem)) info.iccProfile.clear();
        if (m_cinfo.num_components == 3) {
            const jpeg_component_info* c = m_cinfo.comp_info;
            const bool chromaFull = c[1].h_samp_factor == 1 && c[1].v_samp_factor == 1 &&
                                    c[2].h_samp_factor == 1 && c[2].v_samp_factor == 1;
            if (chromaFull && c[0].h_samp_factor == 1 && c[0].v_samp_factor == 1) info.jpegSubsampling = 444;
            else if (chromaFull && c[0].h_samp_factor == 2 && c[0].v_samp_factor == 1) info.jpegSubsampling = 422;
            else if (chromaFull && c[0].h_samp_factor == 2 && c[0].v_samp_factor == 2) info.jpegSubsampling = 420;
        }
        if (m_cinfo.saw_JFIF_marker && (m_cinfo.density_unit == 1 || m_cinfo.density_unit == 2) &&
            m_cinfo.X_density > 0 && m_cinfo.Y_density > 0) {
            info.resolution.unit = m_cinfo.density_unit == 1 ? 2 : 3;
            info.resolution.x = m_cinfo.X_density;
            info.resolution.y = m_cinfo.Y_density;
        }
        m_progressive = jpeg_has_multiple_scans(&m_cinfo);
        info.bitsPerSample = 8;
        width = m_cinfo.image_width;
        height = m_cinfo.image_height;
        return true;
    }

    bool Start() {
        if (setjmp(m_errors.jump)) return false;
        const bool gray = m_cinfo.jpeg_color_space == JCS_GRAYSCALE;
        m_cinfo.out_color_space = gray ? JCS_GRAYSCALE : m_cmyk ? JCS_CMYK : JCS_RGB;
        m_inverted = m_cmyk && m_cinfo.saw_Adobe_marker;
        jpeg_start_decompress(&m_cinfo);
        m_width = int(m_cinfo.output_width);
        m_height = int(m_cinfo.output_height);
        m_channels = gray ? 1 : m_cmyk ? 4 : 3;
        m_bits = 8;
        return m_cinfo.output_components == m_channels;
    }

    bool ReadScanlines(unsigned char* rows, int count) {
        if (setjmp(m_errors.jump)) return false;
        for (int i = 0; i < count; ++i) {
            JSAMPROW row = rows + RowBytes() * std::size_t(i);
            if (jpeg_read_scanlines(&m_cinfo, &row, 1) != 1) {
                std::snprintf(m_errors.message, sizeof m_errors.message, "JPEG: corrupt or truncated image data");
                return false;
            }
            if (m_inverted)
                for (std::size_t b = 0; b < RowBytes(); ++b) row[b] = JSAMPLE(255 - row[b]);
        }
        if (int(m_cinfo.output_scanline) == m_height) jpeg_finish_decompress(&m_cinfo);
        return true;
    }

    FileCloser m_file;
    JpegErrors m_errors;
    jpeg_decompress_struct m_cinfo{};
    bool m_created = false;
    bool m_cmyk = false;
    bool m_inverted = false;  // CMYK samples stored inverted (an Adobe marker)
    bool m_progressive = false;
};

}  // namespace

std::unique_ptr<vyr_imagefile::BandReader> OpenJpegReader(const InputFile& file, long long maxPixels, vyr_imagefile::ImageFileInfo& info,
                                              std::string& error) {
    std::unique_ptr<JpegBandReader> reader(new JpegBandReader);
    if (!reader->Open(file, maxPixels, info, error)) return nullptr;
    return reader;
}

}  // namespace vyr_imagefile
