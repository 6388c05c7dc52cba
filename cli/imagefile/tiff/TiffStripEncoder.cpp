/*
 * Prepares one strip in memory with no state between calls: the predictor rewrites the rows in
 * place, then DeflateStrip compresses them.
 */
#include "cli/imagefile/tiff/TiffStripEncoder.h"

#include <cstdint>

#include <zlib.h>

namespace vyr_imagefile {
namespace {

template <class T>
void Differences(T* row, std::size_t samples, int channels) {
    // Runs from the row's end so that the sample subtracted is still the original: 10, 12, 15 in
    // gray becomes 10, 2, 3.
    for (std::size_t i = samples; i-- > std::size_t(channels);) row[i] = T(row[i] - row[i - channels]);
}

}  // namespace

void ApplyHorizontalPredictor(unsigned char* rows, std::size_t rowBytes, int rowCount, int channels, int bits) {
    for (int r = 0; r < rowCount; ++r) {
        unsigned char* row = rows + rowBytes * std::size_t(r);
        if (bits == 16) Differences(reinterpret_cast<uint16_t*>(row), rowBytes / 2, channels);
        else Differences(row, rowBytes, channels);
    }
}

bool DeflateStrip(const unsigned char* data, std::size_t bytes, int level, std::vector<unsigned char>& out) {
    uLongf size = compressBound(uLong(bytes));
    // Room for zlib's worst case; compress2 then sets size to the bytes used.
    out.resize(size);
    if (compress2(out.data(), &size, data, uLong(bytes), level) != Z_OK) return false;
    out.resize(size);
    return true;
}

}  // namespace vyr_imagefile
