// JPEG XL files through libjxl: gray or RGB rows, with or without alpha, 8
// or 16 bits kept, gathered whole (libjxl 0.7 encodes whole frames); lossy
// at --quality (mapped to a Butteraugli distance as cjxl maps it) or
// lossless (--lossless), the destination's colour as JPEG XL's own colour
// encoding when its code points are ones that encoding holds (which is how
// a JPEG XL says PQ or HLG, and what its decoders turn into an ICC profile
// of their own), else its profile embedded as ICC; the Exif and XMP in the
// container's Exif and xml boxes (JPEG XL holds no IPTC and no resolution
// field). libjxl encodes on a runner of WriteOptions::threads threads.
#include <jxl/encode.h>
#include <jxl/thread_parallel_runner_cxx.h>

#include <cstring>

#include "cli/imagefile/ImageFileCodecs.h"

namespace vyr_imagefile {
namespace {

// JPEG XL's colour encoding of RGB code points, when it has one.
bool EncodingOf(const unsigned char cp[4], JxlColorEncoding& c) {
    std::memset(&c, 0, sizeof c);
    c.color_space = JXL_COLOR_SPACE_RGB;
    c.white_point = JXL_WHITE_POINT_D65;
    c.rendering_intent = JXL_RENDERING_INTENT_RELATIVE;
    switch (cp[0]) {
        case 1: c.primaries = JXL_PRIMARIES_SRGB; break;
        case 9: c.primaries = JXL_PRIMARIES_2100; break;
        case 12: c.primaries = JXL_PRIMARIES_P3; break;
        case 11:
            c.primaries = JXL_PRIMARIES_P3;
            c.white_point = JXL_WHITE_POINT_DCI;
            break;
        default: return false;
    }
    switch (cp[1]) {
        case 1: case 6: case 14: case 15: c.transfer_function = JXL_TRANSFER_FUNCTION_709; break;
        case 8: c.transfer_function = JXL_TRANSFER_FUNCTION_LINEAR; break;
        case 13: c.transfer_function = JXL_TRANSFER_FUNCTION_SRGB; break;
        case 16: c.transfer_function = JXL_TRANSFER_FUNCTION_PQ; break;
        case 18: c.transfer_function = JXL_TRANSFER_FUNCTION_HLG; break;
        case 4: case 5:
            // JPEG XL keeps the encoding's exponent: 1/2.2, 1/2.8.
            c.transfer_function = JXL_TRANSFER_FUNCTION_GAMMA;
            c.gamma = cp[1] == 4 ? 1 / 2.2 : 1 / 2.8;
            break;
        default: return false;
    }
    return true;
}

struct Encoder {
    JxlEncoder* e = JxlEncoderCreate(nullptr);
    ~Encoder() {
        if (e) JxlEncoderDestroy(e);
    }
};

class JxlBandWriter : public vyr_imagefile::BandWriter {
public:
    bool Create(const std::string& path, const vyr_imagefile::OutputGeometry& geometry, const std::vector<unsigned char>& icc,
                const MetadataToWrite& metadata, const vyr_imagefile::WriteOptions& options, std::string& error) {
        m_path = path;
        m_geometry = geometry;
        m_icc = icc;
        m_exif = metadata.exif;
        m_xmp = metadata.xmp;
        m_orientation = metadata.orientation;
        if (!metadata.iptc.empty()) m_leftOut.push_back("the IPTC is left out: JPEG XL has no place for it");
        m_options = options;
        m_pixels.resize(geometry.RowBytes() * std::size_t(geometry.height));
        FileCloser probe;  // a file that cannot be made fails before the conversion
        return probe.Open(path, "wb", error);
    }

    bool WriteBand(vyr_imagefile::Band& band, std::string& error) override {
        if (band.firstRow < 0 || band.firstRow + band.rows > m_geometry.height)
            return (error = "a band past the image's last row", false);
        std::memcpy(m_pixels.data() + m_geometry.RowBytes() * std::size_t(band.firstRow), band.pixels.data(),
                    m_geometry.RowBytes() * std::size_t(band.rows));
        return true;
    }

