// Converts bands of interleaved rows through one transform of the library,
// shared by every thread that converts: gray, RGB or CMYK rows into gray,
// RGB or CMYK rows. RGB to RGB on Little CMS goes through one-plane B,G,R,X images,
// which its transforms convert without repacking; everything else is
// spread into planar images (a gray plane is a one-sample image). Alpha is
// copied as it is.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/pipeline/ConversionKey.h"
#include "cli/pipeline/HdrConverter.h"
#include "cli/pipeline/SharedTransform.h"
#include "cli/pipeline/TransformCache.h"
#include "profile/VYRColorManagementProfile.h"
#include "transform/VYRColorManagementTransform.h"

namespace vyr_cli {

class BandConverter {
public:
    // Memory of one converting thread, reused from band to band.
    struct Scratch {
        std::vector<unsigned char> source, destination, straight;
        std::vector<double> light;  // an HDR conversion's linear light
    };

    BandConverter() = default;
    BandConverter(const BandConverter&) = delete;
    BandConverter& operator=(const BandConverter&) = delete;

    // Builds the transform from `from` to `to` for rows `width` pixels wide
    // of `bits`-bit samples, of 1 (gray), 3 (RGB) or 4 (CMYK) colours on
    // each side, with an alpha sample when `alpha`, with `options` (black-point
    // compensation, ink limit, soft proof) when given. With a cache, the
    // transform comes from it (built there on a miss), keyed with
    // `profiles`, the digests of the bytes of `from`, `to` and the options'
    // proofing profile.
    bool Create(const VYRColorManagementProfile& from, const VYRColorManagementProfile& to, uint32_t intent,
                int width, int bits, int sourceColours, int destinationColours, bool alpha,
                const VYRTransformOptions* options, std::string& error, TransformCache* cache = nullptr,
                const ConversionProfiles& profiles = ConversionProfiles());
    // The same for gray or RGB sides, without options.
    bool Create(const VYRColorManagementProfile& from, const VYRColorManagementProfile& to, uint32_t intent,
                int width, int bits, bool sourceGray, bool destinationGray, bool alpha, std::string& error) {
        return Create(from, to, intent, width, bits, sourceGray ? 1 : 3, destinationGray ? 1 : 3, alpha, nullptr,
                      error);
    }
    // Builds the transform from CIELab D50 samples (ICC's v4 encoding,
    // TYPE_Lab_8 or TYPE_Lab_16, interleaved, an alpha after them when
    // `alpha`) into `destinationColours` colours (1, 3 or 4) of the profile
    // `to` (its bytes), on Little CMS whichever engine converts the rest:
    // the library's transforms take gray, RGB and CMYK samples only. Little
    // CMS evaluates every stage without optimising the pipeline into a
    // grid: its exact evaluation of Lab into the destination. With a
    // cache, the transform comes from it.
    bool CreateFromLab(const std::vector<unsigned char>& to, uint32_t intent, int width, int bits,
                       int destinationColours, bool alpha, bool blackPointCompensation, std::string& error,
                       TransformCache* cache = nullptr);
    // Builds a conversion into HDR (HdrConverter.h) instead of a transform:
    // rows of `sourceColours` colours (and an alpha) into 16-bit RGB (and
    // the alpha) of the HDR destination `to`. `note` says what is done.
    bool CreateHdr(const VYRColorManagementProfile& from, const VYRColorManagementProfile& to, uint32_t intent,
                   bool blackPointCompensation, int width, int bits, int sourceColours, bool alpha, double whiteNits,
                   std::string& note, std::string& error);
    // The content light level of what was converted into HDR since the last
    // call (HdrConverter::TakeContentLightLevel); zero for other conversions.
    vyr_imagefile::ContentLightLevel TakeContentLightLevel() const {
        return m_hdr ? m_hdr->TakeContentLightLevel() : vyr_imagefile::ContentLightLevel();
    }
    // The bits of the converted samples: the source's, 16 into HDR.
    int OutputBits() const { return m_hdr ? 16 : m_bits; }
    // Colour samples premultiplied by the alpha: on the source side they are
    // divided by it before the conversion, on the destination side the
    // converted ones multiplied by it again (rounded to the nearest code).
    void SetPremultiplied(bool source, bool destination) {
        m_unpremultiply = m_alpha && source;
        m_premultiply = m_alpha && destination && !m_hdr;
    }
    // Converts rows `width` pixels wide from now on (an animation's frames
    // differ in width); only while no thread converts.
    void SetWidth(int width) { m_width = width; }
    // Samples per output pixel: 1 gray, 3 RGB or 4 CMYK, one more with alpha.
    int OutputChannels() const { return m_outColours + (m_alpha ? 1 : 0); }
    // Converts `rows` rows of `inChannels` samples per pixel (1 gray, 2
    // gray + alpha, 3 RGB, 4 RGBA, 4 CMYK, 5 CMYK + alpha) into
    // OutputChannels() samples per pixel.
    // On the planar route `inChannels` is the source's colours, plus one
    // with alpha.
    // Any number of threads may call it at once, each with its own scratch.
    bool Convert(const unsigned char* in, int inChannels, int rows, unsigned char* out, Scratch& scratch) const;

private:
    bool ConvertColours(const unsigned char* in, int inChannels, int rows, unsigned char* out, Scratch& scratch) const;
    bool ConvertQuad(const unsigned char* in, int inChannels, int rows, unsigned char* out, Scratch& scratch) const;
    bool ConvertPlanar(const unsigned char* in, int inChannels, int rows, unsigned char* out, Scratch& scratch) const;
    bool Run(const VYRImage& source, VYRImage& destination) const;

    // The transform, between two profiles or from CIELab, shared with the
    // other converters of the same conversion.
    std::shared_ptr<const SharedTransform> m_shared;
    std::unique_ptr<HdrConverter> m_hdr;
    bool m_quad = false;  // B,G,R,X images rather than planar ones
    int m_width = 0, m_bits = 8;
    bool m_alpha = false;
    int m_inColours = 3, m_outColours = 3;
    bool m_unpremultiply = false, m_premultiply = false;
};

}  // namespace vyr_cli
