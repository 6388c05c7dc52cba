// One image of an animated PNG as a PNG stream of its own, for libpng to
// decode: the signature, an IHDR of the image's size, the header chunks
// it needs, its data as IDAT chunks and IEND. An fdAT chunk becomes an
// IDAT one without its sequence number; the fdAT's CRC is checked and the
// IDAT's made as the data passes (zlib's crc32), so nothing is held in
// memory but a few bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/imagefile/png/ApngLayout.h"
#include "cli/imagefile/png/PngBandReader.h"

namespace vyr_imagefile {

class ApngFrameStream : public PngByteSource {
public:
    // The image of `width` x `height` whose data chunks are `data`, from
    // `file` (which outlives the stream). With `allHeaderChunks` every
    // chunk of the file's header goes before it (the first image read,
    // whose profile and colour chunks are the file's); otherwise only what
    // decoding needs (PLTE, tRNS).
    void Start(FILE* file, const ApngLayout& layout, int width, int height, const std::vector<PngChunkPlace>& data,
               bool allHeaderChunks);

    bool Read(unsigned char* bytes, std::size_t count) override;
    const char* Problem() const override { return m_problem.c_str(); }

private:
    enum class Kind { Literal, Copy, FdatData, FdatCrc };
    struct Segment {
        Kind kind = Kind::Literal;
        std::vector<unsigned char> literal;
        long long offset = 0;  // in the file: where Copy and FdatData start, where FdatCrc's stored CRC is
        long long length = 0;
    };
    bool ReadFile(long long offset, unsigned char* bytes, std::size_t count);

    FILE* m_file = nullptr;
    long long m_position = -1;  // the file's position, when known
    std::vector<Segment> m_segments;
    std::size_t m_segment = 0;
    long long m_done = 0;  // bytes of the current segment given out
    std::uint32_t m_idatCrc = 0, m_fdatCrc = 0;
    std::string m_problem;
};

}  // namespace vyr_imagefile
