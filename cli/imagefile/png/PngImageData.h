// A PNG's image data read past libpng: the IDAT chunks from the file, their
// CRCs checked, and the zlib stream they hold inflated into the caller's
// memory, a band of filtered rows at a time. The reader thread then only
// reads and inflates, the one step that must be sequential, and leaves the
// unfiltering (PngRowUnfilter.h) to the converting threads. The inflating
// and the CRCs are ISA-L's (Intel's Intelligent Storage Acceleration
// Library), whose streaming inflate takes half zlib's time on PNG image data
// (its CRC-32 a tenth) and, like zlib's, needs no more memory than the
// band it fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vyr_imagefile {

class PngImageData {
public:
    PngImageData();
    PngImageData(const PngImageData&) = delete;
    PngImageData& operator=(const PngImageData&) = delete;
    ~PngImageData();

    // Takes over `file` where png_read_info leaves it: just after the type
    // of the first IDAT chunk. False, with the stream where it was, when the
    // file cannot be positioned (not a seekable file) or is not there.
    bool Start(FILE* file);
    // Inflates the next `size` bytes of the filtered rows into `out`; false
    // with a message for corrupt or truncated data.
    bool Inflate(unsigned char* out, std::size_t size, std::string& error);
    // After the last row: the rest of the image data (the zlib stream's
    // check and its chunks' CRCs, as libpng checks them), then the chunks
    // up to IEND. False with a message for a file that ends before IEND.
    bool Finish(std::string& error);

private:
    bool ReadChunkHeader(std::string& error);
    bool Fill(std::string& error);
    bool EndChunk(std::string& error);

    // ISA-L's inflate state (its igzip_lib.h stays out of this header).
    struct Inflater;

    FILE* m_file = nullptr;
    std::unique_ptr<Inflater> m_inflater;
    bool m_streamEnded = false;  // the zlib stream has ended
    bool m_inIdat = false;       // the current chunk is an IDAT
    bool m_atEnd = false;        // the current chunk is IEND
    std::size_t m_chunkLeft = 0;  // bytes of the current chunk's data not read yet
    std::uint32_t m_crc = 0;     // CRC of the current chunk so far
    std::vector<unsigned char> m_in;  // data read, not inflated yet
};

}  // namespace vyr_imagefile
