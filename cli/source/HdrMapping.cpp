/*
 * Turns a PQ or HLG profile into an SDR matrix/TRC profile. MapHdrToSdr reads the source's
 * colorants and white with Little CMS, samples MappedToWhite into a tone curve and writes them
 * together into a new profile, which it opens as `sdr`. MappedToWhite brings a signal to cd/m2,
 * then either clips it at the white or goes back to PQ for the EETF. The mapping's white and peak
 * must be above zero, since both the light and the PQ signals are divided by values derived from
 * them.
 */
#include "cli/source/HdrMapping.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vyr_cli {
namespace {

// The constants of the PQ curve (SMPTE ST 2084), shared by both directions so that they stay
// inverses. kC1 equals kC3 - kC2 + 1, which makes signal 1 come out at exactly 10000 cd/m2.
constexpr double kM1 = 2610.0 / 16384, kM2 = 2523.0 / 4096 * 128, kC1 = 3424.0 / 4096, kC2 = 2413.0 / 4096 * 32,
                 kC3 = 2392.0 / 4096 * 32;

// Undoes the HLG curve to get scene light from 0 to 1, then applies the display's gamma and peak.
// Signal 0.5 gives 0.25 / 3 = 0.083 and about 51 cd/m2; 0.75 gives 0.265 and about 203; 1 gives
// 1000.
double HLGToNits(double signal) {
    constexpr double a = 0.17883277, b = 1 - 4 * a, c = 0.55991073;
    const double v = std::clamp(signal, 0.0, 1.0);
    const double scene = v <= 0.5 ? v * v / 3 : (std::exp((v - c) / a) + b) / 12;
    return 1000.0 * std::pow(scene, 1.2);
}

// BT.2390's EETF on PQ signals normalised to the source's range [0, peak]:
// the identity up to the knee, then a Hermite spline that ends at the
// target's maximum `maxLum` with slope 0.
double EETF(double e1, double maxLum) {
    // White 203 and peak 1000 have PQ signals of about 0.58 and 0.75, so `maxLum` is about 0.77
    // and the knee about 0.66.
    const double ks = std::max(0.0, 1.5 * maxLum - 0.5);
    if (e1 < ks) return e1;
    const double t = (e1 - ks) / (1 - ks), t2 = t * t, t3 = t2 * t;
    // At t = 0 this gives `ks` with slope 1, joining the identity without a kink; at t = 1 just
    // the last term is left and gives `maxLum`.
    return (2 * t3 - 3 * t2 + 1) * ks + (t3 - 2 * t2 + t) * (1 - ks) + (-2 * t3 + 3 * t2) * maxLum;
}

// Owns the Little CMS objects of one mapping, so that each early return of MapHdrToSdr frees
// whatever exists by then.
struct LittleCms {
    cmsHPROFILE source = nullptr, made = nullptr;
    cmsToneCurve* curve = nullptr;
    cmsMLU* description = nullptr;
    ~LittleCms() {
        if (description) cmsMLUfree(description);
        if (curve) cmsFreeToneCurve(curve);
        if (made) cmsCloseProfile(made);
        if (source) cmsCloseProfile(source);
    }
};

std::string Nits(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace

double PQToNits(double signal) {
    const double e = std::pow(std::clamp(signal, 0.0, 1.0), 1 / kM2);
    // The max keeps pow from a negative base at very dark signals. With `e` at most 1 the divisor
    // never falls below kC2 - kC3, about 0.16.
    return 10000.0 * std::pow(std::max(e - kC1, 0.0) / (kC2 - kC3 * e), 1 / kM1);
}

double NitsToPQ(double nits) {
    const double y = std::pow(std::clamp(nits / 10000.0, 0.0, 1.0), kM1);
    return std::pow((kC1 + kC2 * y) / (1 + kC3 * y), kM2);
}

// A transfer other than 18 is read as PQ, and a method other than "tonemap" clips. With the
// defaults, 101.5 cd/m2 clips to 0.5; under tonemap, 1000 cd/m2 gives e1 = 1, which the EETF takes
// to the white, so the result is 1.
double MappedToWhite(int transfer, double signal, const HdrMapping& mapping) {
    const double nits = transfer == 18 ? HLGToNits(signal) : PQToNits(signal);
    if (mapping.method != "tonemap") return std::min(nits / mapping.whiteNits, 1.0);
    const double peak = NitsToPQ(mapping.peakNits);
    // Light above the stated peak is held at the peak, the end of the spline's range.
    const double e1 = std::min(NitsToPQ(nits) / peak, 1.0);
    const double e2 = EETF(e1, NitsToPQ(mapping.whiteNits) / peak);
    return std::min(PQToNits(e2 * peak) / mapping.whiteNits, 1.0);
}

const char* HdrEncodingOf(const VYRColorManagementProfile& profile) {
    VYRCodePoints cp{};
    if (!profile.GetCodePoints(&cp)) return nullptr;
    return cp.transferCharacteristics == 16 ? "PQ" : cp.transferCharacteristics == 18 ? "HLG" : nullptr;
}

bool MapHdrToSdr(const VYRColorManagementProfile& hdr, const HdrMapping& mapping, VYRColorManagementProfile& sdr,
                 std::string& note, std::string& error) {
    VYRCodePoints cp{};
    const char* encoding = HdrEncodingOf(hdr);
    if (!encoding || !hdr.GetCodePoints(&cp)) return (error = "the source is not HDR", false);
    // With the defaults this reads "HDR (PQ) to SDR by --hdr clip: 203 cd/m2 to white, brighter
    // clipped". It is set before the steps that can still fail.
    note = std::string("HDR (") + encoding + ") to SDR by --hdr " + mapping.method + ": " +
           (mapping.method == "tonemap" ? "BT.2390 EETF from " + Nits(mapping.peakNits) + " cd/m2 peak to " : "") +
           Nits(mapping.whiteNits) + " cd/m2 to white" + (mapping.method == "tonemap" ? "" : ", brighter clipped");
    const VYRICCProfile& record = hdr.GetVYRICCProfile();
    LittleCms lcms;
    if (record.data) lcms.source = cmsOpenProfileFromMem(record.data, record.size);
    // cmsReadTag returns memory that the profile owns, so lcms.source has to stay open until the
    // white and colorants are written below.
    const void* white = lcms.source ? cmsReadTag(lcms.source, cmsSigMediaWhitePointTag) : nullptr;
    const cmsTagSignature colorantTags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    const void* colorants[3] = {};
    for (int i = 0; i < 3 && lcms.source; ++i) colorants[i] = cmsReadTag(lcms.source, colorantTags[i]);
    if (!white || !colorants[0] || !colorants[1] || !colorants[2])
        return (error = std::string("the ") + encoding + " source profile \"" + hdr.GetDescription() +
                        "\" is no matrix/TRC profile, which --hdr needs",
                false);

    // A version 2 matrix/TRC display profile with the source's colorants
    // and the mapped curve, sampled at 4096 points.
    std::vector<float> samples(4096);
    // Dividing by 4095 puts the first sample at signal 0 and the last at exactly 1.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(MappedToWhite(cp.transferCharacteristics, double(i) / (samples.size() - 1), mapping));
    lcms.curve = cmsBuildTabulatedToneCurveFloat(nullptr, cmsUInt32Number(samples.size()), samples.data());
    lcms.made = cmsCreateProfilePlaceholder(nullptr);
    lcms.description = cmsMLUalloc(nullptr, 1);
    const std::string text = hdr.GetDescription() + ", to SDR by --hdr " + mapping.method;
    if (!lcms.curve || !lcms.made || !lcms.description) return (error = "no memory for the HDR mapping", false);
    cmsSetProfileVersion(lcms.made, 2.1);
    cmsSetDeviceClass(lcms.made, cmsSigDisplayClass);
    cmsSetColorSpace(lcms.made, cmsSigRgbData);
    cmsSetPCS(lcms.made, cmsSigXYZData);
    bool ok = cmsMLUsetASCII(lcms.description, "en", "US", text.c_str()) &&
              cmsWriteTag(lcms.made, cmsSigProfileDescriptionTag, lcms.description) &&
              cmsWriteTag(lcms.made, cmsSigMediaWhitePointTag, white);
    for (int i = 0; i < 3 && ok; ++i) ok = cmsWriteTag(lcms.made, colorantTags[i], colorants[i]);
    // Green and blue link to red's curve, so the 4096 entries are stored once and the channels
    // cannot differ.
    ok = ok && cmsWriteTag(lcms.made, cmsSigRedTRCTag, lcms.curve) && cmsLinkTag(lcms.made, cmsSigGreenTRCTag, cmsSigRedTRCTag) &&
         cmsLinkTag(lcms.made, cmsSigBlueTRCTag, cmsSigRedTRCTag);
    cmsUInt32Number size = 0;
    std::vector<unsigned char> bytes;
    // The first save, without a buffer, asks for the size. The 128 bytes required are an ICC
    // header's length, which keeps the date written below inside the buffer.
    if (ok && cmsSaveProfileToMem(lcms.made, nullptr, &size) && size >= 128) {
        bytes.resize(size);
        ok = cmsSaveProfileToMem(lcms.made, bytes.data(), &size);
    } else {
        ok = false;
    }
    if (!ok) return (error = "could not make the HDR mapping's profile", false);
    // A fixed creation date (header bytes 24..35), so that the same mapping
    // always gives the same bytes, and the same transform from the cache.
    static const unsigned char kDate[12] = {0x07, 0xEA, 0, 12, 0, 18, 0, 0, 0, 0, 0, 0};
    std::memcpy(bytes.data() + 24, kDate, sizeof kDate);
    const VYRICCProfile made = {uint32_t(bytes.size()), bytes.data()};
    if (!sdr.CreateFromVYRICCProfile(&made))
        return (error = std::string("the HDR mapping's profile does not open on this engine"), false);
    return true;
}

}  // namespace vyr_cli
