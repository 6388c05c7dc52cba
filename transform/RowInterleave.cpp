/*
 * Converts rows between three separate planes and interleaved pixels, widens and narrows runs of
 * 15-bit samples, and merges colour with a separate extra byte. Each exported function first lets
 * a vector loop take as many whole blocks as fit, when the build and the processor allow it, and
 * then finishes with a plain loop from the first pixel not yet done. The shuffle masks that drive
 * the vector loops are computed once at compile time and shared by both directions.
 */
#include "transform/RowInterleave.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "host/utils/VYRCpu.h"
#include "transform/SampleCopy.h"

#if defined(__SSE2__)
#  include <immintrin.h>
// Without SSE2 at build time the vector code drops out altogether and the plain loops do the
// entire row.
#  define VYR_ROWS_X86 1
#endif

namespace vyr_internal {

namespace {

// Widening belongs to the way into the interleaved row and narrowing to the way out; full 16-bit
// samples pass unchanged.
inline uint16_t In16(uint16_t v, bool fifteen) { return fifteen ? Widen15To16(int16_t(v)) : v; }
inline uint16_t Out16(uint16_t w, bool fifteen) { return fifteen ? Narrow16To15(w) : w; }

// Plain loops from pixel `from` on.
void InterleaveRgb8Tail(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* rgb, int from, int width) {
    // When the vector loop has covered the row, from equals width and nothing runs; a width of
    // zero or less writes nothing either.
    for (int p = from; p < width; ++p) {
        rgb[3 * p] = r[p];
        rgb[3 * p + 1] = g[p];
        rgb[3 * p + 2] = b[p];
    }
}
void DeinterleaveRgb8Tail(const uint8_t* rgb, uint8_t* r, uint8_t* g, uint8_t* b, int from, int width) {
    for (int p = from; p < width; ++p) {
        r[p] = rgb[3 * p];
        g[p] = rgb[3 * p + 1];
        b[p] = rgb[3 * p + 2];
    }
}
void InterleaveRgb16Tail(const unsigned char* r, const unsigned char* g, const unsigned char* b,
                         unsigned char* rgb, int from, int width, bool fifteen) {
    for (int p = from; p < width; ++p) {
        Store16(rgb + 6 * p, In16(Load16(r + 2 * p), fifteen));
        Store16(rgb + 6 * p + 2, In16(Load16(g + 2 * p), fifteen));
        Store16(rgb + 6 * p + 4, In16(Load16(b + 2 * p), fifteen));
    }
}
void DeinterleaveRgb16Tail(const unsigned char* rgb, unsigned char* r, unsigned char* g, unsigned char* b,
                           int from, int width, bool fifteen) {
    for (int p = from; p < width; ++p) {
        Store16(r + 2 * p, Out16(Load16(rgb + 6 * p), fifteen));
        Store16(g + 2 * p, Out16(Load16(rgb + 6 * p + 2), fifteen));
        Store16(b + 2 * p, Out16(Load16(rgb + 6 * p + 4), fifteen));
    }
}

#ifdef VYR_ROWS_X86

// The vector loops run at VYRCpu_SSSE3 and above (the SSE2 ones too, so
// that the portable level runs the plain loops everywhere).
bool Vector() { return VYRCpuGetLevel() >= VYRCpu_SSSE3; }

// Shuffle masks for three planes of `sampleBytes`-byte samples and the 48
// interleaved bytes of the same pixels (16 / sampleBytes of them).
// toRgb[v][c]: for output vector v, the bytes of plane c's vector;
// fromRgb[c][v]: for plane c, the bytes of interleaved vector v. 0x80: none.
struct Masks {
    // The first index is the vector being produced, the second the vector being read, in both
    // tables.
    uint8_t toRgb[3][3][16];
    uint8_t fromRgb[3][3][16];
};
constexpr Masks MakeMasks(int sampleBytes) {
    Masks m{};
    for (int v = 0; v < 3; ++v)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 16; ++k) {
                // PSHUFB writes zero wherever the mask byte has its top bit set, so vectors
                // shuffled from different inputs can be joined with a plain OR.
                m.toRgb[v][c][k] = 0x80;
                m.fromRgb[c][v][k] = 0x80;
            }
    // For two-byte samples, byte 20 is element 10, part 0: pixel 3, channel 1, plane byte 6. So
    // toRgb[1][1][4] becomes 6 and fromRgb[1][1][6] becomes 4, one the inverse of the other.
    for (int byte = 0; byte < 48; ++byte) {
        const int element = byte / sampleBytes, part = byte % sampleBytes;
        const int pixel = element / 3, channel = element % 3;
        const int planeByte = pixel * sampleBytes + part;  // 0..15
        m.toRgb[byte / 16][channel][byte % 16] = uint8_t(planeByte);
        m.fromRgb[channel][byte / 16][planeByte] = uint8_t(byte % 16);
    }
    return m;
}
constexpr Masks kMasks8 = MakeMasks(1);
constexpr Masks kMasks16 = MakeMasks(2);

inline __m128i LoadMask(const uint8_t* m) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m)); }
inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// 15-bit samples widened: max(v, 0), then (v << 1) | (v >> 14).
inline __m128i Widen15(__m128i v) {
    // Clamping first keeps negative samples at 0 and makes the logical right shift valid: 32767
    // becomes 0xFFFE | 1 = 65535, and 16384 becomes 32768 | 1 = 32769.
    v = _mm_max_epi16(v, _mm_setzero_si128());
    return _mm_or_si128(_mm_slli_epi16(v, 1), _mm_srli_epi16(v, 14));
}
// The logical shift maps 65535 to 32767, so the result is never negative when read as signed.
inline __m128i Narrow15(__m128i w) { return _mm_srli_epi16(w, 1); }

