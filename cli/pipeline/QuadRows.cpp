/*
 * Repacks rows of 8-bit or 16-bit samples into four-sample B,G,R,X pixels and back. The two entry
 * points at the end pick a loop by depth and channel count. Three-channel rows take loops that
 * move a whole word per pixel and finish the last pixel separately, because a word is wider than
 * an RGB pixel; other layouts go through templates that copy sample by sample. The word loops rely
 * on little-endian order.
 */
#include "cli/pipeline/QuadRows.h"

#include <cstdint>
#include <cstring>

namespace vyr_cli {
namespace {

// 8-bit RGB to B,G,R,X a word at a time: the bytes R,G,B,(next R) read as
// one little-endian word and reversed are R,G,B in the order B,G,R wants.
void RgbToBgrx8(const unsigned char* in, std::size_t pixels, unsigned char* out) {
    // The code after the loop handles one pixel unconditionally, so an empty row has to leave
    // here.
    if (pixels == 0) return;
    // Stops one pixel early: each 4-byte load takes in a byte of the next pixel, and for the last
    // one that would lie beyond the row.
    for (std::size_t x = 0; x + 1 < pixels; ++x, in += 3, out += 4) {
        uint32_t v;
        std::memcpy(&v, in, 4);
        // Bytes 1,2,3 and a following 4 load as 0x04030201; swapped and shifted they are
        // 0x00010203, and with the top byte set they are stored as 3,2,1,255.
        v = (__builtin_bswap32(v) >> 8) | 0xFF000000u;
        std::memcpy(out, &v, 4);
    }
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = 0xFF;
}

// B,G,R,X to 8-bit RGB a word at a time; each word's fourth byte is
// overwritten by the next pixel.
void BgrxToRgb8(const unsigned char* in, std::size_t pixels, unsigned char* out) {
    if (pixels == 0) return;
    // Here it is the store that is too wide: 4 bytes for a 3-byte pixel, so the last pixel is
    // written by bytes to stay inside the output row.
    for (std::size_t x = 0; x + 1 < pixels; ++x, in += 4, out += 3) {
        uint32_t v;
        std::memcpy(&v, in, 4);
        v = __builtin_bswap32(v) >> 8;
        std::memcpy(out, &v, 4);
    }
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
}

template <class T, int Channels>
void ToBgrx(const T* in, std::size_t pixels, T* out) {
    // ~ promotes T to int, so the result is cast back to give 255 or 65535.
    const T opaque = T(~T(0));
    for (std::size_t x = 0; x < pixels; ++x, in += Channels, out += 4) {
        if (Channels <= 2) {
            out[0] = out[1] = out[2] = in[0];
            // Channels - 1 is the alpha's index in both layouts that have one: 1 after gray, 3
            // after RGB.
            out[3] = Channels == 2 ? in[Channels - 1] : opaque;
        } else {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = Channels == 4 ? in[Channels - 1] : opaque;
        }
    }
}

template <class T, int Channels>
void FromBgrx(const T* in, std::size_t pixels, T* out) {
    for (std::size_t x = 0; x < pixels; ++x, in += 4, out += Channels) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        if (Channels == 4) out[Channels - 1] = in[3];
    }
}

template <class T>
void ToBgrxOf(const unsigned char* in, int channels, std::size_t pixels, unsigned char* out) {
    // The samples are accessed as T directly, so 16-bit rows must be aligned for uint16_t, unlike
    // in the RGB loops, which use memcpy.
    const T* from = reinterpret_cast<const T*>(in);
    T* to = reinterpret_cast<T*>(out);
    switch (channels) {
        case 1: ToBgrx<T, 1>(from, pixels, to); break;
        case 2: ToBgrx<T, 2>(from, pixels, to); break;
        case 3: ToBgrx<T, 3>(from, pixels, to); break;
        default: ToBgrx<T, 4>(from, pixels, to); break;
    }
}

// 16-bit RGB to B,G,R,X a word at a time, as for 8 bits.
void RgbToBgrx16(const unsigned char* in, std::size_t pixels, unsigned char* out) {
    if (pixels == 0) return;
    for (std::size_t x = 0; x + 1 < pixels; ++x, in += 6, out += 8) {
        uint64_t v;
        std::memcpy(&v, in, 8);
        const uint64_t r = v & 0xFFFF, g = (v >> 16) & 0xFFFF, b = (v >> 32) & 0xFFFF;
        // Red moves from the lowest 16 bits to bits 32-47 and blue takes its place; the next
        // pixel's red, in the top 16 bits of v, is dropped for an opaque X.
        const uint64_t w = b | g << 16 | r << 32 | uint64_t(0xFFFF) << 48;
        std::memcpy(out, &w, 8);
    }
    // An 8-byte load would run 2 bytes past the final 6-byte pixel, so its samples are built from
    // bytes, low byte first.
    const uint16_t rgb[3] = {uint16_t(in[0] | in[1] << 8), uint16_t(in[2] | in[3] << 8), uint16_t(in[4] | in[5] << 8)};
    const uint16_t bgrx[4] = {rgb[2], rgb[1], rgb[0], 0xFFFF};
    std::memcpy(out, bgrx, 8);
}

// B,G,R,X to 16-bit RGB a word at a time; each word's last two bytes are
// overwritten by the next pixel.
void BgrxToRgb16(const unsigned char* in, std::size_t pixels, unsigned char* out) {
    if (pixels == 0) return;
    for (std::size_t x = 0; x + 1 < pixels; ++x, in += 8, out += 6) {
        uint64_t v;
        std::memcpy(&v, in, 8);
        const uint64_t b = v & 0xFFFF, g = (v >> 16) & 0xFFFF, r = (v >> 32) & 0xFFFF;
        const uint64_t w = r | g << 16 | b << 32;
        std::memcpy(out, &w, 8);
    }
    // Reading 8 bytes is fine for the last pixel, but only 6 may be written.
    uint16_t bgrx[4];
    std::memcpy(bgrx, in, 8);
    const uint16_t rgb[3] = {bgrx[2], bgrx[1], bgrx[0]};
    std::memcpy(out, rgb, 6);
}

}  // namespace

void RowsToBgrx(const unsigned char* in, int channels, int bits, std::size_t pixels, unsigned char* out) {
    if (bits == 8 && channels == 3) RgbToBgrx8(in, pixels, out);
    else if (bits == 16 && channels == 3) RgbToBgrx16(in, pixels, out);
    else if (bits == 16) ToBgrxOf<uint16_t>(in, channels, pixels, out);
    else ToBgrxOf<uint8_t>(in, channels, pixels, out);
}

// Any channel count but 4 produces RGB and discards X; any depth but 16 is handled as 8 bits.
void BgrxToRows(const unsigned char* in, int channels, int bits, std::size_t pixels, unsigned char* out) {
    if (bits == 16) {
        if (channels == 4) FromBgrx<uint16_t, 4>(reinterpret_cast<const uint16_t*>(in), pixels, reinterpret_cast<uint16_t*>(out));
        else BgrxToRgb16(in, pixels, out);
    } else {
        if (channels == 4) FromBgrx<uint8_t, 4>(in, pixels, out);
        else BgrxToRgb8(in, pixels, out);
    }
}

}  // namespace vyr_cli
