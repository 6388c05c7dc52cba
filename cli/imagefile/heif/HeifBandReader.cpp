// HEIF (HEIC) and AVIF images through libheif: the primary image, 8, 10 or
// 12 bits (10 and 12 are widened to 16-bit samples), with or without alpha,
// decoded whole (libheif decodes whole images or whole tiles), with its ICC
// profile and its nclx code points. Depth images, thumbnails and the other
// images of a collection are left out; the reader says so in the file's note.
#include <libheif/heif.h>

#include <cstring>

#include "cli/imagefile/ImageFileCodecs.h"

namespace vyr_imagefile {
namespace {

struct HeifContext {
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    ~HeifContext() {
        if (image) heif_image_release(image);
        if (handle) heif_image_handle_release(handle);
        if (context) heif_context_free(context);
    }
};

std::string Message(const heif_error& error) {
    return std::string("libheif: ") + (error.message && *error.message ? error.message : "error");
}

class HeifBandReader : public vyr_imagefile::BandReader {
public:
    bool Open(const std::string& path, long long maxPixels, vyr_imagefile::ImageFileInfo& info, std::string& error) {
        HeifContext heif;
        if (!heif.context) return (error = "no memory for libheif", false);
        heif_error e = heif_context_read_from_file(heif.context, path.c_str(), nullptr);
        if (e.code != heif_error_Ok) return (error = Message(e), false);
        e = heif_context_get_primary_image_handle(heif.context, &heif.handle);
        if (e.code != heif_error_Ok) return (error = Message(e), false);
        const int width = heif_image_handle_get_width(heif.handle), height = heif_image_handle_get_height(heif.handle);
        if (!CheckDeclaredSize(width, height, maxPixels, error)) return false;
        const bool alpha = heif_image_handle_has_alpha_channel(heif.handle) != 0;
        const int bits = heif_image_handle_get_luma_bits_per_pixel(heif.handle);
        if (bits < 1 || bits > 16) return (error = "a HEIF image of " + std::to_string(bits) + " bits", false);

        const std::size_t iccSize = heif_image_handle_get_raw_color_profile_size(heif.handle);
        if (iccSize > 0) {
            info.iccProfile.resize(iccSize);
            if (heif_image_handle_get_raw_color_profile(heif.handle, info.iccProfile.data()).code != heif_error_Ok)
                info.iccProfile.clear();
        }
        heif_color_profile_nclx* nclx = nullptr;
        if (heif_image_handle_get_nclx_color_profile(heif.handle, &nclx).code == heif_error_Ok && nclx) {
            info.hasCodePoints = true;
            const unsigned char points[4] = {uint8_t(nclx->color_primaries), uint8_t(nclx->transfer_characteristics),
                                             uint8_t(nclx->matrix_coefficients), nclx->full_range_flag};
            std::memcpy(info.codePoints, points, 4);
            heif_nclx_color_profile_free(nclx);
        }
        const int images = heif_context_get_number_of_top_level_images(heif.context);
        const int depth = heif_image_handle_get_number_of_depth_images(heif.handle);
        const int thumbnails = heif_image_handle_get_number_of_thumbnails(heif.handle);
        std::string left;
        auto add = [&](int n, const char* one, const char* many) {
            if (n <= 0) return;
            left += (left.empty() ? "" : ", ") + (n == 1 ? std::string(one) : std::to_string(n) + " " + many);
        };
        add(images - 1, "another image", "other images");
        add(depth, "a depth image", "depth images");
        add(thumbnails, "a thumbnail", "thumbnails");
        if (!left.empty()) info.note = "the primary image is read; " + left + " left out";

        const bool wide = bits > 8;
        const heif_chroma chroma = wide ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                        : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
        e = heif_decode_image(heif.handle, &heif.image, heif_colorspace_RGB, chroma, nullptr);
        if (e.code != heif_error_Ok) return (error = Message(e), false);
        int stride = 0;
        const uint8_t* plane = heif_image_get_plane_readonly(heif.image, heif_channel_interleaved, &stride);
        if (!plane) return (error = "libheif gave no pixels", false);

        m_width = width;
        m_height = height;
        m_channels = alpha ? 4 : 3;
        m_bits = wide ? 16 : 8;
        info.bitsPerSample = bits;
        info.hasAlpha = alpha;
        info.premultipliedAlpha = alpha && heif_image_handle_is_premultiplied_alpha(heif.handle);
        m_pixels.resize(RowBytes() * std::size_t(height));
        const unsigned maximum = (1u << bits) - 1;
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = plane + std::size_t(stride) * std::size_t(y);
            unsigned char* out = m_pixels.data() + RowBytes() * std::size_t(y);
            if (!wide) {
                std::memcpy(out, in, RowBytes());
                continue;
            }
            // 10 and 12-bit samples widened to 16 bits, full scale to full scale.
            for (std::size_t i = 0; i < std::size_t(width) * std::size_t(m_channels); ++i) {
                const unsigned v = std::min<unsigned>(unsigned(in[2 * i]) | (unsigned(in[2 * i + 1]) << 8), maximum);
                const unsigned wide16 = (v * 65535u + maximum / 2) / maximum;
                out[2 * i] = uint8_t(wide16);
                out[2 * i + 1] = uint8_t(wide16 >> 8);
            }
        }
        return true;
    }

    bool HoldsWholeImage() const override { return true; }

    bool ReadRows(unsigned char* rows, int count, std::string& error) override {
        if (count < 0 || m_next + count > m_height) return (error = "read past the last row", false);
        std::memcpy(rows, m_pixels.data() + RowBytes() * std::size_t(m_next), RowBytes() * std::size_t(count));
        m_next += count;
        return true;
    }

private:
    std::vector<unsigned char> m_pixels;
    int m_next = 0;
};

}  // namespace

std::unique_ptr<vyr_imagefile::BandReader> OpenHeifReader(const std::string& path, long long maxPixels,
                                                          vyr_imagefile::ImageFileInfo& info, std::string& error) {
    std::unique_ptr<HeifBandReader> reader(new HeifBandReader);
    if (!reader->Open(path, maxPixels, info, error)) return nullptr;
    return reader;
}

}  // namespace vyr_imagefile
