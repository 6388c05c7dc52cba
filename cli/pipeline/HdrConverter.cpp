/*
 * Converts gray, RGB or CMYK pixels into 16-bit PQ or HLG codes by way of linear light in the
 * destination's primaries. Create must succeed first: it picks either curve tables with a matrix
 * and offset, or a Little CMS transform, and Convert follows that choice. On both routes Encode
 * turns the light into codes and BrightestOf measures those codes. Convert gathers the measures
 * locally and adds them to the shared totals under a lock, and TakeContentLightLevel reads the
 * totals and clears them.
 */
#include "cli/pipeline/HdrConverter.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/pipeline/HdrSignals.h"
#include "cli/source/HdrMapping.h"
#include "cli/source/ProfileWhite.h"
#include "cli/source/SourceProfiles.h"

namespace vyr_cli {
namespace {

constexpr double kPqPeakNits = 10000.0;

// Closes what Little CMS gave when it goes out of scope.
struct Handles {
    // Null until opened, so that an early return from Create closes just what exists. The
    // transform kept in m_transform is not held here, because it has to outlive Create.
    cmsHPROFILE source = nullptr, sourceLinear = nullptr, destination = nullptr, destinationLinear = nullptr;
    cmsToneCurve* linear = nullptr;
    cmsHTRANSFORM probe = nullptr;
    ~Handles() {
        for (cmsHPROFILE p : {source, sourceLinear, destination, destinationLinear})
            if (p) cmsCloseProfile(p);
        if (linear) cmsFreeToneCurve(linear);
        if (probe) cmsDeleteTransform(probe);
    }
};

// The profile's bytes (the built-ins' too) on Little CMS.
cmsHPROFILE Open(const VYRColorManagementProfile& profile) {
    // Little CMS copies the block when it opens a profile for reading, so these bytes may go away
    // on return.
    const std::vector<unsigned char> bytes = ProfileBytes(profile);
    return bytes.empty() ? nullptr : cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
}

// 16 (PQ) and 18 (HLG) are the transfer codes of ITU-T H.273. Anything else gives 0, which Create
// takes as SDR for a source and refuses for a destination.
int TransferOf(const VYRColorManagementProfile& profile) {
    VYRCodePoints cp{};
    if (!profile.GetCodePoints(&cp)) return 0;
    return cp.transferCharacteristics == 16 || cp.transferCharacteristics == 18 ? cp.transferCharacteristics : 0;
}

const cmsTagSignature kColorantTags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
const cmsTagSignature kCurveTags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};

// A profile of the same primaries and white as the matrix/TRC `profile`
// with linear curves, and the luminance weights of its primaries (the Y of
// each colorant taken back from D50 to the display's white, as Bradford
// adapted it there).
cmsHPROFILE LinearTwin(cmsHPROFILE profile, cmsToneCurve* linear, double luma[3]) {
    const void* colorants[3] = {};
    // The tags read belong to the profile: they stay valid while it is open and must not be freed
    // here.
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
    // Scaled to a sum of 1, so that equal amounts of the three primaries have that same amount as
    // their luminance.
    for (int i = 0; i < 3; ++i) luma[i] /= sum;
    cmsHPROFILE twin = cmsCreateProfilePlaceholder(nullptr);
    if (!twin) return nullptr;
    cmsSetProfileVersion(twin, 2.1);
    cmsSetDeviceClass(twin, cmsSigDisplayClass);
    cmsSetColorSpace(twin, cmsSigRgbData);
    cmsSetPCS(twin, cmsSigXYZData);
    bool ok = cmsWriteTag(twin, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    // cmsWriteTag stores its own copy of what it is given, so the twin depends neither on the
    // colorants of the other profile nor on the caller's curve.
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
    // %g drops trailing zeros, so 203.0 is shown as 203.
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Every 16-bit code's value, made once for the process: PQ's display light
// (1 for 10000 cd/m^2), HLG's scene light (its inverse OETF).
const std::vector<double>& PqLightOfCodes() {
    // A static local is initialised once even when several threads arrive together. It is not
    // resized afterwards and lives as long as the process, so the pointers Create keeps into it
    // stay valid.
    static const std::vector<double> table = [] {
        std::vector<double> t(65536);
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = PQToNits(double(i) / 65535.0) / kPqPeakNits;
        return t;
    }();
    return table;
}
const std::vector<double>& HlgSceneOfCodes() {
    static const std::vector<double> table = [] {
        std::vector<double> t(65536);
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = HlgInverseOetf(double(i) / 65535.0);
        return t;
    }();
    return table;
}

// The factor that takes HLG scene light of luminance y to display light. The inverse below starts
// from display luminance, which is the scene's to the power of gamma, hence the division by gamma
// in its exponent. With a gamma above 1 that exponent is negative and the power at 0 would be
// infinite, so black gets a factor of 0.
double HlgOotfGain(double y) { return y > 0 ? std::pow(y, kHlgSystemGamma - 1) : 0.0; }
double HlgInverseOotfGain(double y) { return y > 0 ? std::pow(y, (1 - kHlgSystemGamma) / kHlgSystemGamma) : 0.0; }

// The source's curves (gray: one; RGB: red, green, blue) as Little CMS
// evaluates them, one value per code; false when the profile has none.
bool CurvesOf(cmsHPROFILE profile, int colours, int bits, std::vector<double> curves[3], const double* curveOf[3]) {
    const cmsToneCurve* read[3] = {};
    for (int k = 0; k < colours; ++k) {
        // All tags are read before a table is filled, so a profile lacking one leaves the caller's
        // tables untouched.
        read[k] = static_cast<const cmsToneCurve*>(cmsReadTag(profile, colours == 1 ? cmsSigGrayTRCTag : kCurveTags[k]));
        if (!read[k]) return false;
    }
    const std::size_t codes = std::size_t(1) << bits;
    for (int k = 0; k < colours; ++k) {
        // Linked tags are one curve, read once.
        int same = -1;
        for (int j = 0; j < k && same < 0; ++j)
            if (read[j] == read[k]) same = j;
        if (same >= 0) {
            curveOf[k] = curveOf[same];
            continue;
        }
        curves[k].resize(codes);
        for (std::size_t i = 0; i < codes; ++i)
            curves[k][i] = cmsEvalToneCurveFloat(read[k], cmsFloat32Number(double(i) / double(codes - 1)));
        // Points into the storage of curves[k], which therefore must not be resized or freed while
        // curveOf is in use.
        curveOf[k] = curves[k].data();
    }
    return true;
}

template <class T>
void PutCodes(std::vector<T>& pixels, int colours, const unsigned codes[3]) {
    for (int k = 0; k < colours; ++k) pixels.push_back(T(codes[k]));
}

}  // namespace

HdrConverter::~HdrConverter() {
    if (m_transform) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(m_transform));
}

// Settles the encodings, opens the profiles and tries the table route first. The Little CMS
// transform is built when an SDR source does not fit that route; an HDR source that does not fit
// it is an error. The scale has to be set before the probe is examined, because ReadAffineMap uses
// it to know where light is clipped.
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
    cmsUInt32Number inFormat = TYPE_RGB_DBL, colourFormat = TYPE_RGB_DBL;
    // Without the one-pixel cache a transform keeps no changing state, so several threads may run
    // it at once.
    cmsUInt32Number flags = cmsFLAGS_NOCACHE;
    if (m_sourceTransfer) {
        // An HDR source's light is decoded here; Little CMS converts its primaries.
        h.sourceLinear = LinearTwin(h.source, h.linear, m_sourceLuma);
        if (!h.sourceLinear) return (error = "the HDR source profile is no matrix/TRC profile", false);
        sourceSide = h.sourceLinear;
        // The twins are plain matrix profiles, so the caller's intent is replaced here, and black
        // point compensation is added for SDR sources alone.
        intent = INTENT_RELATIVE_COLORIMETRIC;
    } else {
        const cmsUInt32Number space = sourceColours == 1 ? PT_GRAY : sourceColours == 4 ? PT_CMYK : PT_RGB;
        colourFormat = COLORSPACE_SH(space) | CHANNELS_SH(cmsUInt32Number(sourceColours)) |
                       BYTES_SH(cmsUInt32Number(bits / 8));
        // The alpha is counted in the format of the real transform but not in colourFormat, as the
        // probe is fed pixels of colours only.
        inFormat = colourFormat | EXTRA_SH(alpha ? 1u : 0u);
        if (blackPointCompensation) flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
    }
    const double sourceNits = m_sourceTransfer ? kPqPeakNits : m_whiteNits;
    // Takes light where 1 is the source's white or peak to light where 1 is the destination's
    // peak. An SDR white at 200 cd/m^2 gives 200 / 10000 = 0.02 for PQ and 200 / 1000 = 0.2 for
    // HLG; a PQ source into HLG gives 10, so its light above 0.1 is clipped.
    m_scale = sourceNits / (m_destinationTransfer == 18 ? kHlgPeakNits : kPqPeakNits);
    if (m_destinationTransfer == 18) {
        // For HLG the encoding takes scene light, so Encode first needs the inverse OOTF gain. The
        // PQ encoding below takes display light directly.
        m_encoding = LightCurveTable(HlgOetf);
        m_hlgGain = LightCurveTable(HlgInverseOotfGain);
    } else {
        m_encoding = LightCurveTable([](double y) { return NitsToPQ(y * kPqPeakNits); });
    }
    // Needed at either end: to turn an HLG source's scene light into display light, and to measure
    // the brightness of HLG codes written.
    if (m_sourceTransfer == 18 || m_destinationTransfer == 18) m_hlgOotfGain = LightCurveTable(HlgOotfGain);
    m_codeLight = (m_destinationTransfer == 18 ? HlgSceneOfCodes() : PqLightOfCodes()).data();
    if (m_sourceTransfer) {
        const std::vector<double>& sixteen = m_sourceTransfer == 18 ? HlgSceneOfCodes() : PqLightOfCodes();
        if (bits == 8) {
            // 8-bit signals of the same encoding, code / 255.
            m_curves[0].resize(256);
            for (std::size_t i = 0; i < 256; ++i)
                m_curves[0][i] = m_sourceTransfer == 18 ? HlgInverseOetf(double(i) / 255.0)
                                                        : PQToNits(double(i) / 255.0) / kPqPeakNits;
        }
        const double* decoded = bits == 8 ? m_curves[0].data() : sixteen.data();
        // Red, green and blue share one table, since PQ and HLG use the same curve for the three.
        for (const double*& c : m_curveOf) c = decoded;
        h.probe = cmsCreateTransform(sourceSide, inFormat, h.destinationLinear, TYPE_RGB_DBL, intent, flags);
        // The map between two linear matrix profiles needs no check. The probe takes light itself,
        // so the top is 1.0 and not a code.
        m_byTables = h.probe && ReadAffineMap(h.probe, 1.0, false);
        // An HDR source is decoded by its tables alone (the transform takes light).
        if (!m_byTables) return (error = "Little CMS cannot build the transform into HDR light", false);
    } else if ((sourceColours == 1 || sourceColours == 3) &&
               CurvesOf(h.source, sourceColours, bits, m_curves, m_curveOf)) {
        // Gray and RGB profiles with curves come here, but they may also hold tables that the
        // intent uses, so the map read from the probe is checked against Little CMS. CMYK goes
        // straight to the transform.
        h.probe = cmsCreateTransform(h.source, colourFormat, h.destinationLinear, TYPE_RGB_DBL, intent, flags);
        m_byTables = h.probe && ReadAffineMap(h.probe, double((1u << bits) - 1), true);
    }
    if (!m_byTables) {
        // Swapping with an empty vector gives the memory back, which clear() would not have to do.
        // The pointers in m_curveOf are then stale; Convert reads them only when m_byTables is
        // set.
        for (std::vector<double>& c : m_curves) std::vector<double>().swap(c);
        m_transform = cmsCreateTransform(sourceSide, inFormat, h.destinationLinear, TYPE_RGB_DBL, intent, flags);
        if (!m_transform) return (error = "Little CMS cannot build the transform into HDR light", false);
    }
    const std::string encoding = EncodingName(m_destinationTransfer);
    if (m_sourceTransfer)
        note = std::string("HDR (") + EncodingName(m_sourceTransfer) + ") to HDR (" + encoding + ") in display light" +
               (m_sourceTransfer == 18 || m_destinationTransfer == 18 ? ", HLG on a 1000 cd/m2 display" : "");
    else
        note = "SDR to HDR (" + encoding + "): its white at " + Nits(whiteNits) + " cd/m2";
    return true;
}

