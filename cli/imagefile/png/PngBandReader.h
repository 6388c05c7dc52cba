// The PNG reader through libpng (PngBandReader.cpp), over a PNG file or
// over a PNG stream made of another's chunks (an animated PNG's frame, see
// ApngFrameStream.h).
#pragma once

#include <png.h>

#include <cstddef>
#include <memory>
#include <string>

#include "cli/imagefile/ImageFileCodecs.h"
#include "cli/imagefile/png/PngErrors.h"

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

private:
    bool Start(long long maxPixels, ImageFileInfo& info, std::string& error);
    bool ReadHeader(ImageFileInfo& info);
    void ReadColourChunks(ImageFileInfo& info);
    bool ReadSequential(unsigned char* rows, int count);
    bool ReadWhole();

    FileCloser m_file;
    PngByteSource* m_source = nullptr;
    PngErrors m_errors;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    bool m_interlaced = false;
    std::unique_ptr<unsigned char[]> m_whole;
    int m_next = 0;
};

}  // namespace vyr_imagefile
