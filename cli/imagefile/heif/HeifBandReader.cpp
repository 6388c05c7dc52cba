// HEIF (HEIC) and AVIF images through libheif: the primary image, 8, 10 or
// 12 bits (10 and 12 are widened to 16-bit samples), with or without alpha,
// decoded whole (libheif decodes whole images or whole tiles), with its ICC
// profile, its nclx code points and its Exif and XMP items, turned and
// mirrored as its irot and imir boxes say (libheif applies them). Depth
// images, thumbnails and the other images of a collection are left out; the
// reader says so in the file's note. libheif decodes the tiles of a grid
// image (a phone's photo) on the conversion's threads; how a codec decodes
// one tile is the codec's own (libde265 and dav1d pick their threads).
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

// The first metadata item of `type` ("Exif", or "mime" items of
// `contentType`) attached to the primary image, as stored; false when there
// is none. A block over the limit, or one libheif cannot give, is named in
// `leftOut`.
bool MetadataBlock(heif_image_handle* handle, const char* type, const char* contentType, const char* name,
                   std::vector<unsigned char>& bytes, std::vector<std::string>& leftOut) {
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
    if (count <= 0) return false;
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    const int listed = heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
    for (int i = 0; i < listed; ++i) {
        if (contentType) {
            const char* content = heif_image_handle_get_metadata_content_type(handle, ids[std::size_t(i)]);
            if (!content || std::strcmp(content, contentType) != 0) continue;
        }
        const std::size_t size = heif_image_handle_get_metadata_size(handle, ids[std::size_t(i)]);
        if (size > kMaxMetadataBytes) {
            leftOut.push_back(std::string("the ") + name + " (" + std::to_string(size) +
                              " bytes) is left out: over the limit of 16 MB");
            return false;
        }
        bytes.resize(size);
        if (size == 0) return false;
        const heif_error e = heif_image_handle_get_metadata(handle, ids[std::size_t(i)], bytes.data());
        if (e.code != heif_error_Ok) {
            bytes.clear();
            leftOut.push_back(std::string("the ") + name + " is left out: " + Message(e));
            return false;
        }
        return true;
    }
    return false;
}

// libheif reads through the one open file's descriptor, at the positions it
// asks for, so that the file is opened once whatever reads it.
struct DescriptorStream {
    const InputFile* file = nullptr;
    int64_t position = 0;

    static int64_t Position(void* self) { return static_cast<DescriptorStream*>(self)->position; }
    static int Read(void* data, size_t size, void* self) {
        DescriptorStream& s = *static_cast<DescriptorStream*>(self);
        if (s.file->ReadAt(s.position, data, size) != size) return 1;
        s.position += int64_t(size);
        return 0;
    }
    static int Seek(int64_t position, void* self) {
        DescriptorStream& s = *static_cast<DescriptorStream*>(self);
        if (position < 0 || position > s.file->Size()) return 1;
        s.position = position;
        return 0;
    }
    static heif_reader_grow_status WaitForSize(int64_t size, void* self) {
        return size > static_cast<DescriptorStream*>(self)->file->Size() ? heif_reader_grow_status_size_beyond_eof
                                                                         : heif_reader_grow_status_size_reached;
    }
};

class HeifBandReader : public vyr_imagefile::BandReader {
public:
    bool Open(const InputFile& file, long long maxPixels, int threads, vyr_imagefile::ImageFileInfo& info,
              std::string& error) {
        HeifContext heif;
        if (!heif.context) return (error = "no memory for libheif", false);
        // 0 decodes the tiles on the calling thread; 1 would start a thread
        // of its own for them.
        heif_context_set_max_decoding_threads(heif.context, threads > 1 ? threads : 0);
        DescriptorStream stream;
        stream.file = &file;
        heif_reader reader{};
        reader.reader_api_version = 1;
        reader.get_position = &DescriptorStream::Position;
        reader.read = &DescriptorStream::Read;
        reader.seek = &DescriptorStream::Seek;
        reader.wait_for_file_size = &DescriptorStream::WaitForSize;
        heif_error e = heif_context_read_from_reader(heif.context, &reader, &stream, nullptr);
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
        // The Exif and XMP items, from the file libheif has already read.
        info.codecMetadata = true;
        info.orientationApplied = true;
        MetadataBlock(heif.handle, "Exif", nullptr, "Exif", info.exif, info.metadataLeftOut);
        std::vector<unsigned char> xmp;
        if (MetadataBlock(heif.handle, "mime", "application/rdf+xml", "XMP", xmp, info.metadataLeftOut))
            info.xmp.assign(xmp.begin(), xmp.end());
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
        // The decoded plane can be smaller than the size the file declares
        // (a damaged or inconsistent file): refused rather than read past.
        const std::size_t rowBytes = std::size_t(width) * std::size_t(alpha ? 4 : 3) * (wide ? 2u : 1u);
        if (heif_image_get_width(heif.image, heif_channel_interleaved) < width ||
            heif_image_get_height(heif.image, heif_channel_interleaved) < height || stride < 0 ||
            std::size_t(stride) < rowBytes)
            return (error = "libheif decoded an image smaller than the file declares", false);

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

std::unique_ptr<vyr_imagefile::BandReader> OpenHeifReader(const InputFile& file, long long maxPixels, int threads,
                                                          vyr_imagefile::ImageFileInfo& info, std::string& error) {
    std::unique_ptr<HeifBandReader> reader(new HeifBandReader);
    if (!reader->Open(file, maxPixels, threads, info, error)) return nullptr;
    return reader;
}

}  // namespace vyr_imagefile
