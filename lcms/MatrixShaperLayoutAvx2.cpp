// The vector forms of the row reads and writes for the commonest layout,
// interleaved 8-bit pixels of three samples (RGB or BGR): byte shuffles
// instead of one load or store per sample. They move the same codes as the
// loops in MatrixShaperLayout.cpp.
#include <immintrin.h>

#include "lcms/MatrixShaperLayout.h"

namespace {

// Shuffle taking sample `slot` of the pixels 0..3 of 16 bytes into four
// 32-bit lanes.
__m128i PickMask(int slot) {
    alignas(16) signed char m[16];
    for (int k = 0; k < 4; ++k) {
        m[4 * k] = static_cast<signed char>(3 * k + slot);
        m[4 * k + 1] = m[4 * k + 2] = m[4 * k + 3] = -1;
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
}

}  // namespace

std::size_t ReadRgb8Avx2(const MatrixShaperLayout& layout, const unsigned char* pixels, std::size_t count,
                         std::size_t readable, uint32_t* const planes[3]) {
    const __m128i mask[3] = {PickMask(layout.slot[0]), PickMask(layout.slot[1]), PickMask(layout.slot[2])};
    std::size_t i = 0;
    // Each step reads 16 bytes at pixel i and at pixel i + 4 (four bytes
    // beyond pixel i + 7): only while they lie within the readable pixels.
    for (; i + 8 <= count && (i + 8) * 3 + 4 <= readable * 3; i += 8) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 3 * i));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 3 * i + 12));
        for (int c = 0; c < 3; ++c) {
            const __m256i v = _mm256_set_m128i(_mm_shuffle_epi8(hi, mask[c]), _mm_shuffle_epi8(lo, mask[c]));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes[c] + i), v);
        }
    }
    return i;
}

std::size_t WriteRgb8Avx2(const MatrixShaperLayout& layout, unsigned char* pixels, std::size_t count,
                          const uint32_t* const planes[3]) {
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const int s0 = 8 * layout.slot[0], s1 = 8 * layout.slot[1], s2 = 8 * layout.slot[2];
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[0] + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[1] + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[2] + i));
        const __m128i words = _mm_or_si128(
            _mm_or_si128(_mm_sll_epi32(a, _mm_cvtsi32_si128(s0)), _mm_sll_epi32(b, _mm_cvtsi32_si128(s1))),
            _mm_sll_epi32(c, _mm_cvtsi32_si128(s2)));
        const __m128i bytes = _mm_shuffle_epi8(words, pack);
        unsigned char* out = pixels + 3 * i;
        if (i + 8 <= count) {
            // The four bytes past these pixels are the next step's, written next.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
            const int last = _mm_extract_epi32(bytes, 2);
            __builtin_memcpy(out + 8, &last, 4);
        }
    }
    return i;
}
