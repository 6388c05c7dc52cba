// JPEG XL images through libjxl: lossless and lossy, 8 bits, 9 to 16 bits
// (read as 16-bit samples) and floating point (read as 16-bit samples,
// clipped to 0..1), gray or RGB, with or without alpha, decoded whole from
// the file in memory. A colour encoding of JPEG XL's own that ITU-T H.273
// code points tell (sRGB, Display P3, BT.2020, linear, PQ, HLG...) is
// handed on as code points; an embedded ICC profile, or the one libjxl
// makes for other encodings, as the profile; the Exif and xml boxes for the
// metadata reader. An animation is refused. libjxl decodes its groups on a
// runner of the conversion's threads.
#include <jxl/decode.h>
#include <jxl/thread_parallel_runner_cxx.h>

#include <algorithm>
#include <cstring>

#include "cli/imagefile/ImageFileCodecs.h"
#include "cli/imagefile/InputFile.h"

namespace vyr_imagefile {
namespace {

struct Decoder {
    JxlDecoder* d = JxlDecoderCreate(nullptr);
    ~Decoder() {
        if (d) JxlDecoderDestroy(d);
    }
};

// The code points of a JPEG XL colour encoding, when H.273 has them.
bool CodePointsOf(const JxlColorEncoding& c, unsigned char out[4]) {
    if (c.color_space != JXL_COLOR_SPACE_RGB) return false;
    int primaries = 0;
    if (c.primaries == JXL_PRIMARIES_SRGB && c.white_point == JXL_WHITE_POINT_D65) primaries = 1;
    else if (c.primaries == JXL_PRIMARIES_2100 && c.white_point == JXL_WHITE_POINT_D65) primaries = 9;
    else if (c.primaries == JXL_PRIMARIES_P3 && c.white_point == JXL_WHITE_POINT_D65) primaries = 12;
    else if (c.primaries == JXL_PRIMARIES_P3 && c.white_point == JXL_WHITE_POINT_DCI) primaries = 11;
    else return false;
    switch (c.transfer_function) {
        case JXL_TRANSFER_FUNCTION_709:
        case JXL_TRANSFER_FUNCTION_LINEAR:
        case JXL_TRANSFER_FUNCTION_SRGB:
        case JXL_TRANSFER_FUNCTION_PQ:
        case JXL_TRANSFER_FUNCTION_HLG: break;
        default: return false;
    }
    out[0] = uint8_t(primaries);
    out[1] = uint8_t(c.transfer_function);
    out[2] = 0;
    out[3] = 1;
    return true;
}

// The Exif and XMP boxes ("Exif", "xml ") as libjxl hands them out,
// decompressed when they are Brotli-compressed ("brob") and libjxl has
// Brotli, one at a time into a buffer that grows up to kMaxMetadataBytes (a
// box that decompresses to more is read through and left out).
class MetadataBoxes {
public:
    MetadataBoxes(JxlDecoder* decoder, ImageFileInfo& info) : m_decoder(decoder), m_info(info) {
        m_decompress = JxlDecoderSetDecompressBoxes(decoder, JXL_TRUE) == JXL_DEC_SUCCESS;
    }

    // At JXL_DEC_BOX: ends the box before and starts this one when it is
    // metadata not yet found.
    void Start() {
        End();
        JxlBoxType type;
        if (JxlDecoderGetBoxType(m_decoder, type, m_decompress ? JXL_TRUE : JXL_FALSE) != JXL_DEC_SUCCESS) return;
        if (std::memcmp(type, "Exif", 4) == 0 && m_info.exif.empty()) m_name = "Exif";
        else if (std::memcmp(type, "xml ", 4) == 0 && m_info.xmp.empty()) m_name = "XMP";
        else if (std::memcmp(type, "brob", 4) == 0)
            m_info.metadataLeftOut.push_back("a Brotli-compressed box is left out: this libjxl does not decompress it");
        if (!m_name) return;
        uint64_t raw = 0;
        JxlDecoderGetBoxSizeRaw(m_decoder, &raw);
        m_over = false;
        m_bytes.resize(std::size_t(std::min<uint64_t>(std::max<uint64_t>(raw, 4096), 1 << 20)));
        JxlDecoderSetBoxBuffer(m_decoder, m_bytes.data(), m_bytes.size());
    }

