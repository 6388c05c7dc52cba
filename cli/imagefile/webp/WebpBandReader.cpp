// WebP images through libwebp: lossy and lossless, with or without alpha,
// decoded whole into 8-bit RGB or RGBA (libwebp has no streaming output
// that would save memory here), with the ICCP chunk's profile. An animated
// WebP's pages are its frames as shown, whole canvases of RGBA that
// libwebp's animation decoder composes (WebPAnimDecoder), each with its
// duration; a frame as stored is the same whole canvas, which libwebp's
// animation encoder takes again. With more than one thread allowed libwebp
// decodes on a thread of its own beside the calling one (its filtering and
// alpha decoding in parallel with the rows; the pixels are the same).
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>

#include "cli/imagefile/ImageFileCodecs.h"

namespace vyr_imagefile {
namespace {

class WebpBandReader : public vyr_imagefile::BandReader {
public:
    ~WebpBandReader() override {
        if (m_animation) WebPAnimDecoderDelete(m_animation);
    }

    bool Open(const InputFile& file, long long maxPixels, int page, int threads, vyr_imagefile::ImageFileInfo& info,
              std::string& error) {
        m_threads = threads;
        // A RIFF container holds at most 4 GB.
        std::vector<unsigned char>& bytes = m_bytes;
        if (!file.ReadAll(std::size_t(1) << 32, bytes, error)) return false;
        WebPBitstreamFeatures features;
        if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
            return (error = "not a WebP image libwebp reads", false);
        const WebPData data = {bytes.data(), bytes.size()};
        WebPDemuxer* demux = WebPDemux(&data);
        if (!demux) return (error = "a WebP file whose container libwebp does not read", false);
        WebPChunkIterator chunk;
        if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
            info.iccProfile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
            WebPDemuxReleaseChunkIterator(&chunk);
        }
        // The EXIF and XMP chunks for the metadata reader, from the bytes
        // already read.
        info.codecMetadata = true;
        auto take = [&](const char* fourcc, const char* name, auto& out) {
            if (!WebPDemuxGetChunk(demux, fourcc, 1, &chunk)) return;
            if (chunk.chunk.size > kMaxMetadataBytes)
                info.metadataLeftOut.push_back(std::string("the ") + name + " (" + std::to_string(chunk.chunk.size) +
                                               " bytes) is left out: over the limit of 16 MB");
            else
                out.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
            WebPDemuxReleaseChunkIterator(&chunk);
        };
        take("EXIF", "Exif", info.exif);
        take("XMP ", "XMP", info.xmp);
        WebPDemuxDelete(demux);
        if (features.has_animation) return OpenAnimation(maxPixels, page, info, error);
        if (page != 0) return (error = "page " + std::to_string(page + 1) + " asked of a file of one page", false);
        if (!CheckDeclaredSize(features.width, features.height, maxPixels, error)) return false;
        m_width = features.width;
        m_height = features.height;
        m_channels = features.has_alpha ? 4 : 3;
        m_bits = 8;
        info.bitsPerSample = 8;
        info.hasAlpha = features.has_alpha != 0;
        m_pixels.resize(RowBytes() * std::size_t(m_height));
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config)) return (error = "libwebp: version mismatch", false);
        config.options.use_threads = threads > 1 ? 1 : 0;
        config.output.colorspace = features.has_alpha ? MODE_RGBA : MODE_RGB;
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = m_pixels.data();
        config.output.u.RGBA.stride = int(RowBytes());
        config.output.u.RGBA.size = m_pixels.size();
        const VP8StatusCode decoded = WebPDecode(bytes.data(), bytes.size(), &config);
        WebPFreeDecBuffer(&config.output);
        if (decoded != VP8_STATUS_OK) return (error = "corrupt or truncated WebP data", false);
        std::vector<unsigned char>().swap(m_bytes);
        return true;
    }

    bool ReadPage(int page, long long maxPixels, vyr_imagefile::ImageFileInfo& info, std::string& error) override {
        (void)maxPixels;
        if (!m_animation || page < 0 || page >= int(m_info.frame_count))
            return (error = "WebP: no page " + std::to_string(page + 1) + " (the file holds " +
                            std::to_string(m_animation ? m_info.frame_count : 1) + ")",
                    false);
        if (page < m_page) {
            WebPAnimDecoderReset(m_animation);
            m_page = -1;
            m_timestamp = 0;
        }
        while (m_page < page) {
            uint8_t* canvas = nullptr;
            int timestamp = 0;
            if (!WebPAnimDecoderGetNext(m_animation, &canvas, &timestamp) || !canvas)
                return (error = "corrupt or truncated WebP animation (frame " + std::to_string(m_page + 2) + ")", false);
            ++m_page;
            m_duration = timestamp - m_timestamp;
            m_timestamp = timestamp;
            if (m_page != page) continue;
            // Memory for the page only once libwebp has decoded it.
            m_pixels.resize(RowBytes() * std::size_t(m_height));
            std::memcpy(m_pixels.data(), canvas, m_pixels.size());
        }
        m_next = 0;
        info = m_declared;
        info.page = page;
        info.frame = vyr_imagefile::AnimationFrame();
        info.frame.delayNumerator = m_duration;
        info.frame.delayDenominator = 1000;
        return true;
    }

    // A frame is written again as the canvas libwebp shows.
    bool ReadFrame(int page, long long maxPixels, vyr_imagefile::ImageFileInfo& info, std::string& error) override {
        return ReadPage(page, maxPixels, info, error);
    }

    bool HoldsWholeImage() const override { return true; }

    bool ReadRows(unsigned char* rows, int count, std::string& error) override {
        if (count < 0 || m_next + count > m_height) return (error = "read past the last row", false);
        std::copy(m_pixels.begin() + long(RowBytes() * std::size_t(m_next)),
                  m_pixels.begin() + long(RowBytes() * std::size_t(m_next + count)), rows);
        m_next += count;
        return true;
    }