    bool Finish(std::string& error) override {
        // One thread encodes on the calling thread, without a runner; the
        // runner outlives the encoder that uses it.
        const int threads = m_options.threads;
        JxlThreadParallelRunnerPtr runner =
            threads > 1 ? JxlThreadParallelRunnerMake(nullptr, std::size_t(threads)) : nullptr;
        Encoder enc;
        if (!enc.e) return (error = "no memory for libjxl", false);
        if (threads > 1 && (!runner || JxlEncoderSetParallelRunner(enc.e, JxlThreadParallelRunner, runner.get()) !=
                                           JXL_ENC_SUCCESS))
            return (error = "libjxl could not start its encoding threads", false);
        const bool alpha = m_geometry.channels == 2 || m_geometry.channels == 4;
        JxlBasicInfo basic;
        JxlEncoderInitBasicInfo(&basic);
        basic.xsize = uint32_t(m_geometry.width);
        basic.ysize = uint32_t(m_geometry.height);
        // The Exif Orientation in the codestream, which JPEG XL is shown by
        // (its readers ignore the Exif's).
        if (m_orientation >= 1 && m_orientation <= 8) basic.orientation = JxlOrientation(m_orientation);
        basic.bits_per_sample = uint32_t(m_geometry.bits);
        basic.num_color_channels = m_geometry.channels <= 2 ? 1 : 3;
        basic.num_extra_channels = alpha ? 1 : 0;
        basic.alpha_bits = alpha ? uint32_t(m_geometry.bits) : 0;
        basic.alpha_premultiplied = m_geometry.premultiplied;
        basic.uses_original_profile = m_options.lossless ? JXL_TRUE : JXL_FALSE;
        JxlColorEncoding own;
        const bool encoded = m_options.writeCodePoints && basic.num_color_channels == 3 && EncodingOf(m_options.codePoints, own);
        // The peak an HDR image's light may reach: PQ's 10000 cd/m^2, HLG's
        // nominal display's 1000.
        if (encoded && own.transfer_function == JXL_TRANSFER_FUNCTION_PQ) basic.intensity_target = 10000;
        if (encoded && own.transfer_function == JXL_TRANSFER_FUNCTION_HLG) basic.intensity_target = 1000;
        if (JxlEncoderSetBasicInfo(enc.e, &basic) != JXL_ENC_SUCCESS) return (error = "libjxl refuses the image's layout", false);
        if (encoded) {
            if (JxlEncoderSetColorEncoding(enc.e, &own) != JXL_ENC_SUCCESS)
                return (error = "libjxl refuses the colour encoding of the destination's code points", false);
        } else if (!m_icc.empty() && JxlEncoderSetICCProfile(enc.e, m_icc.data(), m_icc.size()) != JXL_ENC_SUCCESS) {
            return (error = "libjxl refuses the destination profile", false);
        }
        if (!encoded && m_icc.empty()) {
            JxlColorEncoding srgb;
            JxlColorEncodingSetToSRGB(&srgb, basic.num_color_channels == 1);
            JxlEncoderSetColorEncoding(enc.e, &srgb);
        }
        if (!m_exif.empty() || !m_xmp.empty()) {
            // The Exif box starts with the offset of the TIFF header in it (0).
            std::vector<unsigned char> exif(4, 0);
            exif.insert(exif.end(), m_exif.begin(), m_exif.end());
            const bool ok = JxlEncoderUseBoxes(enc.e) == JXL_ENC_SUCCESS &&
                            (m_exif.empty() || JxlEncoderAddBox(enc.e, "Exif", exif.data(), exif.size(), JXL_FALSE) ==
                                                   JXL_ENC_SUCCESS) &&
                            (m_xmp.empty() || JxlEncoderAddBox(enc.e, "xml ", reinterpret_cast<const uint8_t*>(m_xmp.data()),
                                                               m_xmp.size(), JXL_FALSE) == JXL_ENC_SUCCESS);
            if (!ok) return (error = "libjxl refuses the metadata", false);
            JxlEncoderCloseBoxes(enc.e);
        }
        JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc.e, nullptr);
        if (!settings) return (error = "no memory for libjxl", false);
        if (m_options.lossless) {
            JxlEncoderSetFrameLossless(settings, JXL_TRUE);
        } else {
            const int q = m_options.jpegQuality;
            const float distance = q >= 100 ? 0.0f : q >= 30 ? 0.1f + float(100 - q) * 0.09f
                                                              : 6.4f + float(30 - q) * 0.33f;  // cjxl's mapping
            JxlEncoderSetFrameDistance(settings, distance < 0.1f ? 0.1f : distance);
        }
        const JxlPixelFormat format = {uint32_t(m_geometry.channels), m_geometry.bits == 8 ? JXL_TYPE_UINT8 : JXL_TYPE_UINT16,
                                       JXL_LITTLE_ENDIAN, 0};
        if (JxlEncoderAddImageFrame(settings, &format, m_pixels.data(), m_pixels.size()) != JXL_ENC_SUCCESS)
            return (error = "libjxl could not take the image (error " + std::to_string(int(JxlEncoderGetError(enc.e))) + ")",
                    false);
        JxlEncoderCloseInput(enc.e);
        std::vector<unsigned char> out(65536);
        uint8_t* next = out.data();
        std::size_t avail = out.size();
        JxlEncoderStatus status;
        while ((status = JxlEncoderProcessOutput(enc.e, &next, &avail)) == JXL_ENC_NEED_MORE_OUTPUT) {
            const std::size_t used = std::size_t(next - out.data());
            out.resize(out.size() * 2);
            next = out.data() + used;
            avail = out.size() - used;
        }
        if (status != JXL_ENC_SUCCESS)
            return (error = "libjxl could not encode the image (error " + std::to_string(int(JxlEncoderGetError(enc.e))) + ")",
                    false);
        out.resize(std::size_t(next - out.data()));
        std::vector<unsigned char>().swap(m_pixels);
        FileCloser file;
        if (!file.Open(m_path, "wb", error)) return false;
        if (std::fwrite(out.data(), 1, out.size(), file.f) != out.size() || !file.Close())
            return (error = "cannot write " + m_path, false);
        return true;
    }

private:
    std::string m_path;
    vyr_imagefile::OutputGeometry m_geometry;
    std::vector<unsigned char> m_icc, m_exif;
    std::string m_xmp;
    int m_orientation = 0;
    vyr_imagefile::WriteOptions m_options;
    std::vector<unsigned char> m_pixels;
};

}  // namespace

std::unique_ptr<vyr_imagefile::BandWriter> CreateJxlWriter(const std::string& path, const vyr_imagefile::OutputGeometry& geometry,
                                                           const std::vector<unsigned char>& icc,
                                                           const vyr_imagefile::MetadataToWrite& metadata,
                                                           const vyr_imagefile::WriteOptions& options, std::string& error) {
    std::unique_ptr<JxlBandWriter> writer(new JxlBandWriter);
    if (!writer->Create(path, geometry, icc, metadata, options, error)) return nullptr;
    return writer;
}

}  // namespace vyr_imagefile
