// PNG rows through libpng: RGB or RGBA, 8 or 16 bits, the profile as iCCP,
// at the zlib level asked for.
#include <csetjmp>
#include <cstring>

#include "cli/imagefile/ImageFileCodecs.h"
#include "cli/imagefile/png/PngErrors.h"

namespace vyr_imagefile {
namespace {

class PngBandWriter : public vyr_imagefile::BandWriter {
public:
    ~PngBandWriter() override {
        if (m_png) png_destroy_write_struct(&m_png, m_info ? &m_info : nullptr);
    }

    bool Create(const std::string& path, const vyr_imagefile::OutputGeometry& geometry, const std::vector<unsigned char>& icc,
                const vyr_imagefile::WriteOptions& options, std::string& error) {
        m_path = path;
        m_geometry = geometry;
        if (!m_file.Open(path, "wb", error)) return false;
        m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &m_errors, OnPngError, OnPngWarning);
        if (m_png) m_info = png_create_info_struct(m_png);
        if (!m_png || !m_info) {
            error = "out of memory";
            return false;
        }
        if (!WriteHeader(icc, options.pngLevel, options)) {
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
        if (!WriteEnd()) {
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
    int ColorType() const {
        switch (m_geometry.channels) {
            case 1: return PNG_COLOR_TYPE_GRAY;
            case 2: return PNG_COLOR_TYPE_GRAY_ALPHA;
            case 4: return PNG_COLOR_TYPE_RGB_ALPHA;
            default: return PNG_COLOR_TYPE_RGB;
        }
    }

    bool WriteHeader(const std::vector<unsigned char>& icc, int level, const vyr_imagefile::WriteOptions& options) {
        if (setjmp(png_jmpbuf(m_png))) return false;
        png_init_io(m_png, m_file.f);
        png_set_IHDR(m_png, m_info, png_uint_32(m_geometry.width), png_uint_32(m_geometry.height), m_geometry.bits,
                     ColorType(), PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(m_png, level);
        // At the fast levels one cheap filter keeps most of the gain of
        // trying every filter on every row, at a fraction of the time.
        if (level <= 3) png_set_filter(m_png, PNG_FILTER_TYPE_BASE, level == 0 ? PNG_FILTER_NONE : PNG_FILTER_SUB);
        if (!icc.empty())
            png_set_iCCP(m_png, m_info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, icc.data(), png_uint_32(icc.size()));
        if (options.writeCodePoints) {
            // cICP (PNG's third edition), which libpng 1.6.39 writes as an
            // unknown chunk: before PLTE and IDAT, right after the header.
            static const png_byte kCicp[] = {'c', 'I', 'C', 'P', '\0'};
            png_set_keep_unknown_chunks(m_png, PNG_HANDLE_CHUNK_ALWAYS, kCicp, 1);
            png_unknown_chunk chunk{};
            std::memcpy(chunk.name, kCicp, sizeof kCicp);
            chunk.data = const_cast<png_bytep>(options.codePoints);
            chunk.size = 4;
            chunk.location = PNG_HAVE_IHDR;
            png_set_unknown_chunks(m_png, m_info, &chunk, 1);
        }
        png_write_info(m_png, m_info);
        if (m_geometry.bits == 16) png_set_swap(m_png);
        return true;
    }

    bool WriteRows(unsigned char* rows, int count) {
        if (setjmp(png_jmpbuf(m_png))) return false;
        for (int i = 0; i < count; ++i) png_write_row(m_png, rows + m_geometry.RowBytes() * std::size_t(i));
        return true;
    }

    bool WriteEnd() {
        if (setjmp(png_jmpbuf(m_png))) return false;
        png_write_end(m_png, m_info);
        return true;
    }

    std::string m_path;
    vyr_imagefile::OutputGeometry m_geometry;
    FileCloser m_file;
    PngErrors m_errors;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

}  // namespace

std::unique_ptr<vyr_imagefile::BandWriter> CreatePngWriter(const std::string& path, const vyr_imagefile::OutputGeometry& geometry,
                                               const std::vector<unsigned char>& icc, const vyr_imagefile::WriteOptions& options,
                                               std::string& error) {
    std::unique_ptr<PngBandWriter> writer(new PngBandWriter);
    if (!writer->Create(path, geometry, icc, options, error)) return nullptr;
    return writer;
}

}  // namespace vyr_imagefile
