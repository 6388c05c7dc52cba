// Image files a band of rows at a time, for converting files of any size in
// bounded memory: a reader that hands out the rows in file order, and a
// writer that takes them in the same order. Rows are interleaved samples in
// host byte order.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "cli/imagefile/VYRImageFile.h"

// Reads an image file's rows from top to bottom. The samples of a row are
// interleaved, Channels() per pixel: 1 gray, 2 gray + alpha, 3 RGB, 4 RGBA.
class VYRBandReader {
public:
    virtual ~VYRBandReader() = default;
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Channels() const { return m_channels; }
    int Bits() const { return m_bits; }
    std::size_t RowBytes() const { return std::size_t(m_width) * std::size_t(m_channels) * std::size_t(m_bits / 8); }
    // True when the format made the reader decode the whole image before the
    // first row (interlaced PNG, progressive JPEG).
    virtual bool HoldsWholeImage() const { return false; }
    // Reads the next `count` rows into `rows` (count * RowBytes() bytes);
    // false with a message for corrupt or truncated data.
    virtual bool ReadRows(unsigned char* rows, int count, std::string& error) = 0;

protected:
    int m_width = 0, m_height = 0, m_channels = 0, m_bits = 0;
};

// Opens `path` and reads its header: the kind, the sample layout, the size
// (refused above `maxPixels`), the embedded profile and the declared colour
// space into `info`. No pixel memory is allocated here. Null, with a message
// naming what is wrong, when the file cannot be read.
std::unique_ptr<VYRBandReader> VYROpenBandReader(const std::string& path, long long maxPixels,
                                                 VYRImageFileInfo& info, std::string& error);
// The same for page `page` (from 0) of a multi-page TIFF; `info.pages` says
// how many the file holds.
std::unique_ptr<VYRBandReader> VYROpenBandReader(const std::string& path, long long maxPixels, int page,
                                                 VYRImageFileInfo& info, std::string& error);

// How a written file is encoded.
struct VYRWriteOptions {
    int tiffCompression = 8;   // libtiff's number: 1 none, 5 LZW, 8 Deflate, 32773 PackBits, 50000 Zstandard
    int pngLevel = 6;          // zlib level 0..9
    int jpegQuality = 95;      // 1..100
    int jpegSubsampling = 420; // 444, 422 or 420
    bool appendPage = false;   // TIFF: the file exists and the image becomes its next page
};

// What a written file holds: gray, gray + alpha, RGB or RGBA rows of 8- or
// 16-bit samples (a JPEG leaves the alpha out).
struct VYROutputGeometry {
    int width = 0, height = 0;
    int channels = 3;  // 1 gray, 2 gray + alpha, 3 RGB, 4 RGBA
    int bits = 8;      // 8 or 16; JPEG stores 8
    bool premultiplied = false;  // the colour samples are multiplied by the alpha (TIFF only)
    std::size_t RowBytes() const { return std::size_t(width) * std::size_t(channels) * std::size_t(bits / 8); }
};

// A band of rows on its way from a reader through a conversion to a writer.
struct VYRBand {
    int firstRow = 0;
    int rows = 0;
    std::vector<unsigned char> input;    // the rows as the reader gave them
    std::vector<unsigned char> pixels;   // the rows to write, laid out as the output's geometry says
    std::vector<unsigned char> encoded;  // what EncodeBand made of them
};

// Writes a file band by band, top to bottom.
class VYRBandWriter {
public:
    virtual ~VYRBandWriter() = default;
    // The band height the file is written in (a TIFF's rows per strip); 0
    // when any height does.
    virtual int BandRows() const { return 0; }
    // Prepares a band for WriteBand (a TIFF compresses its strip here). Runs
    // on any thread, concurrently for different bands.
    virtual bool EncodeBand(VYRBand& /*band*/, std::string& /*error*/) const { return true; }
    // Writes the next band; bands come in order, from one thread at a time.
    // May change the band's pixels.
    virtual bool WriteBand(VYRBand& band, std::string& error) = 0;
    // Ends the page written so far and starts another of `geometry`,
    // embedding `icc` (a TIFF's next directory); false, with a message, for
    // the formats that hold one page.
    virtual bool NextPage(const VYROutputGeometry& /*geometry*/, const std::vector<unsigned char>& /*icc*/,
                          std::string& error) {
        error = "this format holds one page";
        return false;
    }
    // Completes the file and closes it; false when it could not be written out.
    virtual bool Finish(std::string& error) = 0;
};

// Creates `path` as a file of `kind` for `geometry`, embedding `icc` when it
// is not empty. Null with a message when it cannot.
std::unique_ptr<VYRBandWriter> VYRCreateBandWriter(const std::string& path, VYRImageFileKind kind,
                                                   const VYROutputGeometry& geometry,
                                                   const std::vector<unsigned char>& icc,
                                                   const VYRWriteOptions& options, std::string& error);
