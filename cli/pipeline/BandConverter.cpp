/*
 * Turns bands of interleaved pixels into another colour space by one of four routes, fixed when
 * the converter is created. CIELab rows go straight through a Little CMS transform, HDR rows
 * through an HdrConverter, RGB to RGB on Little CMS through B,G,R,X rows, and the rest through
 * separate planes. A create call must succeed before Convert is used, and SetPremultiplied comes
 * after it, because it reads the alpha and HDR state set there. Converting changes only the
 * caller's scratch and output and takes the shared transform's lock where its engine needs it, so
 * threads can share one converter.
 */
#include "cli/pipeline/BandConverter.h"

#include <lcms2.h>

#include <algorithm>
#include <cstring>

#include "cli/pipeline/QuadRows.h"
#include "host/image/VYRImage.h"

namespace vyr_cli {
namespace {

// The colour planes only (alpha is copied aside): 1 gray, 3 RGB, 4 CMYK.
VYRPixelType PlanarType(int planes, int bits) {
    return VYRPixelType(planes, bits == 16 ? PixelSize_16U : PixelSize_8U,
                        planes == 1 ? PixelFormat_Gray : planes == 4 ? PixelFormat_CMYK : PixelFormat_RGB);
}

const char* ModelName(int colours) { return colours == 1 ? "GRAY" : colours == 4 ? "CMYK" : "RGB"; }

// Lays `planes` planes of `rows` rows over `memory`, one plane after the other.
void PlanarView(VYRImage& image, unsigned char* memory, int width, int rows, int planes, int bits) {
    image.SetGeometry(width, rows, PlanarType(planes, bits));
    // Rows are packed without padding, which keeps the planes where Deinterleave and Interleave
    // expect them: 100 pixels of 16 bits make rows of 200 bytes, and with 10 rows plane 1 starts
    // at byte 2000.
    const std::size_t rowBytes = std::size_t(width) * std::size_t(bits / 8);
    image.SetRowByteSize(int(rowBytes));
    for (int p = 0; p < planes; ++p) image.SetChannelBufferAddress(memory + rowBytes * std::size_t(rows) * p, p);
}

// Pixels converted at a time on the B,G,R,X route.
constexpr std::size_t kQuadChunkPixels = 8192;

// `rows` rows of B,G,R,X pixels over `memory`.
void QuadView(VYRImage& image, unsigned char* memory, int width, int rows, int bits) {
    image.SetGeometry(width, rows, VYRPixelType(1, bits == 16 ? PixelSize_16U : PixelSize_8U, PixelFormat_XRGB));
    image.SetRowByteSize(int(std::size_t(width) * 4 * std::size_t(bits / 8)));
    image.SetChannelBufferAddress(memory, 0);
}

// `count` pixels of `channels` interleaved samples into `channels` planes
// `planeSamples` samples apart, and back.
template <class T>
void Deinterleave(const T* in, int channels, std::size_t count, T* out, std::size_t planeSamples) {
    // With 4 channels, sample 3 of pixel 2 is read from in[11] and lands at index 2 of the fourth
    // plane.
    for (int c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < count; ++i) out[planeSamples * std::size_t(c) + i] = in[i * std::size_t(channels) + std::size_t(c)];
}
template <class T>
void Interleave(const T* in, std::size_t planeSamples, int channels, std::size_t count, T* out) {
    for (int c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < count; ++i) out[i * std::size_t(channels) + std::size_t(c)] = in[planeSamples * std::size_t(c) + i];
}

// Colour samples multiplied by the alpha (the last sample of a pixel) into
// straight ones, rounded to the nearest code; under a zero alpha the colour
// is lost and becomes 0.
template <class T>
void Unpremultiply(T* pixels, int channels, std::size_t count) {
    // The largest code of the sample type, 255 or 65535; the outer cast is needed because ~ works
    // on a promoted int and would give -1.
    const uint32_t top = T(~T(0));
    for (std::size_t i = 0; i < count; ++i, pixels += channels) {
        // Adding half the divisor rounds to nearest: 64 under alpha 128 gives (64 * 255 + 64) /
        // 128 = 128. A colour above its alpha would pass the top code, as 200 under alpha 100
        // gives 510, and is capped at 255.
        const uint32_t a = pixels[channels - 1];
        for (int c = 0; c < channels - 1; ++c)
            pixels[c] = a == 0 ? T(0) : T(std::min<uint64_t>(top, (uint64_t(pixels[c]) * top + a / 2) / a));
    }
}
// Straight colour samples multiplied by the alpha, rounded to the nearest code.
template <class T>
void Premultiply(T* pixels, int channels, std::size_t count) {
    const uint32_t top = T(~T(0));
    for (std::size_t i = 0; i < count; ++i, pixels += channels) {
        // The inverse of the step above up to rounding: 128 under alpha 128 gives (128 * 128 +
        // 127) / 255 = 64. The alpha sample itself is left alone.
        const uint32_t a = pixels[channels - 1];
        for (int c = 0; c < channels - 1; ++c) pixels[c] = T((uint64_t(pixels[c]) * a + top / 2) / top);
    }
}

}  // namespace

namespace {

// Converts through `shared`, taking turns where its engine needs them.
bool RunThrough(const SharedTransform& shared, const VYRImage& source, VYRImage& destination) {
    if (!shared.takeTurns) return shared.transform->Transform(&source, &destination, nullptr);
    // The lock belongs to the shared transform, so threads of different converters that got the
    // same transform from the cache also wait for one another.
    std::lock_guard<std::mutex> turn(shared.turn);
    return shared.transform->Transform(&source, &destination, nullptr);
}

}  // namespace

bool BandConverter::Create(const VYRColorManagementProfile& from, const VYRColorManagementProfile& to,
                           uint32_t intent, int width, int bits, int sourceColours, int destinationColours,
                           bool alpha, const VYRTransformOptions* options, std::string& error, TransformCache* cache,
                           const ConversionProfiles& profiles) {
    m_width = width;
    m_bits = bits;
    m_alpha = alpha;
    m_inColours = sourceColours;
    m_outColours = destinationColours;
    // Both are dropped first, so that a failed call leaves no earlier conversion behind for
    // Convert to use by mistake.
    m_hdr.reset();
    m_shared.reset();
    const bool quad = from.GetAPI_ID() == API_LCMS && sourceColours == 3 && destinationColours == 3;
    m_quad = quad;
    // Run directly, or handed to the cache to run on a miss. It returns null with `error` set on
    // failure, and what it builds depends on neither the width nor the alpha, so converters that
    // differ only in those can share it.
    auto build = [&]() -> std::shared_ptr<const SharedTransform> {
        auto shared = std::make_shared<SharedTransform>();
        // Only Little CMS transforms convert on several threads at once; the
        // other engine's conversions take turns.
        shared->takeTurns = from.GetAPI_ID() != API_LCMS;
        shared->transform.reset(VYRColorManagementTransform::GetNewInstance(from.GetAPI_ID()));
        if (!shared->transform) {
            error = "this engine has no transforms";
            return nullptr;
        }
        const VYRPixelSize size = bits == 16 ? PixelSize_16U : PixelSize_8U;
        const VYRPixelType in = quad ? VYRPixelType(1, size, PixelFormat_XRGB) : PlanarType(sourceColours, bits);
        const VYRPixelType out = quad ? VYRPixelType(1, size, PixelFormat_XRGB) : PlanarType(destinationColours, bits);
        const char* engine = from.GetAPI_ID() == API_LCMS ? "lcms" : "icm";
        const std::string pixels = std::string(ModelName(sourceColours)) + " " + std::to_string(bits) +
                                   "-bit pixels into " + ModelName(destinationColours) + " ones";
        // Transforms with options, and every CMYK one (which the library then
        // evaluates exactly), through CreateWithOptions; the others as before.
        const bool withOptions = options || sourceColours == 4 || destinationColours == 4;
        // CMYK without options still takes the first branch, with default options in their place.
        const bool created =
            withOptions ? shared->transform->CreateWithOptions(&from, &in, &to, &out, intent,
                                                               options ? *options : VYRTransformOptions())
                        : shared->transform->Create(&from, &in, &to, &out, intent);
        if (!created) {
            error = std::string("engine ") + engine + " cannot build a transform of " + pixels +
                    " between these profiles";
            return nullptr;
        }
        // The B,G,R,X route returns without the trial below, which covers planar formats only.
        if (quad) return shared;
        // An engine may build a transform for planar formats it then does not
        // convert (the ICM engine's bitmaps take RGB into gray in no format):
        // one pixel tells before any row is read.
        unsigned char probeIn[4 * 2] = {}, probeOut[4 * 2] = {};
        // The buffers hold the largest pixel there is, 4 colours of 2 bytes. Alpha has no part in
        // the trial because the planar route never shows it to the transform.
        VYRImage probeSource, probeDestination;
        PlanarView(probeSource, probeIn, 1, 1, sourceColours, bits);
        PlanarView(probeDestination, probeOut, 1, 1, destinationColours, bits);
        if (!RunThrough(*shared, probeSource, probeDestination)) {
            error = std::string("engine ") + engine + " cannot convert " + pixels;
            return nullptr;
        }
        return shared;
    };
    // The digests in `profiles` are all the key is given of `from` and `to`, so they must be those
    // of these two profiles; otherwise a transform of other profiles could be returned.
    m_shared = cache ? cache->Get(ConversionKey::Between(from.GetAPI_ID(), profiles, intent, bits, sourceColours,
                                                         destinationColours, options),
                                  build)
                     : build();
    return m_shared != nullptr;
}

bool BandConverter::CreateFromLab(const std::vector<unsigned char>& to, uint32_t intent, int width, int bits,
                                  int destinationColours, bool alpha, bool blackPointCompensation, std::string& error,
                                  TransformCache* cache) {
    m_width = width;
    m_bits = bits;
    m_alpha = alpha;
    m_inColours = 3;
    m_outColours = destinationColours;
    // Convert returns from the Lab route before either alpha step, so flags left from an earlier
    // conversion are cleared here.
    m_unpremultiply = m_premultiply = false;
    m_hdr.reset();
    m_shared.reset();
    auto build = [&]() -> std::shared_ptr<const SharedTransform> {
        const cmsUInt32Number bytes = bits == 16 ? 2 : 1, extra = alpha ? 1 : 0;
        const cmsUInt32Number space =
            destinationColours == 1 ? PT_GRAY : destinationColours == 4 ? PT_CMYK : PT_RGB;
        // These words describe the interleaved rows exactly as Convert passes them: 16-bit Lab
        // with alpha is 8 bytes per pixel, and CMYK with alpha is 10.
        const cmsUInt32Number in = COLORSPACE_SH(PT_Lab) | CHANNELS_SH(3) | EXTRA_SH(extra) | BYTES_SH(bytes);
        const cmsUInt32Number out = COLORSPACE_SH(space) | CHANNELS_SH(cmsUInt32Number(destinationColours)) |
                                    EXTRA_SH(extra) | BYTES_SH(bytes);
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        // Empty profile bytes give no destination, which ends in the same error as a profile that
        // cannot be opened.
        cmsHPROFILE destination = to.empty() ? nullptr : cmsOpenProfileFromMem(to.data(), cmsUInt32Number(to.size()));
        // Little CMS skips extra channels unless told to copy them, hence the alpha flag; both
        // formats declare the same number of extras. NOCACHE turns off the cache of the last
        // converted pixel.
        cmsHTRANSFORM transform =
            lab && destination
                ? cmsCreateTransform(lab, in, destination, out, intent,
                                     cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE | (alpha ? cmsFLAGS_COPY_ALPHA : 0) |
                                         (blackPointCompensation ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0))
                : nullptr;
        // A finished transform no longer needs its profiles, so they are closed here whether or
        // not it could be built.
        if (lab) cmsCloseProfile(lab);
        if (destination) cmsCloseProfile(destination);
        if (!transform) {
            error = "Little CMS cannot build a transform of CIELab " + std::to_string(bits) + "-bit pixels into " +
                    ModelName(destinationColours) + " ones";
            return nullptr;
        }
        auto shared = std::make_shared<SharedTransform>();
        // The deleter travels with the pointer, so the transform is freed when its last owner lets
        // go, be that a converter or the cache.
        shared->fromLab.reset(transform, [](void* t) { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(t)); });
        return shared;
    };
    // Unlike the key in Create, this one includes the alpha, because the extra channel is part of
    // the transform's own formats.
    m_shared = cache ? cache->Get(ConversionKey::FromLab(DigestOf(to), intent, bits, destinationColours, alpha,
                                                         blackPointCompensation),
                                  build)
                     : build();
    return m_shared != nullptr;
}

