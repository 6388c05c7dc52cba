// WebP files through libwebp: RGB or RGBA rows (16-bit samples rounded to
// 8, which is all WebP holds) gathered whole, as libwebp encodes whole
// pictures, then encoded lossy at --quality or lossless (--lossless, the
// colour under transparent pixels kept exactly), and the profile and the
// metadata added with libwebpmux: ICCP, EXIF (the TIFF structure as it is)
// and XMP chunks. WebP holds no IPTC and no resolution field.
// An animation's pages (whole canvases, as an animated WebP's reader gives
// them) go to libwebp's animation encoder, each with its duration, which
// finds each frame's rectangle and blending itself; the loop count is kept.
// With more than one thread allowed libwebp encodes on a thread of its own
// beside the calling one (its alpha plane and its lossless trials in
// parallel), which writes the same bytes as one thread does.
#include <webp/encode.h>
#include <webp/mux.h>

#include <cmath>

#include "cli/imagefile/ImageFileCodecs.h"

namespace vyr_imagefile {
namespace {

class WebpBandWriter : public vyr_imagefile::BandWriter {
public:
    WebpBandWriter() { WebPMemoryWriterInit(&m_encoded); }
    ~WebpBandWriter() override {
        WebPMemoryWriterClear(&m_encoded);
        if (m_animator) WebPAnimEncoderDelete(m_animator);
    }

    bool Create(const std::string& path, const vyr_imagefile::OutputGeometry& geometry, const std::vector<unsigned char>& icc,
                const MetadataToWrite& metadata, const vyr_imagefile::WriteOptions& options, std::string& error) {
        if (geometry.channels < 3)
            return (error = "WebP holds RGB or RGBA pixels, not gray: name an RGB destination with --to", false);
        if (geometry.width > WEBP_MAX_DIMENSION || geometry.height > WEBP_MAX_DIMENSION)
            return (error = "WebP holds images of at most 16383 pixels a side", false);
        m_path = path;
        m_geometry = geometry;
        m_icc = icc;
        m_exif = metadata.exif;
        m_xmp = metadata.xmp;
        if (!metadata.iptc.empty()) m_leftOut.push_back("the IPTC is left out: WebP has no place for it");
        m_options = options;
        m_pixels.resize(std::size_t(geometry.width) * std::size_t(geometry.channels) * std::size_t(geometry.height));
        // Created now, so that a folder that cannot take it fails before the conversion.
        return m_file.Open(path, "wb", error);
    }

    bool WriteBand(vyr_imagefile::Band& band, std::string& error) override {
        const std::size_t samples = std::size_t(m_geometry.width) * std::size_t(m_geometry.channels) * std::size_t(band.rows);
        if (band.firstRow < 0 || band.firstRow + band.rows > m_geometry.height)
            return (error = "a band past the image's last row", false);
        unsigned char* out = m_pixels.data() + std::size_t(m_geometry.width) * std::size_t(m_geometry.channels) *
                                                   std::size_t(band.firstRow);
        if (m_geometry.bits == 8) {
            std::copy(band.pixels.begin(), band.pixels.begin() + long(samples), out);
        } else {
            const unsigned char* in = band.pixels.data();
            for (std::size_t i = 0; i < samples; ++i) {
                const unsigned v = unsigned(in[2 * i]) | (unsigned(in[2 * i + 1]) << 8);
                out[i] = static_cast<unsigned char>((v * 255u + 32767u) / 65535u);
            }
        }
        return true;
    }

    bool NextPage(const vyr_imagefile::OutputGeometry& geometry, const std::vector<unsigned char>& /*icc*/,
                  std::string& error) override {
        if (m_options.animation.frames == 0) return BandWriter::NextPage(geometry, std::vector<unsigned char>(), error);
        if (geometry.width != m_geometry.width || geometry.height != m_geometry.height ||
            geometry.channels != m_geometry.channels)
            return (error = "the frames of an animated WebP are whole canvases of one size", false);
        if (!AddFrame(error)) return false;
        m_geometry = geometry;
        return true;
    }

