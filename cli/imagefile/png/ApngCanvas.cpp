/*
 * Keeps one canvas of pixels and carries it from frame to frame. After Create, Draw lays a frame's
 * rows in place and Dispose, which the caller runs before the next Draw, clears or restores them;
 * Draw does not call it itself. The two share the last frame's rectangle, its dispose code and the
 * saved pixels. Neither checks the rectangle against the canvas, so it must lie inside, as
 * ReadApngLayout demands of the frames it lists.
 */
#include "cli/imagefile/png/ApngCanvas.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace vyr_imagefile {

bool ApngCanvas::Create(int width, int height, int channels, int bits, std::string& error) {
    m_width = width;
    m_height = height;
    m_channels = channels;
    m_bits = bits;
    const std::size_t bytes = RowBytes() * std::size_t(height);
    m_pixels.reset(new (std::nothrow) unsigned char[bytes]);
    if (!m_pixels) return (error = "out of memory", false);
    std::memset(m_pixels.get(), 0, bytes);
    // With an empty rectangle, a Dispose before the first Draw does nothing.
    m_frameWidth = m_frameHeight = 0;
    return true;
}

// Porter-Duff "over" of straight (not premultiplied) samples, as the APNG
// rules give it, rounded to the nearest code:
//   a = as + ad (1 - as),  c = (cs as + cd ad (1 - as)) / a.
template <class T>
void ApngCanvas::Over(T* to, const T* from, std::size_t pixels) const {
    // 255 for 8-bit samples, 65535 for 16-bit ones. The products below reach about the third power
    // of that, 48 bits, so they need 64-bit arithmetic.
    const std::uint64_t top = T(~T(0));
    const int colours = m_channels - 1;
    for (std::size_t i = 0; i < pixels; ++i, to += m_channels, from += m_channels) {
        const std::uint64_t as = from[colours], ad = to[colours];
        if (as == top) {
            std::memcpy(to, from, sizeof(T) * std::size_t(m_channels));
            continue;
        }
        if (as == 0) continue;
        const std::uint64_t under = ad * (top - as);          // ad (1 - as), scaled by top
        const std::uint64_t alpha = as * top + under;          // a, scaled by top
        // In 8 bits, a sample of 200 with alpha 128 over an opaque 100 gives under = 255 * 127 =
        // 32385 and alpha = 32640 + 32385 = 65025, so the result is 9799012 / 65025 = 150. The
        // divisor cannot be 0, since a source alpha of 0 was skipped above.
        for (int c = 0; c < colours; ++c)
            to[c] = T((std::uint64_t(from[c]) * as * top + std::uint64_t(to[c]) * under + alpha / 2) / alpha);
        to[colours] = T((alpha + top / 2) / top);
    }
}

bool ApngCanvas::Draw(const unsigned char* rows, int width, int height, const AnimationFrame& frame, bool first,
                      std::string& error) {
    m_x = frame.x;
    m_y = frame.y;
    m_frameWidth = width;
    m_frameHeight = height;
    m_dispose = frame.dispose == 2 && first ? 1 : frame.dispose;
    const std::size_t frameRow = std::size_t(width) * PixelBytes();
    const std::size_t at = std::size_t(m_x) * PixelBytes();
    if (m_dispose == 2) {
        // Sized for the whole canvas, so one buffer serves every frame that lies inside it; the
        // rows are packed in it at the frame's own width.
        if (!m_saved) m_saved.reset(new (std::nothrow) unsigned char[RowBytes() * std::size_t(m_height)]);
        if (!m_saved) return (error = "out of memory", false);
        for (int y = 0; y < height; ++y)
            std::memcpy(m_saved.get() + frameRow * std::size_t(y), Row(m_y + y) + at, frameRow);
    }
    const bool alpha = m_channels == 2 || m_channels == 4;
    for (int y = 0; y < height; ++y) {
        unsigned char* to = m_pixels.get() + RowBytes() * std::size_t(m_y + y) + at;
        const unsigned char* from = rows + frameRow * std::size_t(y);
        // Without an alpha channel every sample is opaque, and blend 1 comes to a plain copy.
        if (frame.blend == 1 && alpha) {
            if (m_bits == 16)
                Over(reinterpret_cast<std::uint16_t*>(to), reinterpret_cast<const std::uint16_t*>(from), std::size_t(width));
            else
                Over(to, from, std::size_t(width));
        } else {
            std::memcpy(to, from, frameRow);
        }
    }
    return true;
}

void ApngCanvas::Dispose() {
    const std::size_t frameRow = std::size_t(m_frameWidth) * PixelBytes();
    const std::size_t at = std::size_t(m_x) * PixelBytes();
    for (int y = 0; y < m_frameHeight; ++y) {
        unsigned char* row = m_pixels.get() + RowBytes() * std::size_t(m_y + y) + at;
        if (m_dispose == 1) std::memset(row, 0, frameRow);
        if (m_dispose == 2) std::memcpy(row, m_saved.get() + frameRow * std::size_t(y), frameRow);
    }
    // A second Dispose in a row finds no rows to touch.
    m_frameWidth = m_frameHeight = 0;
}

}  // namespace vyr_imagefile
