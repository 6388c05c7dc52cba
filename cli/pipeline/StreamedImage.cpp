/*
 * Opens an image for reading in bands and turns rows of the current band into RGB doubles.
 * OpenStreamedImage comes first and sets the reader; each ReadStreamedRows call then replaces the
 * band in image.rows, and StreamedRgbRow picks pixels out of that band without touching the file.
 * StreamedBandRows suggests how many rows to ask for at a time.
 */
#include "cli/pipeline/StreamedImage.h"

#include <algorithm>
#include <cstdint>

#include "cli/source/SourceMetadata.h"

namespace vyr_cli {

bool OpenStreamedImage(const std::string& path, long long maxPixels, StreamedImage& image, std::string& error) {
    image.path = path;
    // What the file declares and its pixels, from one open file.
    image.reader = OpenSource(path, maxPixels, 0, true, image.declared.source, error);
    if (!image.reader) return false;
    const vyr_imagefile::ImageFileInfo& info = image.declared.source.info;
    // The measuring commands take RGB and gray pixels, as ReadImageFile gives them.
    if (info.cmyk) {
        image.reader.reset();
        error = path + ": a CMYK image: convert it (convert IN OUT --to P) or proof it (proof IN OUT --printer P) first";
        return false;
    }
    if (info.lab) {
        // Dropping the reader leaves the image unopened, so a refused file cannot be read by
        // mistake later.
        image.reader.reset();
        error = path + ": a CIELab image: convert it (convert IN OUT --to P) first";
        return false;
    }
    image.declared.image.SetGeometry(
        image.reader->Width(), image.reader->Height(),
        VYRPixelType(info.hasAlpha ? 4 : 3, image.reader->Bits() == 16 ? PixelSize_16U : PixelSize_8U, PixelFormat_RGB));
    return true;
}

bool ReadStreamedRows(StreamedImage& image, int count, std::string& error) {
    image.rows.resize(image.reader->RowBytes() * std::size_t(count));
    if (image.reader->ReadRows(image.rows.data(), count, error)) return true;
    error = image.path + ": " + error;
    return false;
}

namespace {

// One or two channels mean gray, without or with alpha, and the first sample is repeated three
// times. With three or more, the first three are taken and the rest skipped.
template <class T>
void Gather(const T* row, int channels, int count, int first, int step, double scale, double* rgb) {
    const int colours = channels <= 2 ? 1 : 3;
    for (int i = 0; i < count; ++i) {
        const T* pixel = row + std::size_t(first + i * step) * std::size_t(channels);
        for (int c = 0; c < 3; ++c) rgb[std::size_t(i) * 3 + std::size_t(c)] = pixel[colours == 1 ? 0 : c] * scale;
    }
}

}  // namespace

void StreamedRgbRow(const StreamedImage& image, int r, int first, int step, std::vector<double>& rgb) {
    const vyr_imagefile::BandReader& reader = *image.reader;
    const int width = reader.Width();
    // Rounds up so that the last partial step still counts: width 10, first 1 and step 4 give (9 +
    // 3) / 4 = 3, for pixels 1, 5 and 9. A start beyond the row gives an empty result.
    const int count = first < width ? (width - first + step - 1) / step : 0;
    rgb.resize(std::size_t(count) * 3);
    const unsigned char* row = image.rows.data() + reader.RowBytes() * std::size_t(r);
    if (reader.Bits() == 16) {
        // A row of 16-bit samples is an even number of bytes: every row of
        // the band starts at a word.
        Gather(reinterpret_cast<const uint16_t*>(row), reader.Channels(), count, first, step, 1.0 / 65535.0, rgb.data());
    } else {
        Gather(row, reader.Channels(), count, first, step, 1.0 / 255.0, rgb.data());
    }
}

int StreamedBandRows(int width) {
    // Allows 16 bytes a pixel: a width of 20000 needs 320000 bytes a row, so 32 MB holds 104 rows,
    // while a width of 1000 would allow 2097 and is held to 256.
    const long long perRow = std::max(1LL, (long long)width * 16);
    return int(std::max(1LL, std::min(256LL, (32LL << 20) / perRow)));
}

}  // namespace vyr_cli
