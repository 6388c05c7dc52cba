// The gamut-warning picture beside a conversion: the source image with the
// pixels that the destination cannot hold painted in one marked colour.
#pragma once

#include <lcms2.h>

#include <atomic>
#include <string>
#include <vector>

#include "cli/plot/ColourMath.h"
#include "host/image/VYRImage.h"

namespace vyr_cli {

struct GamutWarningCount {
    long long pixels = 0;
    long long outside = 0;
};

// The marked colour: full magenta in the source's own encoding.
constexpr double kGamutWarningMark[3] = {1.0, 0.0, 1.0};

// Paints into `marked` (same geometry and pixel type as `source`, a planar
// RGB image of 8 or 16 bits, with or without alpha) the source's pixels, each
// one that `to` cannot hold (judged in CIELAB D50 against its round trip
// through `to`, before any clipping) replaced by the mark. Alpha is copied.
bool PaintGamutWarning(const VYRImage& source, cmsHPROFILE from, cmsHPROFILE to, VYRImage& marked,
                       GamutWarningCount& count, std::string& error);

// PaintGamutWarning's rule on rows of interleaved RGB(A) samples of 8 or 16
// bits, as a band reader gives them: the marking of each band of the
// picture as the bands of the source pass. Any number of threads may mark
// at once (Little CMS transforms keep no per-call state).
class GamutWarningMarker {
public:
    // `from` is the source's profile, `to` the destination judged against;
    // both must stay open while the marker is used. Rows are `width` pixels
    // of `channels` samples (3 or 4) of `bits` bits (8 or 16).
    bool Open(cmsHPROFILE from, cmsHPROFILE to, int width, int channels, int bits, std::string& error);
    // Marks, in place, what of `count` rows the destination cannot hold;
    // the number of marked pixels is added to Outside().
    void Mark(unsigned char* rows, int count) const;
    long long Outside() const { return m_outside; }

private:
    vyr_plot::LcmsTransform m_toLab;
    vyr_plot::GamutJudge m_judge;
    int m_width = 0, m_channels = 3;
    bool m_wide = false;
    mutable std::atomic<long long> m_outside{0};
};

}  // namespace vyr_cli
