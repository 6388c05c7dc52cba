/*
 * Computes the curves and outlines that the colour diagrams draw: the curve of spectral light, a
 * profile's gamut in xy, and a slice of its gamut in a*b*. Profile colours on their way to xy pass
 * first through NativeWhite::FromD50 and then through ToChromaticity, so that primaries, white and
 * outline all refer to one white. The a*b* slice stays in D50 CIELAB and rests on GamutJudge's
 * verdicts instead. XyGamutOf clears its result before it can fail, while LabSliceOf leaves
 * `slice` alone until it has succeeded.
 */
#include "cli/plot/GamutOutline.h"

#include <cmath>

#include "cli/plot/ColourMath.h"

namespace vyr_plot {

// Dividing by the row's own sum removes brightness, and z is dropped because it is 1 - x - y.
// Points keep the table's order, which SmoothSpectralLocus relies on when it takes neighbours by
// index.
std::vector<LocusPoint> SpectralLocus() {
    std::vector<LocusPoint> locus;
    for (int i = 0; i < kCie1931TwoDegreeCount; ++i) {
        const ColourMatching& m = kCie1931TwoDegree[i];
        if (m.nanometres < 380 || m.nanometres > 700) continue;
        const double sum = m.x + m.y + m.z;
        locus.push_back({m.nanometres, m.x / sum, m.y / sum});
    }
    return locus;
}

// Each pair of neighbouring table points gives `between` points, the first of them the table point
// itself. With 33 table points and `between` of 4 that makes 32 * 4 + 1 = 129 points.
std::vector<LocusPoint> SmoothSpectralLocus(int between) {
    const std::vector<LocusPoint> table = SpectralLocus();
    std::vector<LocusPoint> curve;
    const int n = int(table.size());
    for (int i = 0; i + 1 < n; ++i) {
        // The first and last segments lack an outer neighbour, so the end point stands in for it.
        const LocusPoint& p0 = table[std::max(0, i - 1)];
        const LocusPoint& p1 = table[i];
        const LocusPoint& p2 = table[i + 1];
        const LocusPoint& p3 = table[std::min(n - 1, i + 2)];
        for (int k = 0; k < between; ++k) {
            const double t = double(k) / between, t2 = t * t, t3 = t2 * t;
            auto spline = [&](double a, double b, double c, double d) {
                // At t = 0 this gives b and at t = 1 it gives c, so the curve passes through the
                // table's points and the segments meet.
                return 0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (3 * b - a - 3 * c + d) * t3);
            };
            // In-between points carry the wavelength of their segment's start, so only the first
            // point with a given number lies exactly at it.
            curve.push_back({p1.nanometres, spline(p0.x, p1.x, p2.x, p3.x), spline(p0.y, p1.y, p2.y, p3.y)});
        }
    }
    // The segments stop short of t = 1, which leaves the last table point to be added here.
    if (n) curve.push_back(table.back());
    return curve;
}

Chromaticity ToChromaticity(const cmsCIEXYZ& xyz) {
    const double sum = xyz.X + xyz.Y + xyz.Z;
    // The negated test also sends a NaN sum this way, not only zero or negative ones.
    if (!(sum > 1e-12)) return {0.3457, 0.3585};  // black: shown at D50's chromaticity
    return {xyz.X / sum, xyz.Y / sum};
}

namespace {

// Inverts a row-by-row 3 x 3 matrix as cofactors over the determinant. `out` is written only on
// success, and must not be the same array as `m`, which is still read while `out` fills.
bool Invert(const double m[9], double out[9]) {
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (!(std::fabs(det) > 1e-12)) return false;
    out[0] = (m[4] * m[8] - m[5] * m[7]) / det;
    out[1] = (m[2] * m[7] - m[1] * m[8]) / det;
    out[2] = (m[1] * m[5] - m[2] * m[4]) / det;
    out[3] = (m[5] * m[6] - m[3] * m[8]) / det;
    out[4] = (m[0] * m[8] - m[2] * m[6]) / det;
    out[5] = (m[2] * m[3] - m[0] * m[5]) / det;
    out[6] = (m[3] * m[7] - m[4] * m[6]) / det;
    out[7] = (m[1] * m[6] - m[0] * m[7]) / det;
    out[8] = (m[0] * m[4] - m[1] * m[3]) / det;
    return true;
}

cmsCIEXYZ Apply(const double m[9], const cmsCIEXYZ& v) {
    return {m[0] * v.X + m[1] * v.Y + m[2] * v.Z, m[3] * v.X + m[4] * v.Y + m[5] * v.Z,
            m[6] * v.X + m[7] * v.Y + m[8] * v.Z};
}

}  // namespace