// Finds the matrix and offset for which light = offset + matrix * curve values, from n + 1 pixels
// sent through the probe. If black gives a red light of 0 and full red gives 0.6, and the red
// curve runs from 0 to 1, then m_matrix[0][0] is 0.6. With `check` the result is compared with the
// probe on many more pixels, and false sends Create to its other route.
bool HdrConverter::ReadAffineMap(void* probe, double top, bool check) {
    const auto transform = static_cast<cmsHTRANSFORM>(probe);
    const int n = m_colours;
    // Pixels of codes (or, for an HDR source, of light) through Little CMS.
    std::vector<double> light;
    // The sample type handed over has to match the input format the probe was created with:
    // doubles for light, otherwise 16-bit or 8-bit codes.
    auto run = [&](const std::vector<unsigned>& codes) {
        const std::size_t count = codes.size() / std::size_t(n);
        light.assign(count * 3, 0.0);
        if (!check) {
            std::vector<double> in(codes.begin(), codes.end());
            cmsDoTransform(transform, in.data(), light.data(), cmsUInt32Number(count));
        } else if (m_bits == 16) {
            std::vector<uint16_t> in(codes.begin(), codes.end());
            cmsDoTransform(transform, in.data(), light.data(), cmsUInt32Number(count));
        } else {
            std::vector<uint8_t> in(codes.begin(), codes.end());
            cmsDoTransform(transform, in.data(), light.data(), cmsUInt32Number(count));
        }
    };
    // The value each colour's curve gives a code (an HDR source: the light itself).
    auto curve = [&](int k, unsigned code) { return check ? m_curveOf[k][code] : double(code); };
    // Black, then each colour alone at its top.
    std::vector<unsigned> codes(std::size_t(n) * std::size_t(n + 1), 0u);
    // With n = 3 the pixels are black, then red, green and blue at the top, which sets entries 3,
    // 7 and 11 of the 12.
    for (int k = 0; k < n; ++k) codes[std::size_t(n) * std::size_t(k + 1) + std::size_t(k)] = unsigned(top);
    run(codes);
    for (int j = 0; j < 3; ++j) {
        double offset = light[std::size_t(j)];
        for (int k = 0; k < n; ++k) {
            const double span = curve(k, unsigned(top)) - curve(k, 0);
            // A flat curve would mean dividing by about zero; the negated test turns away NaN as
            // well.
            if (!(std::fabs(span) > 1e-9)) return false;
            m_matrix[j][k] = (light[3 * std::size_t(k + 1) + std::size_t(j)] - light[std::size_t(j)]) / span;
            // Takes out what the curves' values at code 0 contribute, so that curves which do not
            // start at 0 still give the right black.
            offset -= m_matrix[j][k] * curve(k, 0);
        }
        m_offset[j] = offset;
    }
    if (!check) return true;
    // The map holds on a grid of codes, dense near black, and on every gray
    // (every 64th of 16-bit ones), within Little CMS's own float rounding; a
    // profile whose intent takes a table, or any other map than curves and
    // a matrix, differs far more. Light past the encoding's range is
    // clipped in both before they are compared.
    static const unsigned kLevels[] = {0, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 128, 160, 192, 224, 255};
    // Spreads the 8-bit levels over the 16-bit range: 255 * 257 = 65535.
    const unsigned step = m_bits == 16 ? 257u : 1u;
    codes.clear();
    if (n == 3) {
        for (unsigned r : kLevels)
            for (unsigned g : kLevels)
                for (unsigned b : kLevels) {
                    const unsigned c[3] = {r * step, g * step, b * step};
                    PutCodes(codes, 3, c);
                }
    }
    for (unsigned v = 0; v <= unsigned(top); v += m_bits == 16 ? 64u : 1u) {
        const unsigned c[3] = {v, v, v};
        PutCodes(codes, n, c);
    }
    // The steps of 64 above skip the darkest codes, so the first 255 grays after black are added
    // one by one.
    if (m_bits == 16)
        for (unsigned v = 1; v < 256; ++v) {
            const unsigned c[3] = {v, v, v};
            PutCodes(codes, n, c);
        }
    run(codes);
    // The light at which the encoding is full: with a scale of 0.02 it is 50 times the source's
    // white.
    const double ceiling = 1.0 / m_scale;
    const std::size_t count = codes.size() / std::size_t(n);
    for (std::size_t i = 0; i < count; ++i)
        for (int j = 0; j < 3; ++j) {
            double own = m_offset[j];
            for (int k = 0; k < n; ++k) own += m_matrix[j][k] * m_curveOf[k][codes[i * std::size_t(n) + std::size_t(k)]];
            const double lcms = std::clamp(light[3 * i + std::size_t(j)], 0.0, ceiling);
            own = std::clamp(own, 0.0, ceiling);
            // The relative part allows for float rounding in bright light, and the fixed part
            // keeps the limit from shrinking to nothing near black. At a light of 1 the limit is
            // 0.000012.
            if (std::fabs(own - lcms) > 2e-6 + 1e-5 * lcms) return false;
        }
    return true;
}

