/*
 * Builds Little CMS transforms between device colour and CIELAB, reads image rows as the doubles
 * they take, and judges gamut by a round trip through a destination profile. GamutJudge::Open
 * makes the pair of transforms and records the channel count and top value that Judge needs for
 * clipping, so it must succeed before Judge or Inside is called. ForEachRowBand spreads row work
 * over threads, which may share one transform.
 */
#include "cli/plot/ColourMath.h"
#include "cli/pipeline/ProcessorCount.h"
#include "host/image/VYRImage.h"

#include <algorithm>
#include <thread>

namespace vyr_plot {

namespace {

// Gray pixels read as three equal samples: the first one is the gray, the
// other two ride along.
constexpr cmsUInt32Number kGrayAsRgbDbl = TYPE_GRAY_DBL | EXTRA_SH(2);

// Lab profiles are not kept: Little CMS copies what it needs into the transform.
LcmsTransform ToOrFromLab(cmsHPROFILE rgb, bool toLab) {
    LcmsProfile lab(cmsCreateLab4Profile(nullptr));
    // Gray is accepted only towards Lab. The other direction takes RGB profiles alone, so
    // GamutJudge refuses a gray destination.
    const bool gray = rgb && toLab && cmsGetColorSpace(rgb) == cmsSigGrayData;
    if (!lab.get() || !rgb || (cmsGetColorSpace(rgb) != cmsSigRgbData && !gray)) return LcmsTransform();
    // Without the one-pixel cache a transform holds no state that changes between calls, which is
    // what lets several threads use it at once. Switching off optimization keeps the pipeline from
    // being resampled into a table.
    const cmsUInt32Number flags = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
    if (toLab)
        return LcmsTransform(cmsCreateTransform(rgb, gray ? kGrayAsRgbDbl : TYPE_RGB_DBL, lab.get(), TYPE_Lab_DBL,
                                                INTENT_RELATIVE_COLORIMETRIC, flags));
    return LcmsTransform(
        cmsCreateTransform(lab.get(), TYPE_Lab_DBL, rgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, flags));
}

}  // namespace

LcmsTransform RgbToLab(cmsHPROFILE rgb) { return ToOrFromLab(rgb, true); }
LcmsTransform LabToRgb(cmsHPROFILE rgb) { return ToOrFromLab(rgb, false); }

void ForEachRowBand(int height, const std::function<void(int first, int end)>& rows) {
    const int threads = int(std::min(8u, vyr_cli::UsableProcessors()));
    // Gives each band at least 16 rows where there is more than one: 100 rows on eight processors
    // make 6 bands, and fewer than 32 rows stay on the calling thread.
    const int bands = std::max(1, std::min(threads, height / 16));
    if (bands == 1) {
        rows(0, height);
        return;
    }
    std::vector<std::thread> workers;
    for (int b = 1; b < bands; ++b)
        workers.emplace_back(rows, int(std::int64_t(height) * b / bands), int(std::int64_t(height) * (b + 1) / bands));
    // The calling thread takes the first band, which ends where band 1 starts: 100 rows in 6 bands
    // split at 16, 33, 50, 66 and 83. The bands run at the same time, so `rows` must not write to
    // anything they share without a lock.
    rows(0, height / bands);
    for (std::thread& t : workers) t.join();
}

void ReadRgbRow(const VYRImage& image, int y, int first, int step, std::vector<double>& rgb) {
    const int width = image.GetWidth();
    // Rounds up, as a last partial step still holds a pixel: width 10, first 0 and step 4 give 3
    // pixels, at 0, 4 and 8.
    const int count = first < width ? (width - first + step - 1) / step : 0;
    rgb.resize(std::size_t(count) * 3);
    const bool wide = image.GetPixelSize() == PixelSize_16U;
    const double scale = wide ? 1.0 / 65535.0 : 1.0 / 255.0;
    for (int p = 0; p < 3; ++p) {
        const unsigned char* row =
            static_cast<const unsigned char*>(image.GetChannelBufferAddress(p)) + std::size_t(y) * image.GetRowByteSize();
        for (int i = 0; i < count; ++i) {
            const int x = first + i * step;
            rgb[std::size_t(i) * 3 + p] = (wide ? reinterpret_cast<const uint16_t*>(row)[x] : row[x]) * scale;
        }
    }
}

// Chooses the device space by the profile: four inks up to 100 for CMYK, otherwise three samples
// up to 1. A null profile or one of another colour space yields empty transforms and ends in the
// error below.
bool GamutJudge::Open(cmsHPROFILE destination, std::string& error) {
    if (destination && cmsGetColorSpace(destination) == cmsSigCmykData) {
        // A printer: CIELAB to inks (0..100 percent) and back.
        LcmsProfile lab(cmsCreateLab4Profile(nullptr));
        const cmsUInt32Number flags = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
        m_in = LcmsTransform(lab.get() ? cmsCreateTransform(lab.get(), TYPE_Lab_DBL, destination, TYPE_CMYK_DBL,
                                                            INTENT_RELATIVE_COLORIMETRIC, flags)
                                       : nullptr);
        m_out = LcmsTransform(lab.get() ? cmsCreateTransform(destination, TYPE_CMYK_DBL, lab.get(), TYPE_Lab_DBL,
                                                             INTENT_RELATIVE_COLORIMETRIC, flags)
                                        : nullptr);
        m_channels = 4;
        m_top = 100;
    } else {
        m_in = LabToRgb(destination);
        m_out = RgbToLab(destination);
        m_channels = 3;
        m_top = 1;
    }
    if (!m_in || !m_out) {
        error = "Little CMS cannot convert CIELAB to and from this profile (is it an RGB profile?)";
        return false;
    }
    return true;
}

void GamutJudge::Judge(const cmsCIELab* lab, std::size_t n, std::vector<bool>& inside) const {
    inside.assign(n, true);
    constexpr std::size_t kBatch = 4096;
    // The buffers belong to the call and the members are only read, so several threads can judge
    // through one object, each with its own `inside`.
    std::vector<double> rgb(kBatch * std::size_t(m_channels));
    std::vector<cmsCIELab> back(kBatch);
    for (std::size_t start = 0; start < n; start += kBatch) {
        // The last batch takes what is left: 10000 colours go as 4096, 4096 and 1808.
        const std::size_t count = std::min(kBatch, n - start);
        cmsDoTransform(m_in.get(), lab + start, rgb.data(), cmsUInt32Number(count));
        // Clipped here: a negative or above-one value (or a NaN from a curve
        // evaluated outside its range) is what the destination cannot hold.
        for (std::size_t i = 0; i < count * std::size_t(m_channels); ++i)
            rgb[i] = rgb[i] > 0 ? std::min(rgb[i], m_top) : 0.0;
        // Converts the clipped samples back: a colour that needed no clipping returns close to
        // where it began, while one that lost something to clipping comes back displaced.
        cmsDoTransform(m_out.get(), rgb.data(), back.data(), cmsUInt32Number(count));
        for (std::size_t i = 0; i < count; ++i)
            inside[start + i] = cmsCIE2000DeltaE(&lab[start + i], &back[i], 1, 1, 1) <= kGamutToleranceDE2000;
    }
}

// Each call allocates buffers for a full batch, so many colours are better passed to Judge
// together.
bool GamutJudge::Inside(const cmsCIELab& lab) const {
    std::vector<bool> inside;
    Judge(&lab, 1, inside);
    return inside[0];
}

}  // namespace vyr_plot
