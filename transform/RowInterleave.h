// Interleaving of three planes into R,G,B scratch pixels and back, with the
// 15-bit widening and narrowing folded in. These run once per row of every
// conversion, so they use SSE2 and SSSE3 where VYRCpuGetLevel() is
// VYRCpu_SSSE3 or above and plain loops otherwise; both give the same bytes.
#pragma once

#include <cstdint>

namespace vyr_internal {

// r, g, b: `width` samples each; rgb: `width` pixels of three samples.
void InterleaveRgb8(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* rgb, int width);
void DeinterleaveRgb8(const uint8_t* rgb, uint8_t* r, uint8_t* g, uint8_t* b, int width);

// 16-bit samples at any alignment. `fifteen`: the planes hold 15-bit values,
// widened on the way in (v <= 0 gives 0, else (v << 1) | (v >> 14)) and
// narrowed on the way out (w >> 1).
void InterleaveRgb16(const void* r, const void* g, const void* b, void* rgb, int width, bool fifteen);
void DeinterleaveRgb16(const void* rgb, void* r, void* g, void* b, int width, bool fifteen);

// `count` 16-bit samples widened from 15 bits, or narrowed to 15 bits.
void Widen15Run(const void* in, void* out, std::size_t count);
void Narrow15Run(const void* in, void* out, std::size_t count);

// `width` 8-bit B,G,R,X pixels: the colour bytes of `colour`'s pixels with
// the extra byte of `extra`'s pixels. `extra` may be `out` itself.
void MergeBgrx8(const uint8_t* colour, const uint8_t* extra, uint8_t* out, int width);

// Four planes (C, M, Y, K) into C,M,Y,K scratch pixels and back; plain loops
// (transform/RowInterleaveCmyk.cpp). 16-bit samples at any alignment, with
// `fifteen` as for the RGB rows.
void InterleaveCmyk8(const uint8_t* const planes[4], uint8_t* cmyk, int width);
void DeinterleaveCmyk8(const uint8_t* cmyk, uint8_t* const planes[4], int width);
void InterleaveCmyk16(const uint8_t* const planes[4], void* cmyk, int width, bool fifteen);
void DeinterleaveCmyk16(const void* cmyk, uint8_t* const planes[4], int width, bool fifteen);

}  // namespace vyr_internal