inline void HdrConverter::Encode(const double light[3], uint16_t code[3]) const {
    if (m_destinationTransfer == 18) {
        float display[3];
        for (int c = 0; c < 3; ++c) display[c] = std::clamp(float(light[c] * m_scale), 0.0f, 1.0f);
        const float y = float(m_destinationLuma[0]) * display[0] + float(m_destinationLuma[1]) * display[1] +
                        float(m_destinationLuma[2]) * display[2];
        const float gain = m_hlgGain(y);
        for (int c = 0; c < 3; ++c) code[c] = uint16_t(std::min(m_encoding(gain * display[c]) * 65535.0f + 0.5f, 65535.0f));
    } else {
        for (int c = 0; c < 3; ++c)
            code[c] = uint16_t(std::min(m_encoding(float(light[c] * m_scale)) * 65535.0f + 0.5f, 65535.0f));
    }
}

// Measures the codes and not the light they came from, so that the figure includes clipping and
// rounding. The highest code is the brightest colour because the code tables rise with the code
// and HLG's gain is common to the three.
inline uint32_t HdrConverter::BrightestOf(const uint16_t code[3]) const {
    const uint16_t top = std::max(code[0], std::max(code[1], code[2]));
    double nits;
    if (m_destinationTransfer == 18) {
        const double* scene = m_codeLight;
        const double y = m_destinationLuma[0] * scene[code[0]] + m_destinationLuma[1] * scene[code[1]] +
                         m_destinationLuma[2] * scene[code[2]];
        nits = kHlgPeakNits * double(m_hlgOotfGain(float(y))) * scene[top];
    } else {
        nits = m_codeLight[top] * kPqPeakNits;
    }
    // In units of 0.0001 cd/m^2: 1000 cd/m^2 gives 10000000, and PQ's peak gives 100000000, which
    // fits in 32 bits.
    return uint32_t(nits * 10000.0 + 0.5);
}