// The 'chad' matrix takes the native white to D50, so its inverse applied to D50 gives the native
// white back. A singular matrix counts as no tag, and with no usable white point either the D50
// defaults stay.
NativeWhite::NativeWhite(cmsHPROFILE profile) {
    // Little CMS reads a 'chad' tag as nine doubles, row by row.
    const auto* chad = static_cast<const double*>(cmsReadTag(profile, cmsSigChromaticAdaptationTag));
    if (chad && Invert(chad, m_inverse)) {
        m_matrix = true;
        m_white = Apply(m_inverse, *cmsD50_XYZ());
        return;
    }
    const auto* wtpt = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigMediaWhitePointTag));
    // Scaled to Y = 1, the same scale as the D50 white that FromD50 pairs it with.
    if (wtpt && wtpt->Y > 0) m_white = {wtpt->X / wtpt->Y, 1.0, wtpt->Z / wtpt->Y};
}

// Must use the same route as the constructor found, or colours and white would no longer match. If
// the adaptation fails, the colour comes back unchanged.
cmsCIEXYZ NativeWhite::FromD50(const cmsCIEXYZ& xyz) const {
    if (m_matrix) return Apply(m_inverse, xyz);
    cmsCIEXYZ out = xyz;
    if (!cmsAdaptToIlluminant(&out, cmsD50_XYZ(), &m_white, &xyz)) return xyz;
    return out;
}