bool BandConverter::CreateHdr(const VYRColorManagementProfile& from, const VYRColorManagementProfile& to,
                              uint32_t intent, bool blackPointCompensation, int width, int bits, int sourceColours,
                              bool alpha, double whiteNits, std::string& note, std::string& error) {
    m_width = width;
    m_bits = bits;
    m_alpha = alpha;
    m_inColours = sourceColours;
    m_outColours = 3;
    m_shared.reset();
    m_hdr.reset(new HdrConverter);
    if (m_hdr->Create(from, to, intent, blackPointCompensation, bits, sourceColours, alpha, whiteNits, note, error))
        return true;
    // OutputBits and ConvertColours choose by whether this pointer is set, so a converter that
    // failed to build must not stay.
    m_hdr.reset();
    return false;
}

bool BandConverter::ConvertColours(const unsigned char* in, int inChannels, int rows, unsigned char* out,
                                   Scratch& scratch) const {
    if (m_hdr) {
        // The output is 16-bit whatever the source's depth, so `out` must have room for two bytes
        // per sample even when the rows read are 8-bit.
        m_hdr->Convert(in, std::size_t(m_width) * std::size_t(rows), reinterpret_cast<uint16_t*>(out), scratch.light);
        return true;
    }
    return m_quad ? ConvertQuad(in, inChannels, rows, out, scratch) : ConvertPlanar(in, inChannels, rows, out, scratch);
}

