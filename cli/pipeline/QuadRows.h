// Rows of interleaved samples to and from the one-plane B,G,R,X pixels that
// Little CMS transforms of the library convert without repacking (the
// fourth sample rides along: the transform copies it from source to
// destination).
#pragma once

#include <cstddef>

namespace vyr_cli {

// `pixels` pixels of `channels` samples (1 gray, 2 gray + alpha, 3 RGB,
// 4 RGBA) of `bits` bits into B,G,R,X pixels; X holds the alpha, or is
// opaque.
void RowsToBgrx(const unsigned char* in, int channels, int bits, std::size_t pixels, unsigned char* out);
// B,G,R,X pixels into RGB (`channels` 3) or RGBA (4, alpha from X).
void BgrxToRows(const unsigned char* in, int channels, int bits, std::size_t pixels, unsigned char* out);

}  // namespace vyr_cli