// One block of 48 interleaved bytes from three 16-byte plane blocks and back.
__attribute__((target("ssse3"))) inline void InterleaveBlock(const Masks& m, __m128i r, __m128i g, __m128i b,
                                                             unsigned char* out) {
    // Every output vector mixes bytes of all three planes, because 16 is not a multiple of a
    // pixel's 3 or 6 bytes and pixels straddle the vector borders.
    for (int v = 0; v < 3; ++v) {
        const __m128i x = _mm_or_si128(
            _mm_or_si128(_mm_shuffle_epi8(r, LoadMask(m.toRgb[v][0])), _mm_shuffle_epi8(g, LoadMask(m.toRgb[v][1]))),
            _mm_shuffle_epi8(b, LoadMask(m.toRgb[v][2])));
        Store(out + 16 * v, x);
    }
}
__attribute__((target("ssse3"))) inline __m128i GatherPlane(const Masks& m, int c, __m128i x0, __m128i x1,
                                                            __m128i x2) {
    // The three inputs fill disjoint positions of the plane vector: for channel 0 of byte samples
    // they supply 6, 5 and 5 bytes.
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(x0, LoadMask(m.fromRgb[c][0])),
                                     _mm_shuffle_epi8(x1, LoadMask(m.fromRgb[c][1]))),
                        _mm_shuffle_epi8(x2, LoadMask(m.fromRgb[c][2])));
}

// The target attribute lets this function use SSSE3 in a build that assumes less, so it may be
// called only after Vector() has returned true. It returns the number of pixels done, from which
// the tail continues.
__attribute__((target("ssse3"))) int InterleaveRgb8Ssse3(const uint8_t* r, const uint8_t* g, const uint8_t* b,
                                                         uint8_t* rgb, int width) {
    int p = 0;
    // The bound admits full blocks only, so no load or store passes the row's end: width 37 is
    // handled up to pixel 32, leaving 5 for the tail.
    for (; p + 16 <= width; p += 16) InterleaveBlock(kMasks8, Load(r + p), Load(g + p), Load(b + p), rgb + 3 * p);
    return p;
}
__attribute__((target("ssse3"))) int DeinterleaveRgb8Ssse3(const uint8_t* rgb, uint8_t* r, uint8_t* g, uint8_t* b,
                                                           int width) {
    int p = 0;
    for (; p + 16 <= width; p += 16) {
        // All 48 bytes are loaded before the first plane is stored, as each plane needs bytes from
        // all three vectors.
        const __m128i x0 = Load(rgb + 3 * p), x1 = Load(rgb + 3 * p + 16), x2 = Load(rgb + 3 * p + 32);
        Store(r + p, GatherPlane(kMasks8, 0, x0, x1, x2));
        Store(g + p, GatherPlane(kMasks8, 1, x0, x1, x2));
        Store(b + p, GatherPlane(kMasks8, 2, x0, x1, x2));
    }
    return p;
}
__attribute__((target("ssse3"))) int InterleaveRgb16Ssse3(const unsigned char* r, const unsigned char* g,
                                                          const unsigned char* b, unsigned char* rgb, int width,
                                                          bool fifteen) {
    int p = 0;
    // Eight two-byte samples fill a vector, so offsets are 2 * p bytes in a plane and 6 * p in the
    // interleaved row.
    for (; p + 8 <= width; p += 8) {
        __m128i x = Load(r + 2 * p), y = Load(g + 2 * p), z = Load(b + 2 * p);
        // Widening happens while the samples are still planar, where each lane holds one whole
        // sample.
        if (fifteen) {
            x = Widen15(x);
            y = Widen15(y);
            z = Widen15(z);
        }
        InterleaveBlock(kMasks16, x, y, z, rgb + 6 * p);
    }
    return p;
}
__attribute__((target("ssse3"))) int DeinterleaveRgb16Ssse3(const unsigned char* rgb, unsigned char* r,
                                                            unsigned char* g, unsigned char* b, int width,
                                                            bool fifteen) {
    int p = 0;
    for (; p + 8 <= width; p += 8) {
        const __m128i x0 = Load(rgb + 6 * p), x1 = Load(rgb + 6 * p + 16), x2 = Load(rgb + 6 * p + 32);
        __m128i x = GatherPlane(kMasks16, 0, x0, x1, x2), y = GatherPlane(kMasks16, 1, x0, x1, x2),
                z = GatherPlane(kMasks16, 2, x0, x1, x2);
        // Narrowing has to wait until the planes are gathered, for the same reason of whole
        // samples in their lanes.
        if (fifteen) {
            x = Narrow15(x);
            y = Narrow15(y);
            z = Narrow15(z);
        }
        Store(r + 2 * p, x);
        Store(g + 2 * p, y);
        Store(b + 2 * p, z);
    }
    return p;
}

