// The entropy-coded data of a baseline JPEG's scan, one restart interval at
// a time, read from the file in one forward pass: the bytes between two
// markers, stuffed bytes (FF 00) kept as they are, fill bytes before a
// marker (FF FF ...) left out, and the marker that ends the interval.
#pragma once

#include <cstdio>
#include <vector>

namespace vyr_imagefile {

class RestartScan {
public:
    // Reads `file` from `offset`, the first byte after the scan's header.
    // False when the stream cannot be positioned there.
    bool Start(FILE* file, long offset);
    // Appends the next interval's bytes to `out` and gives the second byte
    // of the marker that ends it (0xD0..0xD7 for a restart marker, 0xD9 for
    // the end of the image), or -1 when the file ends first.
    int NextInterval(std::vector<unsigned char>& out);

private:
    // At least `count` bytes after m_at, unless the file ends first.
    bool Have(std::size_t count);

    FILE* m_file = nullptr;
    std::vector<unsigned char> m_buffer;
    std::size_t m_at = 0, m_end = 0;
};

}  // namespace vyr_imagefile
