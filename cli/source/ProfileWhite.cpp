/*
 * Recovers the white a display had before its colorants were adapted to D50, by undoing the
 * profile's adaptation matrix or, without one, by taking its media white.
 */
#include "cli/source/ProfileWhite.h"

#include <cmath>

namespace vyr_cli {

bool DisplayWhiteOf(cmsHPROFILE profile, cmsCIEXYZ& white) {
    const cmsCIEXYZ* d50 = cmsD50_XYZ();
    // The nine numbers are row by row and take the display's white to D50, so their inverse takes
    // D50 back to that white.
    if (const auto* m = static_cast<const cmsFloat64Number*>(cmsReadTag(profile, cmsSigChromaticAdaptationTag))) {
        // The adjugate over the determinant: the inverse of the 3x3 matrix.
        const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                           m[2] * (m[3] * m[7] - m[4] * m[6]);
        // A determinant this near zero would blow up the division below. The caller's white is
        // left unwritten.
        if (std::fabs(det) < 1e-9) return false;
        const double inverse[9] = {(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
                                   (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
                                   (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
                                   (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
                                   (m[0] * m[4] - m[1] * m[3]) / det};
        white.X = inverse[0] * d50->X + inverse[1] * d50->Y + inverse[2] * d50->Z;
        white.Y = inverse[3] * d50->X + inverse[4] * d50->Y + inverse[5] * d50->Z;
        white.Z = inverse[6] * d50->X + inverse[7] * d50->Y + inverse[8] * d50->Z;
        // A white without positive luminance is refused on both paths.
        return white.Y > 0;
    }
    const auto* media = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigMediaWhitePointTag));
    white = media ? *media : *d50;
    return white.Y > 0;
}

}  // namespace vyr_cli