    bool Finish(std::string& error) override {
        WebPData image = {nullptr, 0}, animation = {nullptr, 0}, assembled = {nullptr, 0};
        if (m_options.animation.frames > 0) {
            if (!AddFrame(error)) return false;
            // The end of the last frame's duration closes the animation.
            if (!WebPAnimEncoderAdd(m_animator, nullptr, m_time, nullptr) ||
                !WebPAnimEncoderAssemble(m_animator, &animation))
                return (error = std::string("libwebp could not assemble the animation: ") +
                                WebPAnimEncoderGetError(m_animator),
                        false);
            image = animation;
        } else {
            WebPConfig config;
            WebPPicture picture;
            if (!Picture(config, picture, error)) return false;
            picture.writer = WebPMemoryWrite;
            picture.custom_ptr = &m_encoded;
            const bool encoded = WebPEncode(&config, &picture) != 0;
            const int why = picture.error_code;
            WebPPictureFree(&picture);
            if (!encoded) return (error = "libwebp could not encode the image (error " + std::to_string(why) + ")", false);
            image = {m_encoded.mem, m_encoded.size};
        }
        std::vector<unsigned char>().swap(m_pixels);

        const unsigned char* out = image.bytes;
        std::size_t outSize = image.size;
        if (!m_icc.empty() || !m_exif.empty() || !m_xmp.empty()) {
            WebPMux* mux = WebPMuxCreate(&image, 0);
            const WebPData icc = {m_icc.data(), m_icc.size()}, exif = {m_exif.data(), m_exif.size()},
                           xmp = {reinterpret_cast<const uint8_t*>(m_xmp.data()), m_xmp.size()};
            const bool ok = mux && (m_icc.empty() || WebPMuxSetChunk(mux, "ICCP", &icc, 0) == WEBP_MUX_OK) &&
                            (m_exif.empty() || WebPMuxSetChunk(mux, "EXIF", &exif, 0) == WEBP_MUX_OK) &&
                            (m_xmp.empty() || WebPMuxSetChunk(mux, "XMP ", &xmp, 0) == WEBP_MUX_OK) &&
                            WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
            if (mux) WebPMuxDelete(mux);
            if (!ok) {
                WebPDataClear(&assembled);
                WebPDataClear(&animation);
                return (error = "libwebpmux could not add the profile and the metadata", false);
            }
            out = assembled.bytes;
            outSize = assembled.size;
        }
        const bool written = std::fwrite(out, 1, outSize, m_file.f) == outSize;
        WebPDataClear(&assembled);
        WebPDataClear(&animation);
        if (!written || !m_file.Close()) return (error = "cannot write " + m_path, false);
        return true;
    }

private:
    // The picture of the rows gathered, and the encoding asked for.
    bool Picture(WebPConfig& config, WebPPicture& picture, std::string& error) {
        if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return (error = "libwebp: version mismatch", false);
        config.quality = float(m_options.jpegQuality);
        config.lossless = m_options.lossless ? 1 : 0;
        config.exact = m_options.lossless ? 1 : 0;
        if (m_options.lossless) config.quality = 75;  // effort, not loss, in lossless mode
        config.thread_level = m_options.threads > 1 ? 1 : 0;
        picture.width = m_geometry.width;
        picture.height = m_geometry.height;
        picture.use_argb = 1;
        const int stride = m_geometry.width * m_geometry.channels;
        const int imported = m_geometry.channels == 4 ? WebPPictureImportRGBA(&picture, m_pixels.data(), stride)
                                                      : WebPPictureImportRGB(&picture, m_pixels.data(), stride);
        if (!imported) {
            WebPPictureFree(&picture);
            return (error = "no memory for the WebP picture", false);
        }
        return true;
    }

    // The page gathered so far as the animation's next frame.
    bool AddFrame(std::string& error) {
        if (!m_animator) {
            WebPAnimEncoderOptions options;
            if (!WebPAnimEncoderOptionsInit(&options)) return (error = "libwebp: version mismatch", false);
            options.anim_params.loop_count = int(m_options.animation.loops);
            m_animator = WebPAnimEncoderNew(m_geometry.width, m_geometry.height, &options);
            if (!m_animator) return (error = "no memory for the WebP animation", false);
        }
        WebPConfig config;
        WebPPicture picture;
        if (!Picture(config, picture, error)) return false;
        const bool added = WebPAnimEncoderAdd(m_animator, &picture, m_time, &config) != 0;
        WebPPictureFree(&picture);
        if (!added)
            return (error = std::string("libwebp could not encode a frame: ") + WebPAnimEncoderGetError(m_animator),
                    false);
        const vyr_imagefile::AnimationFrame& frame = m_geometry.frame;
        const double denominator = frame.delayDenominator ? frame.delayDenominator : 100;
        m_time += int(std::lround(frame.delayNumerator * 1000.0 / denominator));
        return true;
    }

    std::string m_path;
    vyr_imagefile::OutputGeometry m_geometry;
    std::vector<unsigned char> m_icc, m_exif;
    std::string m_xmp;
    vyr_imagefile::WriteOptions m_options;
    std::vector<unsigned char> m_pixels;
    WebPMemoryWriter m_encoded;
    FileCloser m_file;
    WebPAnimEncoder* m_animator = nullptr;  // for an animation, made at its first frame
    int m_time = 0;                         // when the next frame starts (ms)
};

}  // namespace

std::unique_ptr<vyr_imagefile::BandWriter> CreateWebpWriter(const std::string& path, const vyr_imagefile::OutputGeometry& geometry,
                                                            const std::vector<unsigned char>& icc,
                                                            const MetadataToWrite& metadata,
                                                            const vyr_imagefile::WriteOptions& options, std::string& error) {
    std::unique_ptr<WebpBandWriter> writer(new WebpBandWriter);
    if (!writer->Create(path, geometry, icc, metadata, options, error)) return nullptr;
    return writer;
}

}  // namespace vyr_imagefile
