/*
 * Finds the pixels whose colour a destination profile cannot hold and paints them in the mark,
 * either from one planar image into another or in place on bands of interleaved rows. Both ways
 * turn a row into RGB doubles, convert it to CIELAB, ask GamutJudge for a flag per pixel and
 * overwrite the three colour samples where the flag is false. Rows do not depend on each other, so
 * threads share the transform and the judge but keep their own buffers, and add their counts to an
 * atomic total. GamutWarningMarker needs a successful Open before Mark.
 */
#include "cli/plot/GamutWarning.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "cli/plot/ColourMath.h"
#include "host/image/VYRImage.h"

namespace vyr_cli {

// Every check comes before the first write, so on false `marked` is untouched, though `count` has
// been reset.
bool PaintGamutWarning(const VYRImage& source, cmsHPROFILE from, cmsHPROFILE to, VYRImage& marked,
                       GamutWarningCount& count, std::string& error) {
    count = GamutWarningCount();
    const int width = source.GetWidth(), height = source.GetHeight();
    const int planes = source.GetNbChannels();
    const bool wide = source.GetPixelSize() == PixelSize_16U;
    if ((planes != 3 && planes != 4) || (!wide && source.GetPixelSize() != PixelSize_8U) ||
        marked.GetWidth() != width || marked.GetHeight() != height || marked.GetNbChannels() != planes ||
        marked.GetPixelSize() != source.GetPixelSize() || marked.GetRowByteSize() < source.GetRowByteSize()) {
        error = "the gamut warning takes planar RGB images of 8 or 16 bits, of one geometry";
        return false;
    }
    vyr_plot::LcmsTransform toLab = vyr_plot::RgbToLab(from);
    vyr_plot::GamutJudge judge;
    if (!toLab) {
        error = "Little CMS cannot convert the source profile's colours to CIELAB";
        return false;
    }
    if (!judge.Open(to, error)) return false;
    const double full = wide ? 65535.0 : 255.0;
    // Only the samples are copied; the two images may have different row strides, so each is
    // addressed by its own.
    const std::size_t rowBytes = std::size_t(width) * (wide ? 2 : 1);
    std::atomic<long long> outside{0};
    // The lambda refers to locals of this function, and `outside` is read straight after, so all
    // bands must have finished when ForEachRowBand returns.
    vyr_plot::ForEachRowBand(height, [&](int first, int end) {
        std::vector<double> rgb;
        std::vector<cmsCIELab> lab(static_cast<std::size_t>(width));
        std::vector<bool> inside;
        long long marks = 0;
        for (int y = first; y < end; ++y) {
            // The copy must precede the marking, or it would wipe out the marks. It also carries
            // the alpha plane, which the loop over three planes below never touches.
            for (int p = 0; p < planes; ++p)
                std::memcpy(static_cast<unsigned char*>(marked.GetChannelBufferAddress(p)) + std::size_t(y) * marked.GetRowByteSize(),
                            static_cast<const unsigned char*>(source.GetChannelBufferAddress(p)) + std::size_t(y) * source.GetRowByteSize(),
                            rowBytes);
            vyr_plot::ReadRgbRow(source, y, 0, 1, rgb);
            cmsDoTransform(toLab.get(), rgb.data(), lab.data(), cmsUInt32Number(width));
            judge.Judge(lab.data(), lab.size(), inside);
            for (int x = 0; x < width; ++x) {
                if (inside[x]) continue;
                ++marks;
                for (int p = 0; p < 3; ++p) {
                    unsigned char* row =
                        static_cast<unsigned char*>(marked.GetChannelBufferAddress(p)) + std::size_t(y) * marked.GetRowByteSize();
                    const long v = std::lround(kGamutWarningMark[p] * full);
                    if (wide) reinterpret_cast<uint16_t*>(row)[x] = uint16_t(v);
                    else row[x] = uint8_t(v);
                }
            }
        }
        // One addition per band keeps threads from contending for the counter at every pixel.
        outside += marks;
    });
    count.outside = outside;
    // Widened before multiplying: 50000 x 50000 pixels would overflow an int.
    count.pixels = (long long)width * height;
    return true;
}

namespace {

// The samples of a band's row of interleaved RGB(A) pixels as doubles in 0..1.
template <class T>
void RowToRgb(const T* row, int width, int channels, double full, std::vector<double>& rgb) {
    rgb.resize(std::size_t(width) * 3);
    // Alpha is stepped over: pixel 2 of an RGBA row is read from samples 8 to 10 and lands in
    // rgb[6] to rgb[8].
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) rgb[std::size_t(x) * 3 + std::size_t(c)] = row[std::size_t(x) * std::size_t(channels) + std::size_t(c)] / full;
}

// The whole row is converted and judged before any sample is overwritten, so working in place is
// possible. The caller passes the buffers in so that they are reused from row to row.
template <class T>
long long MarkRow(T* row, int width, int channels, double full, const cmsHTRANSFORM toLab,
                  const vyr_plot::GamutJudge& judge, std::vector<double>& rgb, std::vector<cmsCIELab>& lab,
                  std::vector<bool>& inside) {
    RowToRgb(row, width, channels, full, rgb);
    lab.resize(std::size_t(width));
    cmsDoTransform(toLab, rgb.data(), lab.data(), cmsUInt32Number(width));
    judge.Judge(lab.data(), lab.size(), inside);
    long long marks = 0;
    for (int x = 0; x < width; ++x) {
        if (inside[std::size_t(x)]) continue;
        ++marks;
        for (int c = 0; c < 3; ++c) row[std::size_t(x) * std::size_t(channels) + std::size_t(c)] = T(std::lround(kGamutWarningMark[c] * full));
    }
    return marks;
}

}  // namespace

