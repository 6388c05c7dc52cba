#include "cli/pipeline/QuadRows.h"

#include <cstdint>

namespace vyr_cli {
namespace {

template <class T, int Channels>
void ToBgrx(const T* in, std::size_t pixels, T* out) {
    const T opaque = T(~T(0));
    for (std::size_t x = 0; x < pixels; ++x, in += Channels, out += 4) {
        if (Channels <= 2) {
            out[0] = out[1] = out[2] = in[0];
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
    const T* from = reinterpret_cast<const T*>(in);
    T* to = reinterpret_cast<T*>(out);
    switch (channels) {
        case 1: ToBgrx<T, 1>(from, pixels, to); break;
        case 2: ToBgrx<T, 2>(from, pixels, to); break;
        case 3: ToBgrx<T, 3>(from, pixels, to); break;
        default: ToBgrx<T, 4>(from, pixels, to); break;
    }
}

}  // namespace

void RowsToBgrx(const unsigned char* in, int channels, int bits, std::size_t pixels, unsigned char* out) {
    if (bits == 16) ToBgrxOf<uint16_t>(in, channels, pixels, out);
    else ToBgrxOf<uint8_t>(in, channels, pixels, out);
}

void BgrxToRows(const unsigned char* in, int channels, int bits, std::size_t pixels, unsigned char* out) {
    if (bits == 16) {
        if (channels == 4) FromBgrx<uint16_t, 4>(reinterpret_cast<const uint16_t*>(in), pixels, reinterpret_cast<uint16_t*>(out));
        else FromBgrx<uint16_t, 3>(reinterpret_cast<const uint16_t*>(in), pixels, reinterpret_cast<uint16_t*>(out));
    } else {
        if (channels == 4) FromBgrx<uint8_t, 4>(in, pixels, out);
        else FromBgrx<uint8_t, 3>(in, pixels, out);
    }
}

}  // namespace vyr_cli
