#include "cli/imagefile/jpeg/JpegRestartScan.h"

#include <cstring>

namespace vyr_imagefile {
namespace {

constexpr std::size_t kChunk = 256 * 1024;

}  // namespace

bool RestartScan::Start(FILE* file, long offset) {
    m_file = file;
    m_buffer.resize(kChunk);
    m_at = m_end = 0;
    return std::fseek(file, offset, SEEK_SET) == 0;
}

bool RestartScan::Have(std::size_t count) {
    if (m_end - m_at >= count) return true;
    // Keeps the bytes not yet taken at the front and fills the rest.
    std::memmove(m_buffer.data(), m_buffer.data() + m_at, m_end - m_at);
    m_end -= m_at;
    m_at = 0;
    m_end += std::fread(m_buffer.data() + m_end, 1, m_buffer.size() - m_end, m_file);
    return m_end - m_at >= count;
}

int RestartScan::NextInterval(std::vector<unsigned char>& out) {
    for (;;) {
        if (!Have(1)) return -1;
        const unsigned char* from = m_buffer.data() + m_at;
        const void* mark = std::memchr(from, 0xFF, m_end - m_at);
        const std::size_t plain = mark ? std::size_t(static_cast<const unsigned char*>(mark) - from) : m_end - m_at;
        out.insert(out.end(), from, from + plain);
        m_at += plain;
        if (!mark) continue;
        if (!Have(2)) return -1;
        const unsigned char next = m_buffer[m_at + 1];
        if (next == 0x00) {
            // A stuffed FF: data.
            out.push_back(0xFF);
            out.push_back(0x00);
            m_at += 2;
        } else if (next == 0xFF) {
            // A fill byte: libjpeg takes a run of them as one.
            m_at += 1;
        } else {
            m_at += 2;
            return next;
        }
    }
}

}  // namespace vyr_imagefile
