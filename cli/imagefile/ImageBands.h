// Image files a band of rows at a time, for converting files of any size in
// bounded memory: a reader that hands out the rows in file order, and a
// writer that takes them in the same order. Rows are interleaved samples in
// host byte order.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "cli/imagefile/ImageFileTypes.h"
#include "cli/imagefile/MetadataToWrite.h"

namespace vyr_imagefile {

class InputFile;

// Reads an image file's rows from top to bottom. The samples of a row are
// interleaved, Channels() per pixel: 1 gray, 2 gray + alpha, 3 RGB, 4 RGBA.
class BandReader {
public:
    virtual ~BandReader() = default;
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
    // The band pipeline's way in, which lets a reader decode bands on the
    // converting threads. ReadBand takes the bands in order on one thread:
    // it reads `band.rows` rows from `band.firstRow` into band.input, or
    // leaves in band.stream what DecodeBand then turns into them. DecodeBand
    // runs on any thread, concurrently for different bands.
    virtual bool ReadBand(Band& band, std::string& error) {
        band.input.resize(RowBytes() * std::size_t(band.rows));
        return ReadRows(band.input.data(), band.rows, error);
    }
    virtual bool DecodeBand(Band& /*band*/, std::string& /*error*/) const { return true; }
    // The fewest rows a band read through ReadBand should have for
    // DecodeBand to be worth its setting up (0: any band); the pipeline
    // then reads and decodes several of its bands at a time.
    virtual int DecodeRows() const { return 0; }
    // Moves to page `page` (from 0) of the same file, on the file already
    // open, and reads its header into `info` as OpenBandReader does: the
    // next page is one step, whatever the number of pages before it. False,
    // with a message, for a page the file does not hold and for formats of
    // one page.
    virtual bool ReadPage(int page, long long maxPixels, ImageFileInfo& info, std::string& error) {
        (void)maxPixels;
        (void)info;
        error = "page " + std::to_string(page + 1) + " asked of a file of one page";
        return false;
    }
    // Moves to page `page` (from 0) of an animation as stored, for writing
    // it into an animation again: a frame's own rectangle, which
    // `info.frame` places on the canvas, not composed with those before it.
    // Pages come in order, each after the one before it. False, with a
    // message, for files that are no animation.
    virtual bool ReadFrame(int page, long long maxPixels, ImageFileInfo& info, std::string& error) {
        (void)maxPixels;
        (void)info;
        error = "frame " + std::to_string(page + 1) + " asked of a file that is no animation";
        return false;
    }

protected:
    int m_width = 0, m_height = 0, m_channels = 0, m_bits = 0;
};

// Opens `path` and reads its header: the kind, the sample layout, the size
// (refused above `maxPixels`), the embedded profile and the declared colour
// space into `info`. No pixel memory is allocated here. Null, with a message
// naming what is wrong, when the file cannot be read.
std::unique_ptr<BandReader> OpenBandReader(const std::string& path, long long maxPixels,
                                                 ImageFileInfo& info, std::string& error);
// The same for page `page` (from 0) of a multi-page TIFF or of an animated
// PNG (its default image and frames as shown); `info.pages` says how many
// the file holds.
std::unique_ptr<BandReader> OpenBandReader(const std::string& path, long long maxPixels, int page,
                                                 ImageFileInfo& info, std::string& error);

// The same from a file already opened under the tool's rule (InputFile.h):
// the reader reads through a descriptor of its own on that very file. A
// codec that decodes the whole image as the reader opens (JPEG XL, WebP,
// HEIF, AVIF) decodes it on `threads` threads; 1 decodes on the calling
// thread.
std::unique_ptr<BandReader> OpenBandReader(const InputFile& file, long long maxPixels, int page,
                                           ImageFileInfo& info, std::string& error, int threads = 1);

// Writes a file band by band, top to bottom.
class BandWriter {
public:
    virtual ~BandWriter() = default;
    // The band height the file is written in (a TIFF's rows per strip); 0
    // when any height does.
    virtual int BandRows() const { return 0; }
    // Prepares a band for WriteBand (a TIFF compresses its strip here). Runs
    // on any thread, concurrently for different bands.
    virtual bool EncodeBand(Band& /*band*/, std::string& /*error*/) const { return true; }
    // Told once when the conversion has failed: a band that EncodeBand holds
    // back until the bands before it are encoded (a PNG primes its deflate
    // with the data before the band) gives up at once instead of waiting
    // for bands that will never come. Runs on any thread.
    virtual void Cancel() const {}
    // Writes the next band; bands come in order, from one thread at a time.
    // May change the band's pixels.
    virtual bool WriteBand(Band& band, std::string& error) = 0;
    // Ends the page written so far and starts another of `geometry`,
    // embedding `icc` (a TIFF's next directory); false, with a message, for
    // the formats that hold one page.
    virtual bool NextPage(const OutputGeometry& /*geometry*/, const std::vector<unsigned char>& /*icc*/,
                          std::string& error) {
        error = "this format holds one page";
        return false;
    }
    // The content light level of every page written, told before Finish
    // when WriteOptions::writeContentLight asked for it; the formats with
    // a field for it write it there.
    virtual void SetContentLightLevel(const ContentLightLevel& /*level*/) {}
    // Completes the file and closes it; false when it could not be written out.
    virtual bool Finish(std::string& error) = 0;
    // What of the metadata the format could not hold and was left out, one
    // line each ("the Exif (70000 bytes) is over JPEG's 65527").
    const std::vector<std::string>& LeftOut() const { return m_leftOut; }

protected:
    std::vector<std::string> m_leftOut;
};

// Creates `path` as a file of `kind` for `geometry`, embedding `icc` when it
// is not empty and writing `metadata` with the first page, in the same pass
// as the pixels. Null with a message when it cannot.
std::unique_ptr<BandWriter> CreateBandWriter(const std::string& path, ImageFileKind kind,
                                             const OutputGeometry& geometry, const std::vector<unsigned char>& icc,
                                             const MetadataToWrite& metadata, const WriteOptions& options,
                                             std::string& error);
// The same for a file without metadata.
std::unique_ptr<BandWriter> CreateBandWriter(const std::string& path, ImageFileKind kind,
                                             const OutputGeometry& geometry, const std::vector<unsigned char>& icc,
                                             const WriteOptions& options, std::string& error);

}  // namespace vyr_imagefile
