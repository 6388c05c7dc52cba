/*
 * Converts one row between interleaved samples, as the codecs handle them, and an image's separate
 * planes. The two public functions choose 8- or 16-bit samples from the image's bit count, and the
 * templates do the copying. The caller's row has to hold samples of that same size, since the void
 * pointer carries no check.
 */
#include "cli/imagefile/RowPacking.h"
#include "host/image/VYRImage.h"

#include <cstddef>
#include <cstdint>

namespace vyr_imagefile {
namespace {

template <class T>
void Scatter(VYRImage& image, int y, const T* in, int channels) {
    const int w = image.GetWidth();
    // Row sizes are in bytes, so the offset is added to a byte pointer before the cast to T.
    const std::size_t offset = std::size_t(y) * std::size_t(image.GetRowByteSize());
    const int planes = image.GetNbChannels();
    T* out[4];
    for (int p = 0; p < planes; ++p)
        out[p] = reinterpret_cast<T*>(static_cast<unsigned char*>(image.GetChannelBufferAddress(p)) + offset);
    // The complement is computed as int after promotion; the outer cast brings it back to 255 or
    // 65535.
    const T opaque = T(~T(0));
    for (int x = 0; x < w; ++x, in += channels) {
        if (channels <= 2) {
            out[0][x] = out[1][x] = out[2][x] = in[0];
            if (planes == 4) out[3][x] = channels == 2 ? in[1] : opaque;
        } else {
            out[0][x] = in[0];
            out[1][x] = in[1];
            out[2][x] = in[2];
            if (planes == 4) out[3][x] = channels == 4 ? in[3] : opaque;
        }
    }
}

template <class T>
void Gather(const VYRImage& image, int y, T* out) {
    const int w = image.GetWidth();
    const std::size_t offset = std::size_t(y) * std::size_t(image.GetRowByteSize());
    const int planes = image.GetNbChannels();
    const T* in[4];
    for (int p = 0; p < planes; ++p)
        in[p] = reinterpret_cast<const T*>(static_cast<const unsigned char*>(image.GetChannelBufferAddress(p)) + offset);
    // Pixels are the outer loop, so the output runs R, G, B (and A) pixel by pixel.
    for (int x = 0; x < w; ++x)
        for (int p = 0; p < planes; ++p) *out++ = in[p][x];
}

}  // namespace

void ScatterRow(VYRImage& image, int y, const void* row, int channels) {
    if (image.GetChannelBitCount() == 16) Scatter(image, y, static_cast<const uint16_t*>(row), channels);
    else Scatter(image, y, static_cast<const uint8_t*>(row), channels);
}

void GatherRow(const VYRImage& image, int y, void* row) {
    if (image.GetChannelBitCount() == 16) Gather(image, y, static_cast<uint16_t*>(row));
    else Gather(image, y, static_cast<uint8_t*>(row));
}

}  // namespace vyr_imagefile
