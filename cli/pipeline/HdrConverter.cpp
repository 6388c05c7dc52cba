#include "cli/pipeline/HdrConverter.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/pipeline/HdrSignals.h"
#include "cli/source/ProfileWhite.h"
#include "cli/source/SourceProfiles.h"

namespace vyr_cli {
namespace {

constexpr double kPqPeakNits = 10000.0;

// Closes what Little CMS gave when it goes out of scope.
struct Handles {
    cmsHPROFILE source = nullptr, sourceLinear = nullptr, destination = nullptr, destinationLinear = nullptr;
    cmsToneCurve* linear = nullptr;
    ~Handles() {
        for (cmsHPROFILE p : {source, sourceLinear, destination, destinationLinear})
            if (p) cmsCloseProfile(p);
        if (linear) cmsFreeToneCurve(linear);
    }
};

// The profile's bytes (the built-ins' too) on Little CMS.
cmsHPROFILE Open(const VYRColorManagementProfile& profile) {
    const std::vector<unsigned char> bytes = ProfileBytes(profile);
    return bytes.empty() ? nullptr : cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
}

int TransferOf(const VYRColorManagementProfile& profile) {
    VYRCodePoints cp{};
    if (!profile.GetCodePoints(&cp)) return 0;
    return cp.transferCharacteristics == 16 || cp.transferCharacteristics == 18 ? cp.transferCharacteristics : 0;
}

const cmsTagSignature kColorantTags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};

// A profile of the same primaries and white as the matrix/TRC `profile`
// with linear curves, and the luminance weights of its primaries (the Y of
// each colorant taken back from D50 to the display's white, as Bradford
// adapted it there).
cmsHPROFILE LinearTwin(cmsHPROFILE profile, cmsToneCurve* linear, double luma[3]) {
    const void* colorants[3] = {};
    for (int i = 0; i < 3; ++i) colorants[i] = cmsReadTag(profile, kColorantTags[i]);
    cmsCIEXYZ white;
    if (!colorants[0] || !colorants[1] || !colorants[2] || !DisplayWhiteOf(profile, white)) return nullptr;
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
        cmsCIEXYZ own;
        if (!cmsAdaptToIlluminant(&own, cmsD50_XYZ(), &white, static_cast<const cmsCIEXYZ*>(colorants[i])))
            return nullptr;
        luma[i] = own.Y;
        sum += own.Y;
    }
    if (sum <= 0) return nullptr;
    for (int i = 0; i < 3; ++i) luma[i] /= sum;
    cmsHPROFILE twin = cmsCreateProfilePlaceholder(nullptr);
    if (!twin) return nullptr;
    cmsSetProfileVersion(twin, 2.1);
    cmsSetDeviceClass(twin, cmsSigDisplayClass);
    cmsSetColorSpace(twin, cmsSigRgbData);
    cmsSetPCS(twin, cmsSigXYZData);
    bool ok = cmsWriteTag(twin, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    for (int i = 0; i < 3 && ok; ++i) ok = cmsWriteTag(twin, kColorantTags[i], colorants[i]);
    ok = ok && cmsWriteTag(twin, cmsSigRedTRCTag, linear) && cmsWriteTag(twin, cmsSigGreenTRCTag, linear) &&
         cmsWriteTag(twin, cmsSigBlueTRCTag, linear);
    if (!ok) {
        cmsCloseProfile(twin);
        return nullptr;
    }
    return twin;
}

const char* EncodingName(int transfer) { return transfer == 18 ? "HLG" : transfer == 16 ? "PQ" : "SDR"; }

std::string Nits(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace

HdrConverter::~HdrConverter() {
    if (m_transform) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(m_transform));
}

bool HdrConverter::Create(const VYRColorManagementProfile& from, const VYRColorManagementProfile& to, uint32_t intent,
                          bool blackPointCompensation, int bits, int sourceColours, bool alpha,
                          double whiteNits, std::string& note, std::string& error) {
    m_bits = bits;
    m_colours = sourceColours;
    m_alpha = alpha;
    m_whiteNits = whiteNits;
    m_sourceTransfer = TransferOf(from);
    m_destinationTransfer = TransferOf(to);
    if (!m_destinationTransfer) return (error = "the destination is not HDR", false);
    if (m_sourceTransfer && sourceColours != 3) return (error = "an HDR source of other than RGB pixels", false);
    Handles h;
    h.linear = cmsBuildGamma(nullptr, 1.0);
    h.destination = Open(to);
    h.source = Open(from);
    if (!h.linear || !h.destination || !h.source)
        return (error = "the profiles do not open on Little CMS, which converts to HDR", false);
    h.destinationLinear = LinearTwin(h.destination, h.linear, m_destinationLuma);
    if (!h.destinationLinear) return (error = "the HDR destination profile is no matrix/TRC profile", false);
    cmsHPROFILE sourceSide = h.source;
    cmsUInt32Number inFormat = TYPE_RGB_DBL;
    cmsUInt32Number flags = cmsFLAGS_NOCACHE;
    if (m_sourceTransfer) {
        // An HDR source's light is decoded here; Little CMS converts its primaries.
        h.sourceLinear = LinearTwin(h.source, h.linear, m_sourceLuma);
        if (!h.sourceLinear) return (error = "the HDR source profile is no matrix/TRC profile", false);
        sourceSide = h.sourceLinear;
        intent = INTENT_RELATIVE_COLORIMETRIC;
    } else {
        const cmsUInt32Number space = sourceColours == 1 ? PT_GRAY : sourceColours == 4 ? PT_CMYK : PT_RGB;
        inFormat = COLORSPACE_SH(space) | CHANNELS_SH(cmsUInt32Number(sourceColours)) | BYTES_SH(cmsUInt32Number(bits / 8)) |
                   EXTRA_SH(alpha ? 1u : 0u);
        if (blackPointCompensation) flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
    }
    m_transform = cmsCreateTransform(sourceSide, inFormat, h.destinationLinear, TYPE_RGB_DBL, intent, flags);
    if (!m_transform) return (error = "Little CMS cannot build the transform into HDR light", false);
    const std::string encoding = EncodingName(m_destinationTransfer);
    if (m_sourceTransfer)
        note = std::string("HDR (") + EncodingName(m_sourceTransfer) + ") to HDR (" + encoding + ") in display light" +
               (m_sourceTransfer == 18 || m_destinationTransfer == 18 ? ", HLG on a 1000 cd/m2 display" : "");
    else
        note = "SDR to HDR (" + encoding + "): its white at " + Nits(whiteNits) + " cd/m2";
    return true;
}

void HdrConverter::Convert(const unsigned char* in, std::size_t count, uint16_t* out, std::vector<double>& scratch) const {
    const int inChannels = m_colours + (m_alpha ? 1 : 0);
    const bool alpha = m_alpha;
    const std::size_t sampleBytes = std::size_t(m_bits / 8);
    const double top = m_bits == 16 ? 65535.0 : 255.0;
    auto sample = [&](std::size_t pixel, int channel) -> unsigned {
        const unsigned char* p = in + (pixel * std::size_t(inChannels) + std::size_t(channel)) * sampleBytes;
        return m_bits == 16 ? unsigned(p[0]) | (unsigned(p[1]) << 8) : unsigned(p[0]);
    };
    scratch.resize(count * 6);
    double* light = scratch.data();       // linear light of the destination's primaries
    double* decoded = light + count * 3;  // an HDR source's own linear light
    const auto transform = static_cast<cmsHTRANSFORM>(m_transform);
    if (m_sourceTransfer) {
        for (std::size_t i = 0; i < count; ++i) {
            const double signal[3] = {sample(i, 0) / top, sample(i, 1) / top, sample(i, 2) / top};
            double nits[3];
            if (m_sourceTransfer == 18) HlgToLight(signal, m_sourceLuma, nits);
            else PqToLight(signal, nits);
            for (int c = 0; c < 3; ++c) decoded[3 * i + std::size_t(c)] = nits[c] / kPqPeakNits;
        }
        cmsDoTransform(transform, decoded, light, cmsUInt32Number(count));
    } else {
        // The alpha is an extra channel of the input format, which Little
        // CMS passes over.
        cmsDoTransform(transform, in, light, cmsUInt32Number(count));
    }
    const double scale = m_sourceTransfer ? kPqPeakNits : m_whiteNits;
    const int outChannels = alpha ? 4 : 3;
    for (std::size_t i = 0; i < count; ++i) {
        double nits[3], signal[3];
        for (int c = 0; c < 3; ++c) nits[c] = std::max(light[3 * i + std::size_t(c)], 0.0) * scale;
        if (m_destinationTransfer == 18) LightToHlg(nits, m_destinationLuma, signal);
        else LightToPq(nits, signal);
        uint16_t* o = out + i * std::size_t(outChannels);
        for (int c = 0; c < 3; ++c) o[c] = uint16_t(std::lround(std::clamp(signal[c], 0.0, 1.0) * 65535.0));
        if (alpha) {
            const unsigned a = sample(i, inChannels - 1);
            o[3] = uint16_t(m_bits == 16 ? a : a * 257u);
        }
    }
}

}  // namespace vyr_cli
