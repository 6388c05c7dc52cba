/*
 * Turns a Little CMS format word into sample positions, then uses those positions to move codes
 * between pixel rows and one 32-bit plane per colour channel. A format has to be described
 * successfully before its layout is used for reading or writing. Colour codes pass through
 * unchanged in either direction. Extra samples take a separate route, straight from the input row
 * to the output row, and are the only ones converted between widths here.
 */
#include "lcms/MatrixShaperLayout.h"

#include <cstring>

#include <lcms2.h>

namespace vyr_internal {

namespace {

inline uint32_t Load(const unsigned char* p, int bytes) {
    if (bytes == 1) return *p;
    // Copied through memcpy because a row pointer need not be aligned for 16-bit access; the bytes
    // keep the machine's own order.
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store(unsigned char* p, int bytes, uint32_t v) {
    if (bytes == 1) {
        *p = static_cast<unsigned char>(v);
        return;
    }
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, sizeof w);
}

}  // namespace

bool DescribeMatrixShaperLayout(uint32_t format, MatrixShaperLayout* layout) {
    const int channels = int(T_CHANNELS(format));
    const int bytes = int(T_BYTES(format));
    const int extra = int(T_EXTRA(format));
    const bool doSwap = T_DOSWAP(format) != 0;
    const bool swapFirst = T_SWAPFIRST(format) != 0;
    const bool planar = T_PLANAR(format) != 0;
    if (T_FLOAT(format) || T_ENDIAN16(format) || T_FLAVOR(format) || T_PREMUL(format)) return false;
    if (bytes != 1 && bytes != 2) return false;
    if (channels == 3) {
        // The colour space has to be named: a three-channel format marked PT_ANY is refused as
        // well.
        if (T_COLORSPACE(format) != PT_RGB) return false;
    } else if (channels == 1) {
        if (T_COLORSPACE(format) != PT_GRAY) return false;
    } else if (channels == 4) {
        if (T_COLORSPACE(format) != PT_CMYK) return false;
    } else {
        return false;
    }
    // Formatters differ on these: a rotation without extra samples, and
    // where a planar format's extra planes lie when SwapFirst is set.
    if (swapFirst && (extra == 0 || planar)) return false;

    MatrixShaperLayout d;
    d.channels = channels;
    d.extra = extra;
    d.bytes = bytes;
    d.planar = planar;
    d.pixelSamples = planar ? 1 : channels + extra;
    // With three colours and one extra, both flags set give B,G,R,X: slots 2, 1, 0 and the extra
    // at 3. DoSwap alone gives X,B,G,R: slots 3, 2, 1 and the extra at 0.
    const bool extraFirst = doSwap != swapFirst;
    const int colourStart = extraFirst ? extra : 0;
    for (int j = 0; j < channels; ++j) {
        const int colour = doSwap ? channels - 1 - j : j;
        d.slot[colour] = colourStart + j;
    }
    d.extraSlot = extraFirst ? 0 : channels;  // sample or plane
    *layout = d;
    return true;
}

// `first` moves only the position in the row; the planes are filled from index 0, so a row can be
// taken in blocks that reuse the same planes. `planeBytes` matters only to planar layouts.
void ReadMatrixShaperCodes(const MatrixShaperLayout& layout, const unsigned char* line,
                           std::size_t planeBytes, std::size_t first, std::size_t count,
                           uint32_t* const planes[]) {
    for (int c = 0; c < layout.channels; ++c) {
        uint32_t* plane = planes[c];
        if (layout.planar) {
            const unsigned char* p = layout.Sample(line, planeBytes, first, layout.slot[c]);
            if (layout.bytes == 1)
                for (std::size_t i = 0; i < count; ++i) plane[i] = p[i];
            else
                for (std::size_t i = 0; i < count; ++i) plane[i] = Load(p + 2 * i, 2);
            continue;
        }
        // Bytes from one pixel to the next: 16-bit samples with three colours and one extra give
        // 8.
        const std::size_t step = std::size_t(layout.pixelSamples) * std::size_t(layout.bytes);
        const unsigned char* p = layout.Sample(line, planeBytes, first, layout.slot[c]);
        if (layout.bytes == 1)
            for (std::size_t i = 0; i < count; ++i) plane[i] = p[i * step];
        else
            for (std::size_t i = 0; i < count; ++i) plane[i] = Load(p + i * step, 2);
    }
}

// Touches colour samples only, leaving extras as they are in the row. Codes must already fit the
// sample size, since the casts keep just the low bits: 256 would be stored as 0 in 8 bits.
void WriteMatrixShaperCodes(const MatrixShaperLayout& layout, unsigned char* line,
                            std::size_t planeBytes, std::size_t first, std::size_t count,
                            const uint32_t* const planes[]) {
    for (int c = 0; c < layout.channels; ++c) {
        const uint32_t* plane = planes[c];
        // Sample only computes an address and takes a const row; this row is writable, so the
        // const can be cast away.
        unsigned char* p = const_cast<unsigned char*>(layout.Sample(line, planeBytes, first, layout.slot[c]));
        const std::size_t step = layout.planar ? std::size_t(layout.bytes)
                                               : std::size_t(layout.pixelSamples) * std::size_t(layout.bytes);
        if (layout.bytes == 1)
            for (std::size_t i = 0; i < count; ++i) p[i * step] = static_cast<unsigned char>(plane[i]);
        else
            for (std::size_t i = 0; i < count; ++i) Store(p + i * step, 2, plane[i]);
    }
}

void CopyMatrixShaperExtras(const MatrixShaperLayout& in, const unsigned char* inLine,
                            const MatrixShaperLayout& out, unsigned char* outLine, std::size_t count) {
    // Returns with the output's extras untouched when the counts differ or either side is planar.
    if (out.extra == 0 || in.extra != out.extra || in.planar || out.planar) return;
    // Same sample size: the extra samples move as they are, in a loop of
    // fixed strides the compiler keeps tight (the common B,G,R,X case).
    if (in.bytes == out.bytes && in.extra == 1) {
        const std::size_t inStep = std::size_t(in.pixelSamples) * std::size_t(in.bytes);
        const std::size_t outStep = std::size_t(out.pixelSamples) * std::size_t(out.bytes);
        const unsigned char* from = inLine + std::size_t(in.extraSlot) * std::size_t(in.bytes);
        unsigned char* to = outLine + std::size_t(out.extraSlot) * std::size_t(out.bytes);
        if (in.bytes == 1) {
            for (std::size_t i = 0; i < count; ++i) to[i * outStep] = from[i * inStep];
        } else {
            for (std::size_t i = 0; i < count; ++i) std::memcpy(to + i * outStep, from + i * inStep, 2);
        }
        return;
    }
    // Handles several extras per pixel or a change of width. Both layouts are interleaved by now,
    // so the plane size passed to Sample is an unused 0.
    for (std::size_t i = 0; i < count; ++i) {
        for (int e = 0; e < in.extra; ++e) {
            const uint32_t v = Load(in.Sample(inLine, 0, i, in.extraSlot + e), in.bytes);
            uint32_t w = v;
            // 257 spreads 0..255 over 0..65535 exactly: 128 becomes 32896. Narrowing undoes it,
            // because 257 * 65281 is 2^24 + 1, so 32896 comes back as 128.
            if (in.bytes == 1 && out.bytes == 2) w = v * 257u;
            else if (in.bytes == 2 && out.bytes == 1) w = (v * 65281u + 8388608u) >> 24;
            Store(const_cast<unsigned char*>(out.Sample(outLine, 0, i, out.extraSlot + e)), out.bytes, w);
        }
    }
}

}  // namespace vyr_internal
