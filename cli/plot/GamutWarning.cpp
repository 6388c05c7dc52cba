#include "cli/plot/GamutWarning.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "cli/imagefile/ImageFile.h"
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

bool WriteGamutWarning(const std::string& path, const VYRImage& source, cmsHPROFILE from, cmsHPROFILE to,
                       const std::vector<unsigned char>& embed, GamutWarningCount& count, std::string& error) {
    VYRMemoryImage marked(source.GetWidth(), source.GetHeight(), source);
    if (!marked.GetChannelBufferAddress(0)) {
        error = "out of memory";
        return false;
    }
    if (!PaintGamutWarning(source, from, to, marked, count, error)) return false;
    if (!vyr_imagefile::WriteImageFile(path, marked, embed, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace vyr_cli
