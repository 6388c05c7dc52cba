// The canvas of an animated PNG as a viewer shows it, drawn frame after
// frame by the APNG rules: it starts transparent black; a frame replaces
// the rectangle under it (blend 0) or is composited over it by its alpha
// (blend 1, the Porter-Duff "over" of the APNG rules, on the stored
// samples); once shown, a frame's rectangle is left (dispose 0), cleared
// to transparent black (1) or put back as it was before the frame (2).
// Rows are interleaved samples in host order, as the band readers give
// them: 1 gray, 2 gray + alpha, 3 RGB, 4 RGBA, of 8 or 16 bits.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "cli/imagefile/ImageFileTypes.h"

namespace vyr_imagefile {

class ApngCanvas {
public:
    // A transparent black canvas; false when there is no memory for it.
    bool Create(int width, int height, int channels, int bits, std::string& error);
    // Draws the frame of `width` x `height` in `rows` where `frame` places
    // it, keeping what lies under it first when its dispose asks for that.
    // `first` marks the animation's first frame, whose dispose 2 counts as
    // 1 (there is nothing before it to put back).
    bool Draw(const unsigned char* rows, int width, int height, const AnimationFrame& frame, bool first,
              std::string& error);
    // Disposes of the frame drawn last, before the next one is drawn.
    void Dispose();
    const unsigned char* Row(int y) const { return m_pixels.get() + RowBytes() * std::size_t(y); }
    std::size_t RowBytes() const { return std::size_t(m_width) * PixelBytes(); }

private:
    std::size_t PixelBytes() const { return std::size_t(m_channels) * std::size_t(m_bits / 8); }
    template <class T>
    void Over(T* to, const T* from, std::size_t pixels) const;

    int m_width = 0, m_height = 0, m_channels = 0, m_bits = 8;
    std::unique_ptr<unsigned char[]> m_pixels;
    std::unique_ptr<unsigned char[]> m_saved;  // what lies under the last frame, when it is to be put back
    // The last frame drawn: its rectangle and what becomes of it.
    int m_x = 0, m_y = 0, m_frameWidth = 0, m_frameHeight = 0, m_dispose = 0;
};

}  // namespace vyr_imagefile