// The geometry is stored and the count reset only once both profiles are usable. After a false
// return the transform may already be replaced, so the marker needs a successful Open before
// further use.
bool GamutWarningMarker::Open(cmsHPROFILE from, cmsHPROFILE to, int width, int channels, int bits,
                              std::string& error) {
    if ((channels != 3 && channels != 4) || (bits != 8 && bits != 16) || width <= 0) {
        error = "the gamut warning takes RGB images of 8 or 16 bits";
        return false;
    }
    m_toLab = vyr_plot::RgbToLab(from);
    if (!m_toLab) {
        error = "Little CMS cannot convert the source profile's colours to CIELAB";
        return false;
    }
    if (!m_judge.Open(to, error)) return false;
    m_width = width;
    m_channels = channels;
    m_wide = bits == 16;
    m_outside = 0;
    return true;
}

// Rows must be packed without padding: 100 RGBA pixels of 16 bits take 800 bytes. Samples of 16
// bits are accessed as uint16_t, so they must be in native byte order and suitably aligned.
void GamutWarningMarker::Mark(unsigned char* rows, int count) const {
    const std::size_t rowBytes = std::size_t(m_width) * std::size_t(m_channels) * (m_wide ? 2 : 1);
    const double full = m_wide ? 65535.0 : 255.0;
    std::vector<double> rgb;
    std::vector<cmsCIELab> lab;
    std::vector<bool> inside;
    long long marks = 0;
    for (int r = 0; r < count; ++r) {
        unsigned char* row = rows + rowBytes * std::size_t(r);
        marks += m_wide ? MarkRow(reinterpret_cast<uint16_t*>(row), m_width, m_channels, full, m_toLab.get(), m_judge,
                                  rgb, lab, inside)
                        : MarkRow(row, m_width, m_channels, full, m_toLab.get(), m_judge, rgb, lab, inside);
    }
    // Atomic and mutable, so that const calls from several threads can add to it.
    m_outside += marks;
}

}  // namespace vyr_cli
