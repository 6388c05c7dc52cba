// The gamut of an RGB profile as the diagrams draw it: its primaries, white
// point and outline in CIE 1931 xy, and slices of it in CIELAB a*b*.
#pragma once

#include <lcms2.h>

#include <string>
#include <vector>

#include "cli/plot/SpectralLocus.h"

namespace vyr_plot {

struct Chromaticity {
    double x = 0, y = 0;
};

// Undoes the chromatic adaptation to D50 that an ICC profile's colorimetry
// carries, so that colours show at the chromaticities under the profile's own
// white (sRGB's red at 0.640, 0.330 rather than at its D50-adapted place).
class NativeWhite {
public:
    // From the profile's 'chad' tag; without one, the Bradford adaptation
    // from its media white point (version-2 profiles), else none (D50).
    explicit NativeWhite(cmsHPROFILE profile);
    cmsCIEXYZ White() const { return m_white; }
    cmsCIEXYZ FromD50(const cmsCIEXYZ& xyz) const;

private:
    bool m_matrix = false;
    double m_inverse[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    cmsCIEXYZ m_white{0.9642, 1.0, 0.8249};
};

Chromaticity ToChromaticity(const cmsCIEXYZ& xyz);

struct XyGamut {
    bool matrixShaper = false;   // primaries read from the colorant tags
    Chromaticity red, green, blue, white;
    std::vector<Chromaticity> outline;  // a closed loop, not repeating its first point
};

// The gamut of an RGB profile in xy: for a matrix/TRC profile the triangle of
// its colorants; for a table-based one the outline of the device cube's
// surface converted to xy (the farthest point from the white in each
// direction).
bool XyGamutOf(cmsHPROFILE profile, XyGamut& gamut, std::string& error);

// The slice of an RGB profile's gamut at lightness L* in CIELAB D50: for
// `hues` evenly spaced hue angles the largest chroma that the profile holds
// (judged as GamutJudge does), as a*b* points.
struct AbPoint {
    double a = 0, b = 0;
};
bool LabSliceOf(cmsHPROFILE profile, double lightness, int hues, std::vector<AbPoint>& slice, std::string& error);

}  // namespace vyr_plot