// The table route for one sample type: a table lookup per colour, the HLG gain when the source
// needs it, the matrix and offset, then the codes. It must follow a Create that set m_byTables.
template <class Sample>
void HdrConverter::ConvertByTables(const Sample* in, std::size_t count, uint16_t* out, Totals& totals) const {
    const int n = m_colours, inChannels = n + (m_alpha ? 1 : 0), outChannels = m_alpha ? 4 : 3;
    const bool hlgSource = m_sourceTransfer == 18;
    // An HLG source's light: 1000 cd/m^2 * Ys^(gamma - 1) * scene, in units of 10000 cd/m^2.
    const double hlgPeak = kHlgPeakNits / kPqPeakNits;
    for (std::size_t i = 0; i < count; ++i, in += inChannels, out += outChannels) {
        double v[3];
        // The sample is the index itself. The tables hold 256 or 65536 entries to match the sample
        // type, so no value falls outside them.
        for (int k = 0; k < n; ++k) v[k] = m_curveOf[k][in[k]];
        if (hlgSource) {
            const double ys = m_sourceLuma[0] * v[0] + m_sourceLuma[1] * v[1] + m_sourceLuma[2] * v[2];
            const double gain = hlgPeak * double(m_hlgOotfGain(float(ys)));
            for (int k = 0; k < 3; ++k) v[k] *= gain;
        }
        double light[3];
        for (int j = 0; j < 3; ++j) {
            double sum = m_offset[j];
            for (int k = 0; k < n; ++k) sum += m_matrix[j][k] * v[k];
            light[j] = sum;
        }
        Encode(light, out);
        const uint32_t brightest = BrightestOf(out);
        totals.brightest = std::max<uint64_t>(totals.brightest, brightest);
        totals.sum += brightest;
        // The alpha bypasses the curves. 8-bit values are multiplied by 257, so 255 becomes 65535
        // and 128 becomes 32896.
        if (m_alpha) out[3] = uint16_t(sizeof(Sample) == 2 ? unsigned(in[n]) : unsigned(in[n]) * 257u);
    }
}