private:
    bool OpenAnimation(long long maxPixels, int page, vyr_imagefile::ImageFileInfo& info, std::string& error) {
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options)) return (error = "libwebp: version mismatch", false);
        options.color_mode = MODE_RGBA;
        options.use_threads = m_threads > 1 ? 1 : 0;
        const WebPData data = {m_bytes.data(), m_bytes.size()};
        m_animation = WebPAnimDecoderNew(&data, &options);
        if (!m_animation || !WebPAnimDecoderGetInfo(m_animation, &m_info) || m_info.frame_count == 0)
            return (error = "an animated WebP that libwebp's animation decoder does not read", false);
        if (!CheckDeclaredSize(m_info.canvas_width, m_info.canvas_height, maxPixels, error)) return false;
        m_width = int(m_info.canvas_width);
        m_height = int(m_info.canvas_height);
        m_channels = 4;
        m_bits = 8;
        info.bitsPerSample = 8;
        info.hasAlpha = true;
        info.animation.frames = int(std::min<uint32_t>(m_info.frame_count, 0x7fffffffu));
        info.animation.loops = m_info.loop_count;
        info.pages = info.animation.frames;
        m_declared = info;
        return ReadPage(page, maxPixels, info, error);
    }

    int m_threads = 1;
    std::vector<unsigned char> m_bytes;  // the file, which an animation decoder reads from
    std::vector<unsigned char> m_pixels;
    int m_next = 0;
    WebPAnimDecoder* m_animation = nullptr;
    WebPAnimInfo m_info{};
    vyr_imagefile::ImageFileInfo m_declared;
    int m_page = -1;          // the frame decoded last
    int m_timestamp = 0, m_duration = 0;  // when it ends, and how long it is shown (ms)
};

}  // namespace

std::unique_ptr<vyr_imagefile::BandReader> OpenWebpReader(const InputFile& file, long long maxPixels, int page, int threads,
                                                          vyr_imagefile::ImageFileInfo& info, std::string& error) {
    std::unique_ptr<WebpBandReader> reader(new WebpBandReader);
    info.kind = vyr_imagefile::ImageFile_WebP;
    if (!reader->Open(file, maxPixels, page, threads, info, error)) return nullptr;
    return reader;
}

}  // namespace vyr_imagefile
