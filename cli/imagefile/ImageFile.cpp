/*
 * Moves whole images between files and planar memory a band of rows at a time, so only one band of
 * interleaved samples is held beside the image. Reading opens a band reader, refuses colour
 * layouts that don't fit RGB(A) planes, then scatters each band's rows into the planes. Writing
 * runs the other way: rows are gathered into a band, encoded, written to a temporary file, and
 * committed to the target name only after the writer has finished. Failures come back as false
 * with a message in `error`.
 */
#include "cli/imagefile/ImageFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "cli/imagefile/ImageFileCodecs.h"
#include "cli/imagefile/InputFile.h"
#include "cli/imagefile/RowPacking.h"
#include "cli/imagefile/ImageBands.h"
#include "cli/output/SafeOutputFile.h"
#include "host/image/VYRImage.h"

using namespace vyr_imagefile;

namespace {

// Rows read per call while the whole image is read.
constexpr int kWholeImageBandRows = 64;

}  // namespace

bool vyr_imagefile::ReadImageFile(const std::string& path, VYRImage& image, vyr_imagefile::ImageFileInfo& info, std::string& error,
                      long long maxPixels) {
    // Emptied before the file is opened, so each failure below leaves no pixels of an earlier
    // image behind.
    image.Destroy();
    std::unique_ptr<vyr_imagefile::BandReader> reader = vyr_imagefile::OpenBandReader(path, maxPixels, info, error);
    if (!reader) return false;
    if (info.cmyk) {
        // The whole image is laid out as RGB(A) planes: four inks are no RGBA.
        error = "a CMYK image: convert it (convert IN OUT --to P) or proof it (proof IN OUT --printer P) first";
        return false;
    }
    if (info.lab) {
        error = "a CIELab image: convert it (convert IN OUT --to P) first";
        return false;
    }
    return ReadImageRows(*reader, info, image, error);
}

bool vyr_imagefile::ReadImageRows(BandReader& reader, const ImageFileInfo& info, VYRImage& image, std::string& error) {
    image.Destroy();
    if (info.cmyk) {
        error = "a CMYK image: convert it (convert IN OUT --to P) or proof it (proof IN OUT --printer P) first";
        return false;
    }
    const int height = reader.Height();
    // Sized for the tallest band, so it is allocated once and reused. An image of 150 rows is read
    // as bands of 64, 64 and 22.
    std::vector<unsigned char> rows(reader.RowBytes() * std::size_t(std::min(height, kWholeImageBandRows)));
    // The first band is read before the image is allocated, so that a file
    // whose data ends early is refused before any memory is spent on its size.
    int y = 0;
    while (y < height) {
        const int count = std::min(kWholeImageBandRows, height - y);
        if (!reader.ReadRows(rows.data(), count, error)) {
            image.Destroy();
            return false;
        }
        // Runs for the first band only; later bands go into the planes allocated here. 16-bit
        // samples keep their depth, any other depth gets 8-bit planes.
        if (y == 0) {
            image.SetGeometry(reader.Width(), height,
                              VYRPixelType(info.hasAlpha ? 4 : 3, reader.Bits() == 16 ? PixelSize_16U : PixelSize_8U,
                                           PixelFormat_RGB));
            if (!image.Create()) {
                image.Destroy();
                error = "out of memory";
                return false;
            }
        }
        for (int r = 0; r < count; ++r) ScatterRow(image, y + r, rows.data() + reader.RowBytes() * r, reader.Channels());
        y += count;
    }
    return true;
}

bool vyr_imagefile::WriteImageFile(const std::string& path, const VYRImage& image,
                       const std::vector<unsigned char>& icc, std::string& error) {
    return WriteImageFile(path, image, icc, MetadataToWrite(), error);
}

bool vyr_imagefile::WriteImageFile(const std::string& path, const VYRImage& image, const std::vector<unsigned char>& icc,
                                   const MetadataToWrite& metadata, std::string& error) {
    const int planes = image.GetNbChannels();
    const int bits = image.GetChannelBitCount();
    // Checked before any file is created, so an image that is refused leaves the target path
    // untouched. A null address for plane 0 means there are no pixels.
    if ((planes != 3 && planes != 4) || (bits != 8 && bits != 16) || !image.GetChannelBufferAddress(0) ||
        image.GetWidth() <= 0 || image.GetHeight() <= 0) {
        error = "only planar RGB or RGBA images of 8 or 16 bits are written";
        return false;
    }
    vyr_imagefile::OutputGeometry geometry;
    geometry.width = image.GetWidth();
    geometry.height = image.GetHeight();
    geometry.channels = planes;
    geometry.bits = bits;
    // Written beside the target and renamed over it once complete.
    vyr_cli::SafeOutputFile file;
    if (!file.Create(path, error)) return false;
    // The kind is taken from `path`, not from the temporary file's name, since the ending the user
    // chose decides the format.
    std::unique_ptr<vyr_imagefile::BandWriter> writer =
        vyr_imagefile::CreateBandWriter(file.TemporaryPath(), vyr_imagefile::ImageFileKindOf(path, true), geometry, icc,
                                        metadata, vyr_imagefile::WriteOptions(), error);
    if (!writer) return (error = file.NamingTarget(error), false);
    // A writer that asks for a band height gets it; one that reports 0 or less gets 64 rows.
    const int bandRows = writer->BandRows() > 0 ? writer->BandRows() : kWholeImageBandRows;
    vyr_imagefile::Band band;
    for (int y = 0; y < geometry.height; y += bandRows) {
        band.firstRow = y;
        band.rows = std::min(bandRows, geometry.height - y);
        // The last band may be shorter, so the size is set for each one. A 16-bit RGBA row 1000
        // pixels wide takes 1000 * 4 * 2 = 8000 bytes.
        band.pixels.resize(geometry.RowBytes() * std::size_t(band.rows));
        for (int r = 0; r < band.rows; ++r) GatherRow(image, y + r, band.pixels.data() + geometry.RowBytes() * r);
        // Encoding comes first because WriteBand writes what EncodeBand made of the band, and
        // bands go out from top to bottom.
        if (!writer->EncodeBand(band, error) || !writer->WriteBand(band, error))
            return (error = file.NamingTarget(error), false);
    }
    if (!writer->Finish(error)) return (error = file.NamingTarget(error), false);
    // Destroyed before the commit, so the writer no longer holds anything on the temporary file
    // when it takes the target's name.
    writer.reset();
    return file.Commit(error);
}