bool BandConverter::Convert(const unsigned char* in, int inChannels, int rows, unsigned char* out,
                            Scratch& scratch) const {
    const std::size_t pixels = std::size_t(m_width) * std::size_t(rows);
    if (m_shared && m_shared->fromLab) {
        // Little CMS keeps no per-call state in the transform: any thread converts with it.
        cmsDoTransform(static_cast<cmsHTRANSFORM>(m_shared->fromLab.get()), in, out, cmsUInt32Number(pixels));
        return true;
    }
    // The division by alpha is done on a copy because the caller's rows are const and may be
    // needed again; the pipeline copies them for its side output after converting.
    if (m_unpremultiply) {
        scratch.straight.assign(in, in + pixels * std::size_t(inChannels) * std::size_t(m_bits / 8));
        if (m_bits == 16) Unpremultiply(reinterpret_cast<uint16_t*>(scratch.straight.data()), inChannels, pixels);
        else Unpremultiply(scratch.straight.data(), inChannels, pixels);
        in = scratch.straight.data();
    }
    if (!ConvertColours(in, inChannels, rows, out, scratch)) return false;
    // Works in place on `out`, whose alpha the conversion has already filled in, and is never set
    // for HDR output.
    if (m_premultiply) {
        if (m_bits == 16) Premultiply(reinterpret_cast<uint16_t*>(out), OutputChannels(), pixels);
        else Premultiply(out, OutputChannels(), pixels);
    }
    return true;
}

