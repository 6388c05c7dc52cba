#include "cli/imagefile/tiff/TiffOldJpegRows.h"

#include <algorithm>
#include <new>

namespace vyr_imagefile {

namespace {

// The largest strip decoded at once.
constexpr uint64_t kMaxStripBytes = 256ull << 20;

}  // namespace

bool TiffOldJpegRows::Prepare(TIFF* tif, uint32_t width, uint32_t height, uint32_t rowsPerStrip, std::string& error) {
    m_width = width;
    m_height = height;
    m_rowsPerStrip = rowsPerStrip;
    m_loaded = -1;
    char why[1024] = "";
    if (!TIFFRGBAImageOK(tif, why)) {
        error = std::string("TIFF: an old-style JPEG TIFF (compression 6) that libtiff cannot make RGB of: ") + why;
        return false;
    }
    const uint64_t bytes = uint64_t(width) * rowsPerStrip * 4;
    if (bytes > kMaxStripBytes) {
        error = "TIFF: an old-style JPEG TIFF in strips of " + std::to_string(rowsPerStrip) + " rows " +
                std::to_string(width) + " pixels wide, more than " + std::to_string(kMaxStripBytes >> 20) +
                " MB a strip";
        return false;
    }
    try {
        m_strip.assign(std::size_t(width) * rowsPerStrip, 0);
    } catch (const std::bad_alloc&) {
        error = "TIFF: out of memory for a strip";
        return false;
    }
    return true;
}

bool TiffOldJpegRows::Read(TIFF* tif, uint32_t first, int count, unsigned char* rows) {
    for (uint32_t y = first; y < first + uint32_t(count); ++y) {
        const uint32_t strip = y / m_rowsPerStrip;
        const uint32_t top = strip * m_rowsPerStrip;
        const uint32_t lines = std::min(m_rowsPerStrip, m_height - top);
        if (m_loaded != int64_t(strip)) {
            // Without stopping at an error, libtiff leaves the pixels of a
            // damaged strip unset and still returns 1; it says so through
            // the handle's error handler, which the reader consults.
            if (!TIFFReadRGBAStripExt(tif, top, m_strip.data(), 1)) return false;
            m_loaded = int64_t(strip);
        }
        // The strip's rows run from its bottom row up.
        const uint32_t* in = m_strip.data() + std::size_t(lines - 1 - (y - top)) * m_width;
        for (uint32_t x = 0; x < m_width; ++x, rows += 3) {
            rows[0] = uint8_t(TIFFGetR(in[x]));
            rows[1] = uint8_t(TIFFGetG(in[x]));
            rows[2] = uint8_t(TIFFGetB(in[x]));
        }
    }
    return true;
}

}  // namespace vyr_imagefile