// The scratch buffer belongs to the caller and is used on the Little CMS route alone; calls
// running at the same time need one each. For 16-bit input the table route reads `in` as uint16_t,
// so it must be aligned for that.
void HdrConverter::Convert(const unsigned char* in, std::size_t count, uint16_t* out, std::vector<double>& scratch) const {
    Totals totals;
    if (m_byTables) {
        if (m_bits == 16) ConvertByTables(reinterpret_cast<const uint16_t*>(in), count, out, totals);
        else ConvertByTables(in, count, out, totals);
    } else {
        // The alpha is an extra channel of the input format, which Little
        // CMS passes over.
        scratch.resize(count * 3);
        double* light = scratch.data();  // linear light of the destination's primaries
        cmsDoTransform(static_cast<cmsHTRANSFORM>(m_transform), in, light, cmsUInt32Number(count));
        const int inChannels = m_colours + (m_alpha ? 1 : 0), outChannels = m_alpha ? 4 : 3;
        const std::size_t sampleBytes = std::size_t(m_bits / 8);
        for (std::size_t i = 0; i < count; ++i) {
            uint16_t* o = out + i * std::size_t(outChannels);
            Encode(light + 3 * i, o);
            const uint32_t brightest = BrightestOf(o);
            totals.brightest = std::max<uint64_t>(totals.brightest, brightest);
            totals.sum += brightest;
            if (m_alpha) {
                const unsigned char* p = in + (i * std::size_t(inChannels) + std::size_t(m_colours)) * sampleBytes;
                o[3] = m_bits == 16 ? uint16_t(unsigned(p[0]) | (unsigned(p[1]) << 8)) : uint16_t(p[0] * 257u);
            }
        }
    }
    // Taken once per call, after the pixels are done, so threads seldom wait for each other. The
    // totals are integers joined by maximum and sum, so the order in which bands finish does not
    // change them.
    std::lock_guard<std::mutex> lock(m_lightLock);
    m_brightest = std::max(m_brightest, totals.brightest);
    m_brightnessSum += totals.sum;
    m_pixels += count;
}

// Call it after the last Convert of an image, since clearing the totals starts the next image
// afresh. The average is rounded to nearest: a sum of 10 over 4 pixels gives (10 + 2) / 4 = 3.
// With no pixels the level keeps its defaults and nothing is divided by zero.
vyr_imagefile::ContentLightLevel HdrConverter::TakeContentLightLevel() const {
    std::lock_guard<std::mutex> lock(m_lightLock);
    vyr_imagefile::ContentLightLevel level;
    if (m_pixels > 0) {
        level.maxCll = uint32_t(m_brightest);
        level.maxFall = uint32_t((m_brightnessSum + m_pixels / 2) / m_pixels);
    }
    m_brightest = m_brightnessSum = m_pixels = 0;
    return level;
}

}  // namespace vyr_cli
