// A band reader over rows made in memory, for tests of the band pipeline and
// of the writers: samples that tell rows, columns and channels apart, and a
// failure at a chosen row.
#pragma once

#include <cstdint>
#include <string>

#include "cli/imagefile/ImageBands.h"

namespace vyr_test {

class MemoryBandReader : public vyr_imagefile::BandReader {
public:
    // `failAtRow`: the read that would hand out this row fails (-1: none).
    MemoryBandReader(int width, int height, int channels, int bits, int failAtRow = -1)
        : m_failAtRow(failAtRow) {
        m_width = width;
        m_height = height;
        m_channels = channels;
        m_bits = bits;
    }

    // The sample a row holds, as ReadRows hands it out.
    static unsigned Sample(int x, int y, int c, int bits) {
        const unsigned v = unsigned(x * 37 + y * 101 + c * 71 + (x * y) % 13);
        return bits == 16 ? (v * 263u + unsigned(c)) & 0xFFFFu : v & 0xFFu;
    }

    bool ReadRows(unsigned char* rows, int count, std::string& error) override {
        if (m_failAtRow >= m_next && m_failAtRow < m_next + count) {
            error = "corrupt data at row " + std::to_string(m_failAtRow);
            return false;
        }
        for (int r = 0; r < count; ++r, ++m_next)
            for (int x = 0; x < m_width; ++x)
                for (int c = 0; c < m_channels; ++c) {
                    const std::size_t i = (std::size_t(r) * std::size_t(m_width) + std::size_t(x)) * std::size_t(m_channels) + std::size_t(c);
                    const unsigned v = Sample(x, m_next, c, m_bits);
                    if (m_bits == 16) reinterpret_cast<uint16_t*>(rows)[i] = uint16_t(v);
                    else rows[i] = uint8_t(v);
                }
        return true;
    }

private:
    int m_failAtRow;
    int m_next = 0;
};

}  // namespace vyr_test