    // At JXL_DEC_BOX_NEED_MORE_OUTPUT: more room for the box.
    void Grow() {
        const std::size_t used = m_bytes.size() - JxlDecoderReleaseBoxBuffer(m_decoder);
        if (m_over || m_bytes.size() * 2 > kMaxMetadataBytes) {
            // Read through into the same buffer, the bytes dropped.
            m_over = true;
            JxlDecoderSetBoxBuffer(m_decoder, m_bytes.data(), m_bytes.size());
            return;
        }
        m_bytes.resize(m_bytes.size() * 2);
        JxlDecoderSetBoxBuffer(m_decoder, m_bytes.data() + used, m_bytes.size() - used);
    }

    // At the next box or the end of the file: the box read, handed on.
    void End() {
        if (!m_name) return;
        const std::size_t used = m_bytes.size() - JxlDecoderReleaseBoxBuffer(m_decoder);
        if (m_over) {
            m_info.metadataLeftOut.push_back(std::string("the ") + m_name +
                                             " box is left out: it holds more than the limit of 16 MB");
        } else if (std::strcmp(m_name, "Exif") == 0) {
            m_info.exif.assign(m_bytes.begin(), m_bytes.begin() + long(used));
        } else {
            m_info.xmp.assign(m_bytes.begin(), m_bytes.begin() + long(used));
        }
        m_name = nullptr;
        std::vector<unsigned char>().swap(m_bytes);
    }

