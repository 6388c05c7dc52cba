// The PNG reader through libpng (PngBandReader.cpp), over a PNG file or
// over a PNG stream made of another's chunks (an animated PNG's frame, see
// ApngFrameStream.h).
#pragma once

#include <png.h>

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/imagefile/ImageFileCodecs.h"
#include "cli/imagefile/png/PngErrors.h"
#include "cli/imagefile/png/PngImageData.h"

namespace vyr_imagefile {

// Bytes of a PNG stream that is not a file of its own.
class PngByteSource {
public:
    virtual ~PngByteSource() = default;
    // The next `count` bytes of the stream; false when there are none, or
    // the data they come from is corrupt, with Problem() saying why.
    virtual bool Read(unsigned char* bytes, std::size_t count) = 0;
    virtual const char* Problem() const = 0;
};

// PNG rows: RGB, gray, palette (expanded to RGB), with or without alpha
// (tRNS becomes alpha), 8 or 16 bits.
// A non-interlaced file of 8- or 16-bit RGB or gray samples, with or
// without an alpha channel and without tRNS, the common case, is read past
// libpng once its header is read: the reader thread only inflates the
// image data (PngImageData.h), and the converting threads unfilter the
// bands (DecodeBand), each from the last row of the band before it. Other
// files, which need libpng's expansions, and streams that are not files of
// their own go through png_read_row.
class PngBandReader : public BandReader {
public:
    PngBandReader() = default;
    PngBandReader(const PngBandReader&) = delete;
    PngBandReader& operator=(const PngBandReader&) = delete;
    ~PngBandReader() override;

    // Reads the header of `file` (the chunks before the image data) into
    // `info`. An animated PNG's acTL is read into `info.animation`; its
    // frames are ApngBandReader's.
    bool Open(const InputFile& file, long long maxPixels, ImageFileInfo& info, std::string& error);
    // The same from `source`, which lives as long as the reader.
    bool Open(PngByteSource& source, long long maxPixels, ImageFileInfo& info, std::string& error);

    bool HoldsWholeImage() const override { return m_interlaced; }
    bool ReadRows(unsigned char* rows, int count, std::string& error) override;
    bool ReadBand(Band& band, std::string& error) override;
    bool DecodeBand(Band& band, std::string& error) const override;

private:
    bool Start(long long maxPixels, ImageFileInfo& info, std::string& error);
    bool ReadHeader(ImageFileInfo& info);
    void ReadColourChunks(ImageFileInfo& info);
    bool ReadSequential(unsigned char* rows, int count);
    bool ReadWhole();
    bool InflateRows(unsigned char* filtered, int count, std::string& error);
    void SwapSamples(unsigned char* rows, int count) const;

    FileCloser m_file;
    PngByteSource* m_source = nullptr;
    PngErrors m_errors;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    bool m_interlaced = false;
    std::unique_ptr<unsigned char[]> m_whole;
    int m_next = 0;

    // The image data read past libpng; null when libpng reads it.
    std::unique_ptr<PngImageData> m_data;
    std::vector<unsigned char> m_above;     // ReadRows: the last row given out, as the file stores it
    std::vector<unsigned char> m_filtered;  // ReadRows: the rows as inflated
    // DecodeBand's hand-over: the last row of each unfiltered band, by the
    // row after it, for the band that starts there (empty when that band
    // failed).
    mutable std::mutex m_lock;
    mutable std::condition_variable m_unfiltered;
    mutable std::map<int, std::vector<unsigned char>> m_lastRows;
};

}  // namespace vyr_imagefile