bool BandConverter::Run(const VYRImage& source, VYRImage& destination) const {
    // False as well when there is no profile transform to run, as before a successful Create.
    return m_shared && m_shared->transform && RunThrough(*m_shared, source, destination);
}

// The width must not be zero, since the rows per step come from dividing by it. A width of 3000
// gives 8192 / 3000 = 2 rows, while 10000 gives 0, which is raised to 1.
bool BandConverter::ConvertQuad(const unsigned char* in, int inChannels, int rows, unsigned char* out,
                                Scratch& scratch) const {
    // A few rows at a time, so that the B,G,R,X rows stay in the core's cache
    // from one step to the next.
    const int step = std::max(1, int(kQuadChunkPixels / std::size_t(m_width)));
    const std::size_t sampleBytes = std::size_t(m_bits / 8);
    const std::size_t inRow = std::size_t(m_width) * std::size_t(inChannels) * sampleBytes;
    const std::size_t outRow = std::size_t(m_width) * std::size_t(OutputChannels()) * sampleBytes;
    // Sized for the largest step, or for the whole band when that is shorter; each step overwrites
    // the one before.
    scratch.source.resize(std::size_t(m_width) * std::size_t(std::min(step, rows)) * 4 * sampleBytes);
    for (int y = 0; y < rows; y += step) {
        // The last step takes what is left: 5 rows in steps of 2 go as 2, 2 and 1.
        const int count = std::min(step, rows - y);
        const std::size_t pixels = std::size_t(m_width) * std::size_t(count);
        RowsToBgrx(in + inRow * std::size_t(y), inChannels, m_bits, pixels, scratch.source.data());
        // In place: the library's transforms take each whole source row before
        // writing the destination row, and X (the alpha) stays where it is.
        VYRImage rowsInPlace;
        QuadView(rowsInPlace, scratch.source.data(), m_width, count, m_bits);
        // On failure the rows of earlier steps are already in `out`, so the caller must discard
        // the band.
        if (!Run(rowsInPlace, rowsInPlace)) return false;
        BgrxToRows(scratch.source.data(), OutputChannels(), m_bits, pixels, out + outRow * std::size_t(y));
    }
    return true;
}

