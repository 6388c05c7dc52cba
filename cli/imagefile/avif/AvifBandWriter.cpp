// AVIF files through libavif (and its AV1 encoder aom): RGB or RGBA rows
// gathered whole, as libavif encodes whole images; 8-bit sources stay 8
// bits, 16-bit ones become 10 bits (or 12 with --bits 12). Lossy at
// --quality (4:4:4 YCbCr), or lossless (--lossless: RGB kept as RGB). The
// destination profile goes in as the ICC colr box and, when it has code
// points, its primaries and transfer as the nclx values; the Exif and XMP
// as the image's Exif and XMP items (AVIF holds no IPTC and no resolution
// field). (libheif's AVIF
// encoding through aom fails at 10 bits and lossless on Debian 12, which is
// why AVIF is written here and read through libheif.) aom encodes on
// WriteOptions::threads threads; its lossy bytes then differ a little from
// one thread's (aom's threads code some blocks otherwise), as close to the
// source.
#include <avif/avif.h>

#include <algorithm>
#include <cstring>

#include "cli/imagefile/ImageFileCodecs.h"
#include "cli/imagefile/StoredBits.h"

namespace vyr_imagefile {
namespace {

class AvifBandWriter : public vyr_imagefile::BandWriter {
public:
    bool Create(const std::string& path, const vyr_imagefile::OutputGeometry& geometry, const std::vector<unsigned char>& icc,
                const MetadataToWrite& metadata, const vyr_imagefile::WriteOptions& options, std::string& error) {
        if (geometry.channels < 3)
            return (error = "AVIF files are written with RGB or RGBA pixels, not gray: name an RGB destination with --to", false);
        m_path = path;
        m_geometry = geometry;
        m_icc = icc;
        m_exif = metadata.exif;
        m_xmp = metadata.xmp;
        if (!metadata.iptc.empty()) m_leftOut.push_back("the IPTC is left out: AVIF has no place for it");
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
        const uint32_t depth = uint32_t(StoredBits(ImageFile_AVIF, m_geometry.bits, m_options));
        avifImage* image = avifImageCreate(m_geometry.width, m_geometry.height, depth, AVIF_PIXEL_FORMAT_YUV444);
        if (!image) return (error = "no memory for the AVIF image", false);
        image->yuvRange = AVIF_RANGE_FULL;
        image->matrixCoefficients = m_options.lossless ? AVIF_MATRIX_COEFFICIENTS_IDENTITY : AVIF_MATRIX_COEFFICIENTS_BT601;
        image->colorPrimaries = AVIF_COLOR_PRIMARIES_UNSPECIFIED;
        image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_UNSPECIFIED;
        if (m_options.writeCodePoints) {
            image->colorPrimaries = avifColorPrimaries(m_options.codePoints[0]);
            image->transferCharacteristics = avifTransferCharacteristics(m_options.codePoints[1]);
        }
        if (!m_icc.empty()) avifImageSetProfileICC(image, m_icc.data(), m_icc.size());
        if (!m_exif.empty()) avifImageSetMetadataExif(image, m_exif.data(), m_exif.size());
        if (!m_xmp.empty())
            avifImageSetMetadataXMP(image, reinterpret_cast<const uint8_t*>(m_xmp.data()), m_xmp.size());
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, image);
        rgb.format = m_geometry.channels == 4 ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
        rgb.depth = uint32_t(m_geometry.bits);
        rgb.pixels = m_pixels.data();
        rgb.rowBytes = uint32_t(m_geometry.RowBytes());
        avifResult result = avifImageRGBToYUV(image, &rgb);
        avifEncoder* encoder = result == AVIF_RESULT_OK ? avifEncoderCreate() : nullptr;
        avifRWData out = AVIF_DATA_EMPTY;
        if (encoder) {
            // --quality 100..1 as AV1 quantizers 0..63 (0 is lossless).
            const int quantizer = m_options.lossless ? AVIF_QUANTIZER_LOSSLESS
                                                     : std::clamp((100 - m_options.jpegQuality) * 63 / 99, 0, 63);
            encoder->minQuantizer = encoder->maxQuantizer = quantizer;
            encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha =
                m_options.lossless ? AVIF_QUANTIZER_LOSSLESS : quantizer;
            encoder->speed = 8;
            // aom refuses more than 64 threads (it then fails the encoding).
            encoder->maxThreads = std::clamp(m_options.threads, 1, 64);
            result = avifEncoderWrite(encoder, image, &out);
            avifEncoderDestroy(encoder);
        } else if (result == AVIF_RESULT_OK) {
            result = AVIF_RESULT_OUT_OF_MEMORY;
        }
        avifImageDestroy(image);
        if (result != AVIF_RESULT_OK) {
            avifRWDataFree(&out);
            return (error = std::string("libavif: ") + avifResultToString(result), false);
        }
        FileCloser file;
        bool ok = file.Open(m_path, "wb", error);
        ok = ok && std::fwrite(out.data, 1, out.size, file.f) == out.size && file.Close();
        avifRWDataFree(&out);
        if (!ok) return (error = "cannot write " + m_path, false);
        return true;
    }

private:
    std::string m_path;
    vyr_imagefile::OutputGeometry m_geometry;
    std::vector<unsigned char> m_icc, m_exif;
    std::string m_xmp;
    vyr_imagefile::WriteOptions m_options;
    std::vector<unsigned char> m_pixels;
};

}  // namespace

std::unique_ptr<vyr_imagefile::BandWriter> CreateAvifWriter(const std::string& path, const vyr_imagefile::OutputGeometry& geometry,
                                                            const std::vector<unsigned char>& icc,
                                                            const vyr_imagefile::MetadataToWrite& metadata,
                                                            const vyr_imagefile::WriteOptions& options, std::string& error) {
    std::unique_ptr<AvifBandWriter> writer(new AvifBandWriter);
    if (!writer->Create(path, geometry, icc, metadata, options, error)) return nullptr;
    return writer;
}

}  // namespace vyr_imagefile
