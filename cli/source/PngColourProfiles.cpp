/*
 * Makes ICC profiles for PNG files that describe their colours by chunks instead of an embedded
 * profile. PngChunkProfile builds one from gAMA and cHRM values, PngSrgbGrayProfile one for gray
 * on the sRGB curve, and both hand it to Saved for its description and bytes. An empty vector
 * means that no profile was made. Each call has its own Little CMS context, which is deleted last
 * because the curve and profile were created in it.
 */
#include "cli/source/PngColourProfiles.h"

#include <lcms2.h>

#include <cstdio>
#include <cstring>

namespace vyr_cli {

namespace {

// sRGB's curve as Little CMS's parametric type 4.
cmsToneCurve* SrgbCurve(cmsContext context) {
    // The order is g, a, b, c, d: (a * x + b)^g from d upwards and c * x below. At the joint,
    // 0.04045 / 12.92 is about 0.00313.
    const cmsFloat64Number p[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(context, 4, p);
}

const cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};

// The profile's bytes with its description and a fixed creation date
// (2024-01-01), so that a file converts to the same bytes on every run.
std::vector<unsigned char> Saved(cmsContext context, cmsHPROFILE profile, const std::string& description) {
    std::vector<unsigned char> out;
    cmsMLU* text = cmsMLUalloc(context, 1);
    if (profile && text && cmsMLUsetASCII(text, "en", "US", description.c_str()) &&
        cmsWriteTag(profile, cmsSigProfileDescriptionTag, text)) {
        cmsSetProfileVersion(profile, 4.3);
        cmsUInt32Number size = 0;
        if (cmsSaveProfileToMem(profile, nullptr, &size) && size >= 128) {
            out.resize(size);
            // A failed second save empties the buffer, so half-written bytes are not returned and
            // the date is not stamped on them.
            if (!cmsSaveProfileToMem(profile, out.data(), &size)) out.clear();
        }
        static const unsigned char kDate[12] = {0x07, 0xE8, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
        if (out.size() >= 128) std::memcpy(out.data() + 24, kDate, sizeof kDate);
    }
    if (text) cmsMLUfree(text);
    return out;
}

}  // namespace

std::vector<unsigned char> PngChunkProfile(const vyr_imagefile::ImageFileInfo& info, bool gray, std::string& description) {
    std::vector<unsigned char> out;
    // Without either chunk `description` is left untouched.
    if (info.pngGamma <= 0 && !info.pngHasChromaticities) return out;
    char text[96];
    description = "PNG";
    if (info.pngGamma > 0) {
        std::snprintf(text, sizeof text, " gAMA %.5g", info.pngGamma);
        description += text;
    }
    if (info.pngHasChromaticities) description += info.pngGamma > 0 ? ", cHRM" : " cHRM";
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    if (!context) return out;
    // gAMA holds the encoding exponent and the profile needs the decoding one: 0.45455 becomes
    // about 2.2. Whichever chunk is absent is filled in from sRGB: its curve here, its white and
    // primaries below.
    cmsToneCurve* curve = info.pngGamma > 0 ? cmsBuildGamma(context, 1.0 / info.pngGamma) : SrgbCurve(context);
    const double* c = info.pngChromaticities;
    const cmsCIExyY white = info.pngHasChromaticities ? cmsCIExyY{c[0], c[1], 1.0} : kD65;
    cmsHPROFILE profile = nullptr;
    if (curve && gray) {
        profile = cmsCreateGrayProfileTHR(context, &white, curve);
    } else if (curve) {
        // The eight chromaticities are x, y pairs in the order white, red, green, blue. The gray
        // branch above needs just the white.
        const cmsCIExyYTRIPLE primaries = info.pngHasChromaticities
                                              ? cmsCIExyYTRIPLE{{c[2], c[3], 1.0}, {c[4], c[5], 1.0}, {c[6], c[7], 1.0}}
                                              : cmsCIExyYTRIPLE{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
        cmsToneCurve* curves[3] = {curve, curve, curve};
        profile = cmsCreateRGBProfileTHR(context, &white, &primaries, curves);
    }
    out = Saved(context, profile, description);
    if (profile) cmsCloseProfile(profile);
    if (curve) cmsFreeToneCurve(curve);
    cmsDeleteContext(context);
    return out;
}

std::vector<unsigned char> PngSrgbGrayProfile(std::string& description) {
    description = "PNG sRGB chunk: gray on the sRGB curve";
    std::vector<unsigned char> out;
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    if (!context) return out;
    cmsToneCurve* curve = SrgbCurve(context);
    // The white is D65 here; the file's own chromaticities are not consulted.
    cmsHPROFILE profile = curve ? cmsCreateGrayProfileTHR(context, &kD65, curve) : nullptr;
    out = Saved(context, profile, description);
    if (profile) cmsCloseProfile(profile);
    if (curve) cmsFreeToneCurve(curve);
    cmsDeleteContext(context);
    return out;
}

}  // namespace vyr_cli
