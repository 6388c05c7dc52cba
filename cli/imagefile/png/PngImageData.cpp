#include "cli/imagefile/png/PngImageData.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vyr_imagefile {
namespace {

// What is read of a chunk at a time: large enough that the inflate rarely stops
// for input, small next to any band.
constexpr std::size_t kReadBytes = 256 * 1024;

std::uint32_t BigEndian32(const unsigned char* b) {
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | std::uint32_t(b[3]);
}

// ISA-L's verdict in zlib's words, as libpng reports them.
std::string InflateProblem(int result) {
    switch (result) {
        case ISAL_INVALID_WRAPPER: return "PNG: IDAT: incorrect header check";
        case ISAL_UNSUPPORTED_METHOD: return "PNG: IDAT: unknown compression method";
        case ISAL_NEED_DICT: return "PNG: IDAT: a preset dictionary, which PNG does not allow";
        case ISAL_INCORRECT_CHECKSUM: return "PNG: IDAT: incorrect data check";
        case ISAL_INVALID_LOOKBACK: return "PNG: IDAT: invalid distance too far back";
        case ISAL_INVALID_SYMBOL: return "PNG: IDAT: invalid code";
        default: return "PNG: IDAT: invalid block";
    }
}

}  // namespace

struct PngImageData::Inflater {
    inflate_state state;
};

PngImageData::PngImageData() = default;
PngImageData::~PngImageData() = default;

bool PngImageData::Start(FILE* file) {
    const long at = std::ftell(file);
    if (at < 8 || std::fseek(file, at - 8, SEEK_SET) != 0) return false;
    unsigned char header[8];
    if (std::fread(header, 1, 8, file) != 8 || std::memcmp(header + 4, "IDAT", 4) != 0) {
        std::fseek(file, at, SEEK_SET);
        return false;
    }
    m_inflater.reset(new Inflater);
    isal_inflate_init(&m_inflater->state);
    m_inflater->state.crc_flag = ISAL_ZLIB;  // the zlib header read, the Adler-32 checked
    m_inflater->state.avail_in = 0;
    m_file = file;
    m_inIdat = true;
    m_chunkLeft = BigEndian32(header);
    m_crc = crc32_gzip_refl(0, header + 4, 4);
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
    m_crc = crc32_gzip_refl(0, header + 4, 4);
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
    m_crc = crc32_gzip_refl(m_crc, m_in.data(), count);
    m_chunkLeft -= count;
    m_inflater->state.next_in = m_in.data();
    m_inflater->state.avail_in = std::uint32_t(count);
    return true;
}

bool PngImageData::Inflate(unsigned char* out, std::size_t size, std::string& error) {
    inflate_state& state = m_inflater->state;
    // ISA-L may hold decoded bytes of its own until there is room for them,
    // so it is called on what it has before more is read.
    bool starved = false;
    while (size > 0) {
        if (m_streamEnded) {
            error = "PNG: not enough image data";
            return false;
        }
        if (starved && !Fill(error)) return false;
        // ISA-L counts in 32 bits; a band of rows may hold more.
        const std::uint32_t step = std::uint32_t(std::min<std::size_t>(size, 1u << 30));
        state.next_out = out;
        state.avail_out = step;
        const std::uint32_t before = state.avail_in;
        const int result = isal_inflate(&state);
        if (result < 0 || result == ISAL_NEED_DICT) {
            error = InflateProblem(result);
            return false;
        }
        const std::size_t made = step - state.avail_out;
        out += made;
        size -= made;
        if (state.block_state == ISAL_BLOCK_FINISH) m_streamEnded = true;
        // No progress with input left is a stream ISA-L cannot go on with.
        if (made == 0 && before > 0 && state.avail_in == before && !m_streamEnded) {
            error = InflateProblem(ISAL_INVALID_BLOCK);
            return false;
        }
        starved = made == 0 && state.avail_in == 0;
    }
    return true;
}

bool PngImageData::Finish(std::string& error) {
    // The end of the zlib stream, which the last row may come before, and
    // its Adler-32 check: an error, as libpng makes it when the check comes
    // with the last row, which it nearly always does. Data past the rows is
    // passed over (libpng only warns), and so is a stream that ends with
    // the image data before its check.
    inflate_state& state = m_inflater->state;
    unsigned char past[1024];
    bool starved = false;
    while (!m_streamEnded) {
        if (starved) {
            while (m_inIdat && m_chunkLeft == 0) {
                if (!EndChunk(error) || !ReadChunkHeader(error)) return false;
            }
            if (!m_inIdat) break;
            if (!Fill(error)) return false;
        }
        state.next_out = past;
        state.avail_out = sizeof past;
        const std::uint32_t before = state.avail_in;
        const int result = isal_inflate(&state);
        if (result < 0 || result == ISAL_NEED_DICT) {
            error = InflateProblem(result);
            return false;
        }
        if (state.block_state == ISAL_BLOCK_FINISH) m_streamEnded = true;
        const bool made = state.avail_out < sizeof past;
        if (!made && before > 0 && state.avail_in == before && !m_streamEnded) {
            error = InflateProblem(ISAL_INVALID_BLOCK);
            return false;
        }
        starved = !made && state.avail_in == 0;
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
                m_crc = crc32_gzip_refl(m_crc, m_in.data(), count);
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