bool XyGamutOf(cmsHPROFILE profile, XyGamut& gamut, std::string& error) {
    gamut = XyGamut();
    const bool cmyk = profile && cmsGetColorSpace(profile) == cmsSigCmykData;
    if (!profile || (cmsGetColorSpace(profile) != cmsSigRgbData && !cmyk)) {
        error = "not an RGB or CMYK profile";
        return false;
    }
    const NativeWhite native(profile);
    gamut.white = ToChromaticity(native.White());
    const auto* r = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigRedColorantTag));
    const auto* g = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigGreenColorantTag));
    const auto* b = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigBlueColorantTag));
    // Additive mixtures of three primaries stay inside their triangle in xy, so the corners are
    // the whole outline and nothing has to be sampled.
    if (cmsIsMatrixShaper(profile) && r && g && b) {
        gamut.matrixShaper = true;
        gamut.red = ToChromaticity(native.FromD50(*r));
        gamut.green = ToChromaticity(native.FromD50(*g));
        gamut.blue = ToChromaticity(native.FromD50(*b));
        gamut.outline = {gamut.red, gamut.green, gamut.blue};
        return true;
    }

    // Relative colorimetric XYZ is relative to D50, which is what FromD50 expects.
    LcmsProfile xyzProfile(cmsCreateXYZProfile());
    // A printer's outline is that of its C, M, Y cube without black (the
    // most saturated colours it prints); its red, green and blue are the
    // two-ink overprints.
    LcmsTransform toXyz(cmsCreateTransform(profile, cmyk ? TYPE_CMYK_DBL : TYPE_RGB_DBL, xyzProfile.get(),
                                           TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                           cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
    if (!toXyz) {
        error = "Little CMS cannot convert this profile's colours to XYZ";
        return false;
    }
    // The cube's six faces on a 129-step grid: fine enough that every
    // direction from the white meets a point of a face with a channel at 0.
    constexpr int kSteps = 129;
    std::vector<double> rgb;
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i < kSteps; ++i)
            for (int j = 0; j < kSteps; ++j) {
                double c[3];
                // Faces 0 to 2 hold one channel at 0, faces 3 to 5 at 1. Face 4, for example,
                // fixes c[1] = 1 and runs c[2] and c[0] from 0 to 1; dividing by kSteps - 1 makes
                // both ends exact.
                c[face % 3] = face < 3 ? 0.0 : 1.0;
                c[(face + 1) % 3] = i / double(kSteps - 1);
                c[(face + 2) % 3] = j / double(kSteps - 1);
                rgb.insert(rgb.end(), c, c + 3);
            }
    // The pure primaries go in last, because they are read back below as the entries n - 3 to n -
    // 1.
    const double primaries[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    rgb.insert(rgb.end(), primaries, primaries + 9);
    const std::size_t n = rgb.size() / 3;
    std::vector<cmsCIEXYZ> xyz(n);
    if (cmyk) {
        // Inks in percent: C, M, Y as 100 minus red, green, blue, no black.
        std::vector<double> inks(n * 4);
        for (std::size_t i = 0; i < n; ++i) {
            // Red (1, 0, 0) becomes C 0, M 100, Y 100.
            for (int c = 0; c < 3; ++c) inks[i * 4 + c] = 100.0 * (1.0 - rgb[i * 3 + c]);
            inks[i * 4 + 3] = 0;
        }
        cmsDoTransform(toXyz.get(), inks.data(), xyz.data(), cmsUInt32Number(n));
    } else {
        cmsDoTransform(toXyz.get(), rgb.data(), xyz.data(), cmsUInt32Number(n));
    }
    gamut.red = ToChromaticity(native.FromD50(xyz[n - 3]));
    gamut.green = ToChromaticity(native.FromD50(xyz[n - 2]));
    gamut.blue = ToChromaticity(native.FromD50(xyz[n - 1]));
    constexpr int kDirections = 240;
    // -1 marks a direction without samples; even a squared distance of 0 beats it.
    std::vector<double> reach(kDirections, -1);
    std::vector<Chromaticity> farthest(kDirections);
    for (std::size_t i = 0; i < n; ++i) {
        // Near black a table's small errors in XYZ are large ones in xy.
        if (xyz[i].Y < 0.01) continue;
        const Chromaticity c = ToChromaticity(native.FromD50(xyz[i]));
        const double dx = c.x - gamut.white.x, dy = c.y - gamut.white.y;
        // The angle, shifted to 0..1, picks one of 240 sectors of 1.5 degrees. An angle of exactly
        // pi would give 240, which the remainder turns back into 0.
        const int direction = int(std::floor((std::atan2(dy, dx) + M_PI) / (2 * M_PI) * kDirections)) % kDirections;
        const double distance = dx * dx + dy * dy;
        if (distance > reach[direction]) reach[direction] = distance, farthest[direction] = c;
    }
    // Walking the sectors in order gives a loop sorted by angle; empty ones are skipped.
    for (int d = 0; d < kDirections; ++d)
        if (reach[d] >= 0) gamut.outline.push_back(farthest[d]);
    return true;
}

// Halves the chroma interval of all hues together, 24 times, which narrows 250 to about 0.000015.
// This takes each hue to be held from the neutral axis up to a single limit.
bool LabSliceOf(cmsHPROFILE profile, double lightness, int hues, std::vector<AbPoint>& slice, std::string& error) {
    GamutJudge judge;
    if (!judge.Open(profile, error)) return false;
    constexpr double kMaxChroma = 250;
    std::vector<double> low(hues, 0), high(hues, kMaxChroma);
    std::vector<cmsCIELab> probe(hues);
    std::vector<bool> inside;
    for (int step = 0; step < 24; ++step) {
        for (int h = 0; h < hues; ++h) {
            const double angle = 2 * M_PI * h / hues, chroma = (low[h] + high[h]) / 2;
            probe[h] = {lightness, chroma * std::cos(angle), chroma * std::sin(angle)};
        }
        judge.Judge(probe.data(), probe.size(), inside);
        // The verdict chooses which bound moves to the midpoint. The first probe is 125: held, the
        // next is 187.5; not held, 62.5.
        for (int h = 0; h < hues; ++h) (inside[h] ? low[h] : high[h]) = (low[h] + high[h]) / 2;
    }
    slice.clear();
    for (int h = 0; h < hues; ++h) {
        const double angle = 2 * M_PI * h / hues;
        // `low` is a chroma judged inside, or 0 if no probe was, so a lightness the profile cannot
        // hold collapses to the origin.
        slice.push_back({low[h] * std::cos(angle), low[h] * std::sin(angle)});
    }
    return true;
}

}  // namespace vyr_plot