bool BandConverter::ConvertPlanar(const unsigned char* in, int inChannels, int rows, unsigned char* out,
                                  Scratch& scratch) const {
    const int outPlanes = OutputChannels();
    const std::size_t pixels = std::size_t(m_width) * std::size_t(rows);
    const std::size_t planeBytes = pixels * std::size_t(m_bits / 8);
    // Room for every input channel, alpha included as the last plane, although the views below
    // show the transform only the colour planes.
    scratch.source.resize(planeBytes * std::size_t(inChannels));
    scratch.destination.resize(planeBytes * std::size_t(outPlanes));
    if (m_bits == 16)
        Deinterleave(reinterpret_cast<const uint16_t*>(in), inChannels, pixels,
                     reinterpret_cast<uint16_t*>(scratch.source.data()), pixels);
    else
        Deinterleave(in, inChannels, pixels, scratch.source.data(), pixels);
    VYRImage sourceColour, destinationColour;
    PlanarView(sourceColour, scratch.source.data(), m_width, rows, m_inColours, m_bits);
    PlanarView(destinationColour, scratch.destination.data(), m_width, rows, m_outColours, m_bits);
    // Nothing has been written to `out` yet when this fails, since the result is still in scratch.
    if (!Run(sourceColour, destinationColour)) return false;
    // The alpha plane moves behind the converted colours, whose number may differ: from CMYK with
    // alpha to RGB with alpha, plane 4 is copied to plane 3. This relies on `inChannels` counting
    // the alpha.
    if (m_alpha)
        std::memcpy(scratch.destination.data() + planeBytes * std::size_t(m_outColours),
                    scratch.source.data() + planeBytes * std::size_t(inChannels - 1), planeBytes);
    if (m_bits == 16)
        Interleave(reinterpret_cast<const uint16_t*>(scratch.destination.data()), pixels, outPlanes, pixels,
                   reinterpret_cast<uint16_t*>(out));
    else
        Interleave(scratch.destination.data(), pixels, outPlanes, pixels, out);
    return true;
}

}  // namespace vyr_cli
