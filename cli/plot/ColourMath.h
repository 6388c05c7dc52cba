// Colour measurement for the tool's pictures, through Little CMS: pixels of
// an RGB profile to CIELAB D50, whether a destination can hold a colour, and
// the colour differences between two colours.
#pragma once

#include <lcms2.h>

#include <functional>
#include <string>
#include <vector>

#include "host/image/VYRImage.h"

namespace vyr_plot {

// Owns a Little CMS transform.
class LcmsTransform {
public:
    LcmsTransform() = default;
    explicit LcmsTransform(cmsHTRANSFORM t) : m_t(t) {}
    ~LcmsTransform() { Reset(); }
    LcmsTransform(LcmsTransform&& o) noexcept : m_t(o.m_t) { o.m_t = nullptr; }
    LcmsTransform& operator=(LcmsTransform&& o) noexcept {
        if (this != &o) Reset(), m_t = o.m_t, o.m_t = nullptr;
        return *this;
    }
    LcmsTransform(const LcmsTransform&) = delete;
    LcmsTransform& operator=(const LcmsTransform&) = delete;
    cmsHTRANSFORM get() const { return m_t; }
    explicit operator bool() const { return m_t != nullptr; }
    void Reset() {
        if (m_t) cmsDeleteTransform(m_t);
        m_t = nullptr;
    }

private:
    cmsHTRANSFORM m_t = nullptr;
};

// Owns a Little CMS profile.
class LcmsProfile {
public:
    explicit LcmsProfile(cmsHPROFILE p = nullptr) : m_p(p) {}
    ~LcmsProfile() {
        if (m_p) cmsCloseProfile(m_p);
    }
    LcmsProfile(const LcmsProfile&) = delete;
    LcmsProfile& operator=(const LcmsProfile&) = delete;
    cmsHPROFILE get() const { return m_p; }

private:
    cmsHPROFILE m_p;
};

// RGB samples scaled to 0..1, three doubles a pixel, to CIELAB D50
// (relative colorimetric, Little CMS's exact pipeline, no resampling). A
// gray profile takes gray pixels given as three equal samples.
LcmsTransform RgbToLab(cmsHPROFILE rgb);
// CIELAB D50 to the profile's RGB as doubles, relative colorimetric, not
// clipped by us (Little CMS may clip inside a table).
LcmsTransform LabToRgb(cmsHPROFILE rgb);

// Calls `rows(first, end)` on bands of the rows 0..height-1, on up to eight
// threads at once (Little CMS lets several threads convert through one
// transform). Returns when every band is done.
void ForEachRowBand(int height, const std::function<void(int first, int end)>& rows);

// Reads row `y` of a planar 8- or 16-bit image's first three planes as
// doubles in 0..1, three a pixel, taking every `step`-th pixel from `first`.
void ReadRgbRow(const VYRImage& image, int y, int first, int step, std::vector<double>& rgb);

// A difference that the destination's round trip may leave without the
// colour being out of its gamut (accumulated rounding in Little CMS's float
// pipeline and in table profiles' interpolation), in CIEDE2000 units.
constexpr double kGamutToleranceDE2000 = 1.0;

// Whether the colours of an RGB destination can be held: a colour is outside
// when the round trip Lab -> destination RGB (clipped to 0..1) -> Lab moves
// it by more than kGamutToleranceDE2000.
class GamutJudge {
public:
    // `destination` must stay open while the judge is used.
    bool Open(cmsHPROFILE destination, std::string& error);
    // inside[i] for lab[i]; `n` colours.
    void Judge(const cmsCIELab* lab, std::size_t n, std::vector<bool>& inside) const;
    bool Inside(const cmsCIELab& lab) const;

private:
    LcmsTransform m_in, m_out;
    int m_channels = 3;   // the destination's device samples: RGB, or CMYK for a printer
    double m_top = 1;     // their largest value (CMYK inks in percent)
};

}  // namespace vyr_plot
