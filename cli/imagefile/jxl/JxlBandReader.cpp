// JPEG XL images through libjxl: lossless and lossy, 8 bits, 9 to 16 bits
// (read as 16-bit samples) and floating point (read as 16-bit samples,
// clipped to 0..1), gray or RGB, with or without alpha, decoded whole from
// the file in memory. A colour encoding of JPEG XL's own that ITU-T H.273
// code points tell (sRGB, Display P3, BT.2020, linear, PQ, HLG...) is
// handed on as code points; an embedded ICC profile, or the one libjxl
// makes for other encodings, as the profile. An animation is refused.
#include <jxl/decode.h>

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

class JxlBandReader : public vyr_imagefile::BandReader {
public:
    bool Open(const InputFile& file, long long maxPixels, vyr_imagefile::ImageFileInfo& info, std::string& error) {
        // libjxl decodes from memory: the whole file, read from the one open file.
        std::vector<unsigned char> bytes;
        if (!file.ReadAll(std::size_t(1) << 32, bytes, error)) return false;
        Decoder dec;
        if (!dec.d) return (error = "no memory for libjxl", false);
        if (JxlDecoderSubscribeEvents(dec.d, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) !=
                JXL_DEC_SUCCESS ||
            JxlDecoderSetInput(dec.d, bytes.data(), bytes.size()) != JXL_DEC_SUCCESS)
            return (error = "libjxl refuses the file", false);
        JxlDecoderCloseInput(dec.d);
        JxlBasicInfo basic{};
        JxlPixelFormat format{};
        for (;;) {
            const JxlDecoderStatus status = JxlDecoderProcessInput(dec.d);
            if (status == JXL_DEC_ERROR) return (error = "corrupt JPEG XL data", false);
            if (status == JXL_DEC_NEED_MORE_INPUT) return (error = "truncated JPEG XL data", false);
            if (status == JXL_DEC_BASIC_INFO) {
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
                // The first frame is the image.
                return !m_pixels.empty() || (error = "libjxl gave no pixels", false);
            } else if (status == JXL_DEC_SUCCESS) {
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

std::unique_ptr<vyr_imagefile::BandReader> OpenJxlReader(const InputFile& file, long long maxPixels,
                                                         vyr_imagefile::ImageFileInfo& info, std::string& error) {
    std::unique_ptr<JxlBandReader> reader(new JxlBandReader);
    info.kind = vyr_imagefile::ImageFile_JXL;
    if (!reader->Open(file, maxPixels, info, error)) return nullptr;
    return reader;
}

}  // namespace vyr_imagefile
