/*
 * Plans a PNG stream as a list of segments, then hands out their bytes in order. Start does the
 * planning: made-up bytes are held as literals, the rest are noted as ranges of the file. Read
 * walks the list with m_segment and m_done, so a request may end anywhere in a segment and the
 * next one resumes there. The two running CRCs pass from an fdAT's data segment to the CRC segment
 * behind it, so that order must stay. When Read returns false, m_problem holds the reason that
 * Problem gives to libpng's error handler.
 */
#include "cli/imagefile/png/ApngFrameStream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace vyr_imagefile {
namespace {

// PNG integers are stored high byte first, whatever the host's order.
void Put32(std::uint32_t v, unsigned char* p) {
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

// A whole chunk of `type` holding `data`, its CRC made by zlib.
std::vector<unsigned char> Chunk(const char* type, const unsigned char* data, std::size_t size) {
    // 4 bytes of length, 4 of type, the data and 4 of CRC. The CRC covers the type and the data,
    // not the length.
    std::vector<unsigned char> out(12 + size);
    Put32(std::uint32_t(size), out.data());
    std::memcpy(out.data() + 4, type, 4);
    if (size) std::memcpy(out.data() + 8, data, size);
    Put32(std::uint32_t(crc32(0L, out.data() + 4, uInt(4 + size))), out.data() + 8 + size);
    return out;
}

}  // namespace

void ApngFrameStream::Start(FILE* file, const ApngLayout& layout, int width, int height,
                            const std::vector<PngChunkPlace>& data, bool allHeaderChunks) {
    m_file = file;
    // Unknown, so that the first read seeks: the file may have been moved since it was last used.
    m_position = -1;
    m_segments.clear();
    m_segment = 0;
    m_done = 0;
    m_problem.clear();
    static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    Segment start;
    start.literal.assign(kSignature, kSignature + 8);
    unsigned char ihdr[13];
    std::memcpy(ihdr, layout.ihdr, 13);
    // Only the size is replaced; bit depth, colour type and interlacing stay the file's. The
    // changed bytes need a new CRC, which Chunk makes.
    Put32(std::uint32_t(width), ihdr);
    Put32(std::uint32_t(height), ihdr + 4);
    const std::vector<unsigned char> header = Chunk("IHDR", ihdr, 13);
    start.literal.insert(start.literal.end(), header.begin(), header.end());
    m_segments.push_back(start);
    for (const PngChunkPlace& chunk : layout.header) {
        if (!allHeaderChunks && std::strcmp(chunk.type, "PLTE") != 0 && std::strcmp(chunk.type, "tRNS") != 0) continue;
        Segment copy;
        copy.kind = Kind::Copy;
        copy.offset = chunk.offset;
        // The offset is that of the length field, so length, type and CRC (12 bytes) are copied
        // along with the data.
        copy.length = 12 + (long long)chunk.length;
        m_segments.push_back(copy);
    }
    for (const PngChunkPlace& chunk : data) {
        if (std::strcmp(chunk.type, "IDAT") == 0) {
            // As it is: libpng checks its CRC.
            Segment copy;
            copy.kind = Kind::Copy;
            copy.offset = chunk.offset;
            copy.length = 12 + (long long)chunk.length;
            m_segments.push_back(copy);
            continue;
        }
        Segment head;
        head.literal.resize(8);
        // An fdAT at offset 1000 with length 104 has its sequence number at 1008, 100 bytes of
        // image data from 1012 and its CRC at 1112; the IDAT head written here says 100. The
        // length must be at least 4, which ReadApngLayout checks.
        Put32(chunk.length - 4, head.literal.data());
        std::memcpy(head.literal.data() + 4, "IDAT", 4);
        m_segments.push_back(head);
        Segment body;
        body.kind = Kind::FdatData;
        body.offset = chunk.offset + 8;  // the sequence number, then the data
        body.length = (long long)chunk.length - 4;
        m_segments.push_back(body);
        Segment crc;
        crc.kind = Kind::FdatCrc;
        crc.offset = chunk.offset + 8 + (long long)chunk.length;
        crc.length = 4;
        crc.literal.resize(4);  // the IDAT's CRC, made once its data has passed
        m_segments.push_back(crc);
    }
    Segment end;
    end.literal = Chunk("IEND", nullptr, 0);
    m_segments.push_back(end);
}

bool ApngFrameStream::ReadFile(long long offset, unsigned char* bytes, std::size_t count) {
    // Reads that follow on from each other need no seek. This relies on nothing else moving the
    // file between them.
    if (m_position != offset && fseeko(m_file, off_t(offset), SEEK_SET) != 0) {
        m_position = -1;
        return (m_problem = "cannot read the file", false);
    }
    m_position = offset;
    const std::size_t got = std::fread(bytes, 1, count, m_file);
    m_position += (long long)got;
    if (got != count) return (m_problem = "the file ends within a frame's data", false);
    return true;
}

bool ApngFrameStream::Read(unsigned char* bytes, std::size_t count) {
    while (count > 0) {
        if (m_segment >= m_segments.size()) return (m_problem = "read past the end of a frame", false);
        Segment& s = m_segments[m_segment];
        const long long length = s.kind == Kind::Literal ? (long long)s.literal.size() : s.length;
        // The move to the next segment waits until more bytes are asked for, so reading exactly to
        // the end of IEND is no error.
        if (m_done == length) {
            ++m_segment;
            m_done = 0;
            continue;
        }
        const std::size_t step = std::size_t(std::min<long long>((long long)count, length - m_done));
        switch (s.kind) {
            case Kind::Literal: std::memcpy(bytes, s.literal.data() + m_done, step); break;
            case Kind::Copy:
                if (!ReadFile(s.offset + m_done, bytes, step)) return false;
                break;
            case Kind::FdatData:
                // The sequence number counts in the fdAT's CRC but is not given out, while the
                // IDAT's sum starts from its type alone. Both sums then run on over however many
                // partial reads the data takes.
                if (m_done == 0) {
                    unsigned char sequence[4];
                    if (!ReadFile(s.offset, sequence, 4)) return false;
                    m_fdatCrc = std::uint32_t(crc32(crc32(0L, reinterpret_cast<const Bytef*>("fdAT"), 4), sequence, 4));
                    m_idatCrc = std::uint32_t(crc32(0L, reinterpret_cast<const Bytef*>("IDAT"), 4));
                }
                if (!ReadFile(s.offset + 4 + m_done, bytes, step)) return false;
                m_fdatCrc = std::uint32_t(crc32(m_fdatCrc, bytes, uInt(step)));
                m_idatCrc = std::uint32_t(crc32(m_idatCrc, bytes, uInt(step)));
                break;
            case Kind::FdatCrc:
                // Done once, before any byte of the new CRC goes out. The chunk's data has already
                // been handed over by now, so damage in it is reported only here.
                if (m_done == 0) {
                    unsigned char stored[4], made[4];
                    if (!ReadFile(s.offset, stored, 4)) return false;
                    Put32(m_fdatCrc, made);
                    if (std::memcmp(stored, made, 4) != 0) return (m_problem = "an fdAT chunk has a bad CRC", false);
                    Put32(m_idatCrc, s.literal.data());
                }
                std::memcpy(bytes, s.literal.data() + m_done, step);
                break;
        }
        bytes += step;
        count -= step;
        m_done += (long long)step;
    }
    return true;
}

}  // namespace vyr_imagefile
