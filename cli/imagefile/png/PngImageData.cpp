#include "cli/imagefile/png/PngImageData.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vyr_imagefile {
namespace {

// What is read of a chunk at a time: large enough that zlib rarely stops
// for input, small next to any band.
constexpr std::size_t kReadBytes = 256 * 1024;

std::uint32_t BigEndian32(const unsigned char* b) {
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | std::uint32_t(b[3]);
}

}  // namespace

PngImageData::~PngImageData() {
    if (m_zlibOpen) inflateEnd(&m_zlib);
}

bool PngImageData::Start(FILE* file) {
    const long at = std::ftell(file);
    if (at < 8 || std::fseek(file, at - 8, SEEK_SET) != 0) return false;
    unsigned char header[8];
    if (std::fread(header, 1, 8, file) != 8 || std::memcmp(header + 4, "IDAT", 4) != 0) {
        std::fseek(file, at, SEEK_SET);
        return false;
    }
    if (inflateInit(&m_zlib) != Z_OK) {
        std::fseek(file, at, SEEK_SET);
        return false;
    }
    m_zlibOpen = true;
    m_file = file;
    m_inIdat = true;
    m_chunkLeft = BigEndian32(header);
    m_crc = crc32(crc32(0, nullptr, 0), header + 4, 4);
    m_in.reserve(kReadBytes);
    return true;
}

// Reads the next chunk's length and type, starting its CRC.
bool PngImageData::ReadChunkHeader(std::string& error) {
    unsigned char header[8];
    if (std::fread(header, 1, 8, m_file) != 8) {
        error = "PNG: the file ends inside its chunks";
        return false;
    }
    m_chunkLeft = BigEndian32(header);
    if (m_chunkLeft > 0x7FFFFFFFu) {
        error = "PNG: a chunk's length is out of range";
        return false;
    }
    m_inIdat = std::memcmp(header + 4, "IDAT", 4) == 0;
    m_atEnd = std::memcmp(header + 4, "IEND", 4) == 0;
    m_crc = crc32(crc32(0, nullptr, 0), header + 4, 4);
    if (!m_inIdat && !m_atEnd && !(header[4] & 0x20)) {
        // A critical chunk other than IDAT and IEND has no place after the
        // image data has started.
        error = "PNG: a critical chunk after the image data";
        return false;
    }
    return true;
}

// Reads the current chunk's CRC and checks it against its data's.
bool PngImageData::EndChunk(std::string& error) {
    unsigned char stored[4];
    if (std::fread(stored, 1, 4, m_file) != 4) {
        error = "PNG: the file ends inside its chunks";
        return false;
    }
    if (BigEndian32(stored) != std::uint32_t(m_crc)) {
        error = m_atEnd ? "PNG: IEND: CRC error" : "PNG: IDAT: CRC error";
        return false;
    }
    return true;
}

// Reads more image data into m_in, across IDAT chunks; false at the end of
// the image data or the file.
bool PngImageData::Fill(std::string& error) {
    while (m_inIdat && m_chunkLeft == 0) {
        if (!EndChunk(error) || !ReadChunkHeader(error)) return false;
    }
    if (!m_inIdat) {
        error = "PNG: not enough image data";
        return false;
    }
    const std::size_t count = std::min(m_chunkLeft, kReadBytes);
    m_in.resize(count);
    if (std::fread(m_in.data(), 1, count, m_file) != count) {
        error = "PNG: the file ends inside its image data";
        return false;
    }
    m_crc = crc32(m_crc, m_in.data(), uInt(count));
    m_chunkLeft -= count;
    m_zlib.next_in = m_in.data();
    m_zlib.avail_in = uInt(count);
    return true;
}

bool PngImageData::Inflate(unsigned char* out, std::size_t size, std::string& error) {
    if (m_streamEnded && size > 0) {
        error = "PNG: not enough image data";
        return false;
    }
    m_zlib.next_out = out;
    while (size > 0) {
        // zlib counts in 32 bits; a band of rows may hold more.
        const uInt step = uInt(std::min<std::size_t>(size, 1u << 30));
        m_zlib.avail_out = step;
        while (m_zlib.avail_out > 0) {
            if (m_zlib.avail_in == 0 && !Fill(error)) return false;
            const int result = inflate(&m_zlib, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                m_streamEnded = true;
                if (m_zlib.avail_out > 0 || size > step) {
                    error = "PNG: not enough image data";
                    return false;
                }
                break;
            }
            if (result != Z_OK && !(result == Z_BUF_ERROR && m_zlib.avail_in == 0)) {
                error = std::string("PNG: IDAT: ") + (m_zlib.msg ? m_zlib.msg : "corrupt image data");
                return false;
            }
        }
        size -= step;
    }
    return true;
}

bool PngImageData::Finish(std::string& error) {
    // The end of the zlib stream, which the last row may come before, and
    // its Adler-32 check: an error, as libpng makes it when the check comes
    // with the last row, which it nearly always does. Data past the rows is
    // passed over (libpng only warns), and so is a stream that ends with
    // the image data before its check.
    unsigned char past[1024];
    while (!m_streamEnded) {
        if (m_zlib.avail_in == 0) {
            while (m_inIdat && m_chunkLeft == 0) {
                if (!EndChunk(error) || !ReadChunkHeader(error)) return false;
            }
            if (!m_inIdat) break;
            if (!Fill(error)) return false;
        }
        m_zlib.next_out = past;
        m_zlib.avail_out = sizeof past;
        const int result = inflate(&m_zlib, Z_NO_FLUSH);
        if (result == Z_STREAM_END) m_streamEnded = true;
        else if (result != Z_OK && result != Z_BUF_ERROR) {
            error = std::string("PNG: IDAT: ") + (m_zlib.msg ? m_zlib.msg : "corrupt image data");
            return false;
        }
    }
    // The rest of the IDAT chunks, then whatever follows up to IEND.
    for (;;) {
        while (m_chunkLeft > 0) {
            const std::size_t count = std::min(m_chunkLeft, kReadBytes);
            if (m_inIdat || m_atEnd) {
                m_in.resize(count);
                if (std::fread(m_in.data(), 1, count, m_file) != count) {
                    error = "PNG: the file ends inside its chunks";
                    return false;
                }
                m_crc = crc32(m_crc, m_in.data(), uInt(count));
            } else if (std::fseek(m_file, long(count), SEEK_CUR) != 0) {
                error = "PNG: the file ends inside its chunks";
                return false;
            }
            m_chunkLeft -= count;
        }
        if (m_inIdat || m_atEnd) {
            if (!EndChunk(error)) return false;
            if (m_atEnd) return true;
        } else {
            // An ancillary chunk's CRC is not checked (libpng only warns
            // and drops the chunk); its 4 bytes must be there all the same.
            unsigned char stored[4];
            if (std::fread(stored, 1, 4, m_file) != 4) {
                error = "PNG: the file ends inside its chunks";
                return false;
            }
        }
        if (!ReadChunkHeader(error)) return false;
    }
}

}  // namespace vyr_imagefile
