// HEIF (HEIC, HEVC through x265) files through libheif: RGB or RGBA rows gathered whole, as libheif encodes whole images;
// 8-bit sources stay 8 bits, 16-bit ones become 10 bits (or 12 with
// --bits 12). Lossy at --quality, or lossless (--lossless: RGB kept as RGB,
// 4:4:4). The destination profile goes in as the ICC colr box and, when
// it has code points, an nclx box beside it; the Exif and XMP as the
// image's Exif and XMP items, the Exif Orientation as irot and imir boxes.
// HEIF holds no IPTC and no resolution field. x265 encodes on a pool of
// WriteOptions::threads threads.
#include <libheif/heif.h>

#include <algorithm>
#include <cstring>

#include "cli/imagefile/ImageFileCodecs.h"
#include "cli/imagefile/StoredBits.h"

namespace vyr_imagefile {
namespace {

std::string Message(const heif_error& error) {
    return std::string("libheif: ") + (error.message && *error.message ? error.message : "error");
}

class HeifBandWriter : public vyr_imagefile::BandWriter {
public:
    ~HeifBandWriter() override {
        if (m_image) heif_image_release(m_image);
        if (m_context) heif_context_free(m_context);
    }

    bool Create(const std::string& path, vyr_imagefile::ImageFileKind kind, const vyr_imagefile::OutputGeometry& geometry,
                const std::vector<unsigned char>& icc, const MetadataToWrite& metadata,
                const vyr_imagefile::WriteOptions& options, std::string& error) {
        const char* format = kind == vyr_imagefile::ImageFile_AVIF ? "AVIF" : "HEIF";
        if (geometry.channels < 3)
            return (error = std::string(format) + " files are written with RGB or RGBA pixels, not gray: name an RGB destination with --to",
                    false);
        m_path = path;
        m_kind = kind;
        m_geometry = geometry;
        m_options = options;
        m_exif = metadata.exif;
        m_xmp = metadata.xmp;
        m_orientation = metadata.orientation;
        if (!metadata.iptc.empty()) m_leftOut.push_back("the IPTC is left out: HEIF has no place for it");
        m_bits = StoredBits(ImageFile_HEIF, geometry.bits, options);
        m_context = heif_context_alloc();
        if (!m_context) return (error = "no memory for libheif", false);
        const bool alpha = geometry.channels == 4;
        const heif_chroma chroma = m_bits > 8 ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                              : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
        heif_error e = heif_image_create(geometry.width, geometry.height, heif_colorspace_RGB, chroma, &m_image);
        if (e.code == heif_error_Ok)
            e = heif_image_add_plane(m_image, heif_channel_interleaved, geometry.width, geometry.height, m_bits);
        if (e.code != heif_error_Ok) return (error = Message(e), false);
        m_plane = heif_image_get_plane(m_image, heif_channel_interleaved, &m_stride);
        if (!m_plane) return (error = "libheif gave no plane to fill", false);
        if (!icc.empty()) {
            e = heif_image_set_raw_color_profile(m_image, "prof", icc.data(), icc.size());
            if (e.code != heif_error_Ok) return (error = Message(e), false);
        }
        // Checked now, so that a file that cannot be made fails before the conversion.
        FileCloser probe;
        if (!probe.Open(path, "wb", error)) return false;
        return true;
    }

    bool WriteBand(vyr_imagefile::Band& band, std::string& error) override {
        if (band.firstRow < 0 || band.firstRow + band.rows > m_geometry.height)
            return (error = "a band past the image's last row", false);
        const std::size_t samples = std::size_t(m_geometry.width) * std::size_t(m_geometry.channels);
        const unsigned maximum = (1u << m_bits) - 1;
        for (int r = 0; r < band.rows; ++r) {
            const unsigned char* in = band.pixels.data() + m_geometry.RowBytes() * std::size_t(r);
            uint8_t* out = m_plane + std::size_t(m_stride) * std::size_t(band.firstRow + r);
            if (m_geometry.bits == 8) {
                std::memcpy(out, in, samples);
                continue;
            }
            for (std::size_t i = 0; i < samples; ++i) {
                const unsigned v = unsigned(in[2 * i]) | (unsigned(in[2 * i + 1]) << 8);
                const unsigned narrowed = (v * maximum + 32767u) / 65535u;
                out[2 * i] = uint8_t(narrowed);
                out[2 * i + 1] = uint8_t(narrowed >> 8);
            }
        }
        return true;
    }

