// The spectral locus: the chromaticities of monochromatic light for the CIE
// 1931 2-degree standard observer.
#pragma once

#include <vector>

namespace vyr_plot {

struct ColourMatching {
    int nanometres;
    double x, y, z;  // x-bar, y-bar, z-bar
};

extern const ColourMatching kCie1931TwoDegree[];
extern const int kCie1931TwoDegreeCount;

struct LocusPoint {
    int nanometres;
    double x, y;  // chromaticity
};

// The locus from 380 nm to 700 nm, where the table's chromaticities still
// move (beyond 700 nm they stay within 0.0003 of each other).
std::vector<LocusPoint> SpectralLocus();
// The same curve for drawing: a Catmull-Rom spline through the table's
// points with `between` points in each 10 nm step (straight segments
// between 10 nm points would show as corners near 500-530 nm).
std::vector<LocusPoint> SmoothSpectralLocus(int between);

}  // namespace vyr_plot
