// WebP images through libwebp: lossy and lossless, with or without alpha,
// decoded whole into 8-bit RGB or RGBA (libwebp has no streaming output
// that would save memory here), with the ICCP chunk's profile. An animated
// WebP is refused: the tool converts still images.
#include <webp/decode.h>
#include <webp/demux.h>

#include "cli/imagefile/ImageFileCodecs.h"

namespace vyr_imagefile {
namespace {

class WebpBandReader : public vyr_imagefile::BandReader {
public:
    bool Open(const InputFile& file, long long maxPixels, vyr_imagefile::ImageFileInfo& info, std::string& error) {
        // A RIFF container holds at most 4 GB.
        std::vector<unsigned char> bytes;
        if (!file.ReadAll(std::size_t(1) << 32, bytes, error)) return false;
        WebPBitstreamFeatures features;
        if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
            return (error = "not a WebP image libwebp reads", false);
        const WebPData data = {bytes.data(), bytes.size()};
        WebPDemuxer* demux = WebPDemux(&data);
        if (!demux) return (error = "a WebP file whose container libwebp does not read", false);
        const uint32_t frames = WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT);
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
        if (features.has_animation)
            return (error = "an animated WebP of " + std::to_string(frames) +
                            " frames; the tool converts still images (take a frame out first, e.g. with webpmux -get frame 1)",
                    false);
        if (!CheckDeclaredSize(features.width, features.height, maxPixels, error)) return false;
        m_width = features.width;
        m_height = features.height;
        m_channels = features.has_alpha ? 4 : 3;
        m_bits = 8;
        info.bitsPerSample = 8;
        info.hasAlpha = features.has_alpha != 0;
        m_pixels.resize(RowBytes() * std::size_t(m_height));
        const uint8_t* decoded =
            features.has_alpha
                ? WebPDecodeRGBAInto(bytes.data(), bytes.size(), m_pixels.data(), m_pixels.size(), int(RowBytes()))
                : WebPDecodeRGBInto(bytes.data(), bytes.size(), m_pixels.data(), m_pixels.size(), int(RowBytes()));
        if (!decoded) return (error = "corrupt or truncated WebP data", false);
        return true;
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
    std::vector<unsigned char> m_pixels;
    int m_next = 0;
};

}  // namespace

std::unique_ptr<vyr_imagefile::BandReader> OpenWebpReader(const InputFile& file, long long maxPixels,
                                                          vyr_imagefile::ImageFileInfo& info, std::string& error) {
    std::unique_ptr<WebpBandReader> reader(new WebpBandReader);
    info.kind = vyr_imagefile::ImageFile_WebP;
    if (!reader->Open(file, maxPixels, info, error)) return nullptr;
    return reader;
}

}  // namespace vyr_imagefile