    bool Finish(std::string& error) override {
        heif_encoder* encoder = nullptr;
        const heif_compression_format compression =
            m_kind == vyr_imagefile::ImageFile_AVIF ? heif_compression_AV1 : heif_compression_HEVC;
        heif_error e = heif_context_get_encoder_for_format(m_context, compression, &encoder);
        if (e.code != heif_error_Ok)
            return (error = Message(e) + std::string(" (no ") + (m_kind == vyr_imagefile::ImageFile_AVIF ? "AV1" : "HEVC") +
                            " encoder)",
                    false);
        heif_encoder_set_lossy_quality(encoder, m_options.jpegQuality);
        heif_encoder_set_lossless(encoder, m_options.lossless ? 1 : 0);
        // Full chroma; lossless keeps RGB as RGB (matrix 0) so that nothing is
        // lost to a YCbCr round trip.
        heif_encoder_set_parameter_string(encoder, "chroma", "444");
        // libheif's x265 plugin has no thread setting of its own but hands
        // "x265:" parameters to x265, whose pool would otherwise take every
        // core whatever --threads says.
        if (m_kind == vyr_imagefile::ImageFile_HEIF)
            heif_encoder_set_parameter_string(encoder, "x265:pools", std::to_string(std::max(1, m_options.threads)).c_str());
        heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
        if (nclx) {
            if (m_options.writeCodePoints) {
                heif_nclx_color_profile_set_color_primaries(nclx, m_options.codePoints[0]);
                heif_nclx_color_profile_set_transfer_characteristics(nclx, m_options.codePoints[1]);
            }
            nclx->matrix_coefficients = m_options.lossless ? heif_matrix_coefficients_RGB_GBR
                                                           : heif_matrix_coefficients_ITU_R_BT_601_6;
            nclx->full_range_flag = 1;
        }
        heif_encoding_options* options = heif_encoding_options_alloc();
        if (options) {
            options->save_alpha_channel = 1;
            // The Exif Orientation as irot and imir boxes, which HEIF is
            // shown by (its readers do not turn the pixels by the Exif's).
            if (m_orientation >= 2 && m_orientation <= 8) options->image_orientation = heif_orientation(m_orientation);
            options->output_nclx_profile = nclx;
            options->save_two_colr_boxes_when_ICC_and_nclx_available = m_options.writeCodePoints ? 1 : 0;
            // libheif 1.15 leaves every nclx box out by default (for old
            // Apple readers); the code points are what says PQ or HLG.
            if (m_options.writeCodePoints) options->macOS_compatibility_workaround_no_nclx_profile = 0;
        }
        if (nclx && m_options.writeCodePoints) heif_image_set_nclx_color_profile(m_image, nclx);
        if (m_options.writeContentLight) {
            // clli holds whole cd/m^2 in 16 bits.
            const auto nits = [](uint32_t v) { return uint16_t(std::min<uint32_t>((v + 5000) / 10000, 65535)); };
            heif_content_light_level level{nits(m_contentLight.maxCll), nits(m_contentLight.maxFall)};
            heif_image_set_content_light_level(m_image, &level);
        }
        heif_image_handle* handle = nullptr;
        e = heif_context_encode_image(m_context, m_image, encoder, options, &handle);
        if (options) heif_encoding_options_free(options);
        if (nclx) heif_nclx_color_profile_free(nclx);
        heif_encoder_release(encoder);
        if (e.code == heif_error_Ok && !m_exif.empty())
            e = heif_context_add_exif_metadata(m_context, handle, m_exif.data(), int(m_exif.size()));
        if (e.code == heif_error_Ok && !m_xmp.empty())
            e = heif_context_add_XMP_metadata(m_context, handle, m_xmp.data(), int(m_xmp.size()));
        if (handle) heif_image_handle_release(handle);
        if (e.code != heif_error_Ok) return (error = Message(e), false);
        e = heif_context_write_to_file(m_context, m_path.c_str());
        if (e.code != heif_error_Ok) return (error = Message(e) + " (writing " + m_path + ")", false);
        return true;
    }

    void SetContentLightLevel(const ContentLightLevel& level) override { m_contentLight = level; }

private:
    std::string m_path;
    ContentLightLevel m_contentLight;
    vyr_imagefile::ImageFileKind m_kind = vyr_imagefile::ImageFile_HEIF;
    vyr_imagefile::OutputGeometry m_geometry;
    vyr_imagefile::WriteOptions m_options;
    std::vector<unsigned char> m_exif;
    std::string m_xmp;
    int m_orientation = 0;
    int m_bits = 8;
    heif_context* m_context = nullptr;
    heif_image* m_image = nullptr;
    uint8_t* m_plane = nullptr;
    int m_stride = 0;
};

}  // namespace

std::unique_ptr<vyr_imagefile::BandWriter> CreateHeifWriter(const std::string& path, vyr_imagefile::ImageFileKind kind,
                                                            const vyr_imagefile::OutputGeometry& geometry,
                                                            const std::vector<unsigned char>& icc,
                                                            const vyr_imagefile::MetadataToWrite& metadata,
                                                            const vyr_imagefile::WriteOptions& options, std::string& error) {
    std::unique_ptr<HeifBandWriter> writer(new HeifBandWriter);
    if (!writer->Create(path, kind, geometry, icc, metadata, options, error)) return nullptr;
    return writer;
}

}  // namespace vyr_imagefile
