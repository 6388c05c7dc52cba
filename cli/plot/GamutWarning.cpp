#include "cli/plot/GamutWarning.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "cli/imagefile/ImageBands.h"
#include "cli/imagefile/ImageFile.h"
#include "cli/output/SafeOutputFile.h"
#include "cli/plot/ColourMath.h"
#include "host/image/VYRImage.h"

namespace vyr_cli {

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
    const std::size_t rowBytes = std::size_t(width) * (wide ? 2 : 1);
    std::atomic<long long> outside{0};
    vyr_plot::ForEachRowBand(height, [&](int first, int end) {
        std::vector<double> rgb;
        std::vector<cmsCIELab> lab(static_cast<std::size_t>(width));
        std::vector<bool> inside;
        long long marks = 0;
        for (int y = first; y < end; ++y) {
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
        outside += marks;
    });
    count.outside = outside;
    count.pixels = (long long)width * height;
    return true;
}

namespace {

// The samples of a band's row of interleaved RGB(A) pixels as doubles in 0..1.
template <class T>
void RowToRgb(const T* row, int width, int channels, double full, std::vector<double>& rgb) {
    rgb.resize(std::size_t(width) * 3);
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) rgb[std::size_t(x) * 3 + std::size_t(c)] = row[std::size_t(x) * std::size_t(channels) + std::size_t(c)] / full;
}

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

bool WriteGamutWarning(const std::string& path, const std::string& source, long long maxPixels, cmsHPROFILE from,
                       cmsHPROFILE to, const std::vector<unsigned char>& embed, GamutWarningCount& count,
                       std::string& error) {
    count = GamutWarningCount();
    vyr_imagefile::ImageFileInfo info;
    std::unique_ptr<vyr_imagefile::BandReader> reader = vyr_imagefile::OpenBandReader(source, maxPixels, info, error);
    if (!reader) return (error = source + ": " + error, false);
    const int width = reader->Width(), height = reader->Height(), channels = reader->Channels();
    const bool wide = reader->Bits() == 16;
    if ((channels != 3 && channels != 4) || info.cmyk || info.lab) {
        error = source + ": the gamut warning takes RGB images";
        return false;
    }
    vyr_plot::LcmsTransform toLab = vyr_plot::RgbToLab(from);
    vyr_plot::GamutJudge judge;
    if (!toLab) {
        error = "Little CMS cannot convert the source profile's colours to CIELAB";
        return false;
    }
    if (!judge.Open(to, error)) return false;
    vyr_imagefile::OutputGeometry geometry;
    geometry.width = width;
    geometry.height = height;
    geometry.channels = channels;
    geometry.bits = reader->Bits();
    SafeOutputFile file;
    if (!file.Create(path, error)) return false;
    std::unique_ptr<vyr_imagefile::BandWriter> writer = vyr_imagefile::CreateBandWriter(
        file.TemporaryPath(), vyr_imagefile::ImageFileKindOf(path, true), geometry, embed, vyr_imagefile::WriteOptions(), error);
    if (!writer) return (error = path + ": " + file.NamingTarget(error), false);
    const std::size_t rowBytes = geometry.RowBytes();
    const int bandRows = writer->BandRows() > 0
                             ? writer->BandRows()
                             : int(std::max<std::size_t>(1, std::min<std::size_t>(256, (8u << 20) / rowBytes)));
    const double full = wide ? 65535.0 : 255.0;
    vyr_imagefile::Band band;
    for (int y = 0; y < height; y += bandRows) {
        band.firstRow = y;
        band.rows = std::min(bandRows, height - y);
        band.pixels.resize(rowBytes * std::size_t(band.rows));
        if (!reader->ReadRows(band.pixels.data(), band.rows, error)) return (error = source + ": " + error, false);
        std::atomic<long long> outside{0};
        vyr_plot::ForEachRowBand(band.rows, [&](int first, int end) {
            std::vector<double> rgb;
            std::vector<cmsCIELab> lab;
            std::vector<bool> inside;
            long long marks = 0;
            for (int r = first; r < end; ++r) {
                unsigned char* row = band.pixels.data() + rowBytes * std::size_t(r);
                marks += wide ? MarkRow(reinterpret_cast<uint16_t*>(row), width, channels, full, toLab.get(), judge, rgb, lab, inside)
                              : MarkRow(row, width, channels, full, toLab.get(), judge, rgb, lab, inside);
            }
            outside += marks;
        });
        count.outside += outside;
        if (!writer->EncodeBand(band, error) || !writer->WriteBand(band, error))
            return (error = path + ": " + file.NamingTarget(error), false);
    }
    if (!writer->Finish(error)) return (error = path + ": " + file.NamingTarget(error), false);
    writer.reset();
    count.pixels = (long long)width * height;
    return file.Commit(error);
}

}  // namespace vyr_cli