    // The file ended inside a box (truncated or corrupt after the image).
    void Abandon() {
        if (!m_name) return;
        JxlDecoderReleaseBoxBuffer(m_decoder);
        m_info.metadataLeftOut.push_back(std::string("the ") + m_name + " box is left out: the file ends inside it");
        m_name = nullptr;
    }

private:
    JxlDecoder* m_decoder;
    ImageFileInfo& m_info;
    bool m_decompress = false;
    const char* m_name = nullptr;  // the metadata box being read; null when none
    bool m_over = false;
    std::vector<unsigned char> m_bytes;
};

class JxlBandReader : public vyr_imagefile::BandReader {
public:
    bool Open(const InputFile& file, long long maxPixels, int threads, vyr_imagefile::ImageFileInfo& info,
              std::string& error) {
        // libjxl decodes from memory: the whole file, read from the one open file.
        std::vector<unsigned char> bytes;
        if (!file.ReadAll(std::size_t(1) << 32, bytes, error)) return false;
        // One thread decodes on the calling thread, without a runner; the
        // runner outlives the decoder that uses it.
        JxlThreadParallelRunnerPtr runner =
            threads > 1 ? JxlThreadParallelRunnerMake(nullptr, std::size_t(threads)) : nullptr;
        Decoder dec;
        if (!dec.d) return (error = "no memory for libjxl", false);
        if (threads > 1 && (!runner || JxlDecoderSetParallelRunner(dec.d, JxlThreadParallelRunner, runner.get()) !=
                                           JXL_DEC_SUCCESS))
            return (error = "libjxl could not start its decoding threads", false);
        if (JxlDecoderSubscribeEvents(dec.d, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE |
                                                 JXL_DEC_BOX) != JXL_DEC_SUCCESS ||
            JxlDecoderSetInput(dec.d, bytes.data(), bytes.size()) != JXL_DEC_SUCCESS)
            return (error = "libjxl refuses the file", false);
        JxlDecoderCloseInput(dec.d);
        JxlBasicInfo basic{};
        JxlPixelFormat format{};
        // The pixels as stored, their orientation handed on as JPEG's Exif
        // Orientation is: libjxl turning them would hold another copy of the
        // image in floating point (three times the memory for a 90-degree
        // turn).
        if (JxlDecoderSetKeepOrientation(dec.d, JXL_TRUE) != JXL_DEC_SUCCESS)
            return (error = "libjxl refuses to keep the orientation", false);
        info.codecMetadata = true;
        MetadataBoxes boxes(dec.d, info);
        bool imageRead = false;
        for (;;) {
            const JxlDecoderStatus status = JxlDecoderProcessInput(dec.d);
            if (imageRead && (status == JXL_DEC_ERROR || status == JXL_DEC_NEED_MORE_INPUT)) {
                // What follows the image is damaged: the image stands.
                boxes.Abandon();
                return true;
            }
            if (status == JXL_DEC_ERROR) return (error = "corrupt JPEG XL data", false);
            if (status == JXL_DEC_NEED_MORE_INPUT) return (error = "truncated JPEG XL data", false);
            if (status == JXL_DEC_BOX) {
                boxes.Start();
            } else if (status == JXL_DEC_BOX_NEED_MORE_OUTPUT) {
                boxes.Grow();
            } else if (status == JXL_DEC_BASIC_INFO) {
                if (JxlDecoderGetBasicInfo(dec.d, &basic) != JXL_DEC_SUCCESS) return (error = "corrupt JPEG XL header", false);
                if (basic.have_animation) return (error = "an animated JPEG XL; the tool converts still images", false);
                if (!CheckDeclaredSize(basic.xsize, basic.ysize, maxPixels, error)) return false;
                const bool alpha = basic.alpha_bits > 0;
                const bool wide = basic.bits_per_sample > 8 || basic.exponent_bits_per_sample > 0;
                m_width = int(basic.xsize);
                m_height = int(basic.ysize);
                m_channels = int(basic.num_color_channels) + (alpha ? 1 : 0);
                m_bits = wide ? 16 : 8;
                info.bitsPerSample = basic.exponent_bits_per_sample > 0 ? 16 : int(basic.bits_per_sample);
                if (basic.exponent_bits_per_sample > 0) info.note = "floating-point samples read as 16 bits, clipped to 0..1";
                info.hasAlpha = alpha;
                info.premultipliedAlpha = alpha && basic.alpha_premultiplied;
                info.wasGray = basic.num_color_channels == 1;
                info.orientation = basic.orientation >= 1 && basic.orientation <= 8 ? int(basic.orientation) : 1;
                format = {uint32_t(m_channels), wide ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8, JXL_LITTLE_ENDIAN, 0};
            } else if (status == JXL_DEC_COLOR_ENCODING) {
                JxlColorEncoding encoding{};
                const bool encoded = JxlDecoderGetColorAsEncodedProfile(dec.d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                                                        &encoding) == JXL_DEC_SUCCESS;
                if (encoded && CodePointsOf(encoding, info.codePoints)) {
                    info.hasCodePoints = true;
                } else {
                    std::size_t size = 0;
                    if (JxlDecoderGetICCProfileSize(dec.d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) == JXL_DEC_SUCCESS &&
                        size > 0) {
                        info.iccProfile.resize(size);
                        if (JxlDecoderGetColorAsICCProfile(dec.d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                                           info.iccProfile.data(), size) != JXL_DEC_SUCCESS)
                            info.iccProfile.clear();
                    }
                }
            } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
                std::size_t size = 0;
                if (JxlDecoderImageOutBufferSize(dec.d, &format, &size) != JXL_DEC_SUCCESS ||
                    size != RowBytes() * std::size_t(m_height))
                    return (error = "libjxl asks for an unexpected buffer", false);
                m_pixels.resize(size);
                if (JxlDecoderSetImageOutBuffer(dec.d, &format, m_pixels.data(), size) != JXL_DEC_SUCCESS)
                    return (error = "libjxl refuses the buffer", false);
            } else if (status == JXL_DEC_FULL_IMAGE) {
                // The first frame is the image; the boxes after it are read on.
                if (m_pixels.empty()) return (error = "libjxl gave no pixels", false);
                imageRead = true;
            } else if (status == JXL_DEC_SUCCESS) {
                boxes.End();
                return !m_pixels.empty() || (error = "a JPEG XL file without an image", false);
            }
        }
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

std::unique_ptr<vyr_imagefile::BandReader> OpenJxlReader(const InputFile& file, long long maxPixels, int threads,
                                                         vyr_imagefile::ImageFileInfo& info, std::string& error) {
    std::unique_ptr<JxlBandReader> reader(new JxlBandReader);
    info.kind = vyr_imagefile::ImageFile_JXL;
    if (!reader->Open(file, maxPixels, threads, info, error)) return nullptr;
    return reader;
}

}  // namespace vyr_imagefile