#endif  // VYR_ROWS_X86

}  // namespace

void InterleaveRgb8(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* rgb, int width) {
    // Stays 0 when the vector loop is skipped, which hands the full row to the tail.
    int done = 0;
#ifdef VYR_ROWS_X86
    if (Vector()) done = InterleaveRgb8Ssse3(r, g, b, rgb, width);
#endif
    InterleaveRgb8Tail(r, g, b, rgb, done, width);
}

void DeinterleaveRgb8(const uint8_t* rgb, uint8_t* r, uint8_t* g, uint8_t* b, int width) {
    int done = 0;
#ifdef VYR_ROWS_X86
    if (Vector()) done = DeinterleaveRgb8Ssse3(rgb, r, g, b, width);
#endif
    DeinterleaveRgb8Tail(rgb, r, g, b, done, width);
}

void InterleaveRgb16(const void* r, const void* g, const void* b, void* rgb, int width, bool fifteen) {
    auto* R = static_cast<const unsigned char*>(r);
    auto* G = static_cast<const unsigned char*>(g);
    auto* B = static_cast<const unsigned char*>(b);
    auto* out = static_cast<unsigned char*>(rgb);
    // Counts pixels, not bytes or samples, like the value the vector function returns.
    int done = 0;
#ifdef VYR_ROWS_X86
    if (Vector()) done = InterleaveRgb16Ssse3(R, G, B, out, width, fifteen);
#endif
    InterleaveRgb16Tail(R, G, B, out, done, width, fifteen);
}

void DeinterleaveRgb16(const void* rgb, void* r, void* g, void* b, int width, bool fifteen) {
    auto* in = static_cast<const unsigned char*>(rgb);
    auto* R = static_cast<unsigned char*>(r);
    auto* G = static_cast<unsigned char*>(g);
    auto* B = static_cast<unsigned char*>(b);
    int done = 0;
#ifdef VYR_ROWS_X86
    if (Vector()) done = DeinterleaveRgb16Ssse3(in, R, G, B, width, fifteen);
#endif
    DeinterleaveRgb16Tail(in, R, G, B, done, width, fifteen);
}

// The count is in samples, whatever pixels they form: 20 samples make two vector blocks and 4
// single steps. Input and output may be the same buffer, since each block is loaded before it is
// stored at the same offset.
void Widen15Run(const void* in, void* out, std::size_t count) {
    auto* src = static_cast<const unsigned char*>(in);
    auto* dst = static_cast<unsigned char*>(out);
    std::size_t i = 0;
#ifdef VYR_ROWS_X86
    if (Vector())
        for (; i + 8 <= count; i += 8) Store(dst + 2 * i, Widen15(Load(src + 2 * i)));
#endif
    for (; i < count; ++i) Store16(dst + 2 * i, Widen15To16(int16_t(Load16(src + 2 * i))));
}

void Narrow15Run(const void* in, void* out, std::size_t count) {
    auto* src = static_cast<const unsigned char*>(in);
    auto* dst = static_cast<unsigned char*>(out);
    std::size_t i = 0;
#ifdef VYR_ROWS_X86
    if (Vector())
        for (; i + 8 <= count; i += 8) Store(dst + 2 * i, Narrow15(Load(src + 2 * i)));
#endif
    // Resumes at the index the vector loop reached, or at 0 if it did not run.
    for (; i < count; ++i) Store16(dst + 2 * i, Narrow16To15(Load16(src + 2 * i)));
}

void MergeBgrx8(const uint8_t* colour, const uint8_t* extra, uint8_t* out, int width) {
    int p = 0;
#ifdef VYR_ROWS_X86
    // In a little-endian 32-bit lane this covers the first three bytes, B, G and R; the fourth is
    // left to the extra pixel.
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    if (Vector())
        for (; p + 4 <= width; p += 4) {
            const __m128i c = Load(colour + 4 * p), x = Load(extra + 4 * p);
            // The andnot inverts the mask, so it keeps only the top byte of x. Both inputs are
            // loaded by now, so out may be the extra row itself.
            Store(out + 4 * p, _mm_or_si128(_mm_and_si128(c, colourMask), _mm_andnot_si128(colourMask, x)));
        }
#endif
    // Up to three pixels are left after the vector loop, or the whole row without it; they are
    // merged with the same masks.
    for (; p < width; ++p) {
        uint32_t c, x;
        std::memcpy(&c, colour + 4 * p, 4);
        std::memcpy(&x, extra + 4 * p, 4);
        const uint32_t pixel = (c & 0x00FFFFFFu) | (x & 0xFF000000u);
        std::memcpy(out + 4 * p, &pixel, 4);
    }
}

}  // namespace vyr_internal
