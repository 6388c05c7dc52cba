/*
 * Finds the code points that describe a destination profile and decides whether an image format
 * gets them. CodePointsOfDestination takes the profile's own when it has them; otherwise Measure
 * turns the profile into a white chromaticity and a set of Lab colours, which are compared with
 * those of the candidates. The candidates are built and measured on the first such comparison and
 * kept for the rest of the process. WritesCodePoints then combines the result with what the format
 * can hold.
 */
#include "cli/source/DestinationCodePoints.h"

#include <lcms2.h>

#include <cmath>
#include <vector>

#include "cli/source/ProfileWhite.h"
#include "cli/source/SourceProfiles.h"

namespace vyr_cli {
namespace {

constexpr double kWhiteTolerance = 0.002;  // in CIE x and y
constexpr double kColourTolerance = 1.0;   // dE*ab, the worst of the colours

// What a profile makes of the sample colours, and its white.
struct Colorimetry {
    bool ok = false;
    double x = 0, y = 0;  // the display white's chromaticity
    std::vector<cmsCIELab> lab;
};

// Ramps of 16 steps of red, green, blue, their mixtures and grey, and black.
std::vector<double> SampleColours() {
    static const double kHues[7][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}};
    std::vector<double> rgb = {0, 0, 0};
    for (const auto& hue : kHues)
        for (int k = 1; k <= 16; ++k)
            for (int c = 0; c < 3; ++c) rgb.push_back(hue[c] * k / 16.0);
    return rgb;
}

// `ok` stays false when the profile has no bytes, does not open, is not RGB, yields no display
// white or allows no transform; callers must test it before using the numbers.
Colorimetry Measure(const VYRColorManagementProfile& from) {
    Colorimetry out;
    const std::vector<unsigned char> bytes = ProfileBytes(from);
    cmsHPROFILE profile = bytes.empty() ? nullptr : cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    if (!profile) return out;
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsCIEXYZ white;
    cmsHTRANSFORM transform = nullptr;
    // Relative colorimetric maps each profile's white to the same Lab white, so a difference in
    // white does not show in `lab`. That is why the chromaticity is kept and compared separately.
    if (lab && cmsGetColorSpace(profile) == cmsSigRgbData && DisplayWhiteOf(profile, white))
        transform = cmsCreateTransform(profile, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    if (transform) {
        const std::vector<double> rgb = SampleColours();
        out.lab.resize(rgb.size() / 3);
        // cmsCIELab is three doubles, the layout of TYPE_Lab_DBL, so the transform writes straight
        // into the vector; the count is in colours, not in doubles.
        cmsDoTransform(transform, rgb.data(), out.lab.data(), cmsUInt32Number(out.lab.size()));
        cmsDeleteTransform(transform);
        const double sum = white.X + white.Y + white.Z;
        // X, Y, Z of 0.9642, 1, 0.8249 add up to 2.7891 and give x = 0.3457, y = 0.3585.
        out.x = white.X / sum;
        out.y = white.Y / sum;
        out.ok = true;
    }
    if (lab) cmsCloseProfile(lab);
    cmsCloseProfile(profile);
    return out;
}

struct Candidate {
    VYRCodePoints codePoints;
    Colorimetry colorimetry;
};

// The candidates, measured once (thread-safe static initialisation).
const std::vector<Candidate>& Candidates() {
    static const std::vector<Candidate> candidates = [] {
        std::vector<Candidate> made;
        for (uint8_t primaries : {1, 12, 9, 11})
            for (uint8_t transfer : {13, 1, 8, 4}) {
                const VYRCodePoints cp = {primaries, transfer, 0, 1};
                VYRColorManagementProfile profile(API_LCMS);
                // A combination that cannot be created or measured is left out, so the list may
                // hold fewer than the 16 tried.
                if (!profile.CreateFromCodePoints(cp)) continue;
                Candidate candidate{cp, Measure(profile)};
                if (candidate.colorimetry.ok) made.push_back(candidate);
            }
        return made;
    }();
    return candidates;
}

// The pairs match by index because both sides were measured on the colours of SampleColours, in
// the same order.
double WorstDifference(const Colorimetry& a, const Colorimetry& b) {
    double worst = 0;
    for (std::size_t i = 0; i < a.lab.size() && i < b.lab.size(); ++i)
        worst = std::fmax(worst, cmsDeltaE(&a.lab[i], &b.lab[i]));
    return worst;
}

}  // namespace

DestinationCodePoints CodePointsOfDestination(const VYRColorManagementProfile& profile) {
    DestinationCodePoints out;
    VYRCodePoints cp{};
    if (profile.GetCodePoints(&cp)) {
        out.known = true;
    } else {
        const Colorimetry measured = Measure(profile);
        if (!measured.ok) return out;
        // `best` starts at the tolerance and shrinks with each match, so the closest candidate
        // wins: after one at 0.8, another at 0.3 replaces it and a third at 0.5 is passed over. On
        // an equal difference the later candidate wins.
        double best = kColourTolerance;
        for (const Candidate& candidate : Candidates()) {
            if (std::fabs(candidate.colorimetry.x - measured.x) > kWhiteTolerance ||
                std::fabs(candidate.colorimetry.y - measured.y) > kWhiteTolerance)
                continue;
            const double difference = WorstDifference(candidate.colorimetry, measured);
            if (difference > best) continue;
            best = difference;
            cp = candidate.codePoints;
            out.known = out.inferred = true;
        }
        // No match leaves `known` false and the points zero, which WritesCodePoints answers with
        // false.
        if (!out.known) return out;
    }
    const unsigned char points[4] = {cp.colourPrimaries, cp.transferCharacteristics, cp.matrixCoefficients,
                                     cp.videoFullRangeFlag};
    for (int i = 0; i < 4; ++i) out.codePoints[i] = points[i];
    return out;
}

bool FormatHoldsCodePoints(vyr_imagefile::ImageFileKind kind) {
    return kind == vyr_imagefile::ImageFile_PNG || kind == vyr_imagefile::ImageFile_HEIF ||
           kind == vyr_imagefile::ImageFile_AVIF || kind == vyr_imagefile::ImageFile_JXL;
}

bool WritesCodePoints(vyr_imagefile::ImageFileKind kind, const DestinationCodePoints& codePoints) {
    // A PNG with points 12/13 gets them, one with 1/13 does not, and a HEIF gets both.
    if (!codePoints.known || !FormatHoldsCodePoints(kind)) return false;
    // sRGB's are what a PNG's embedded profile already says to every reader.
    return kind != vyr_imagefile::ImageFile_PNG || !(codePoints.codePoints[0] == 1 && codePoints.codePoints[1] == 13);
}

}  // namespace vyr_cli
