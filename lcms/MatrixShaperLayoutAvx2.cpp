// The vector forms of the row reads and writes for the commonest layouts,
// interleaved 8- and 16-bit pixels of three samples (RGB or BGR) and 8-bit
// pixels of four (B,G,R,X): byte shuffles and shifts instead of one load or
// store per sample. They move the same codes
// as the loops in MatrixShaperLayout.cpp.
#include <immintrin.h>

#include "lcms/MatrixShaperLayout.h"

namespace vyr_internal {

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

// Shuffles taking sample `slot` of 16-bit pixels: from the 16 bytes at pixel
// 0 into lanes 0 and 1 (`high` false), or from the 16 bytes at pixel 2 into
// lanes 2 and 3 (`high` true).
__m128i PickMask16(int slot, bool high) {
    alignas(16) signed char m[16];
    for (int k = 0; k < 16; ++k) m[k] = -1;
    for (int k = 0; k < 2; ++k) {
        const int lane = high ? 2 + k : k;
        m[4 * lane] = static_cast<signed char>(6 * k + 2 * slot);
        m[4 * lane + 1] = static_cast<signed char>(6 * k + 2 * slot + 1);
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
}

// The four shuffles that lay four 16-bit pixels out of the packed planes
// [a0..a3 b0..b3] and [c0..c3 c0..c3]: out0 (pixels 0, 1 and two samples of 2)
// and out1 (the rest).
struct Place16 {
    __m128i ab0, cc0, ab1, cc1;
};

Place16 PlaceMasks16(const int* slot) {
    alignas(16) signed char m[4][16];
    for (auto& row : m)
        for (auto& v : row) v = -1;
    for (int px = 0; px < 4; ++px)
        for (int c = 0; c < 3; ++c) {
            const int target = 3 * px + slot[c];  // 16-bit sample within the 24 bytes
            const int source = c == 2 ? px : 4 * c + px;
            signed char* mask = m[(target < 8 ? 0 : 2) + (c == 2 ? 1 : 0)];
            const int at = 2 * (target < 8 ? target : target - 8);
            mask[at] = static_cast<signed char>(2 * source);
            mask[at + 1] = static_cast<signed char>(2 * source + 1);
        }
    Place16 p;
    p.ab0 = _mm_load_si128(reinterpret_cast<const __m128i*>(m[0]));
    p.cc0 = _mm_load_si128(reinterpret_cast<const __m128i*>(m[1]));
    p.ab1 = _mm_load_si128(reinterpret_cast<const __m128i*>(m[2]));
    p.cc1 = _mm_load_si128(reinterpret_cast<const __m128i*>(m[3]));
    return p;
}

}  // namespace

std::size_t ReadRgb16Avx2(const MatrixShaperLayout& layout, const unsigned char* pixels, std::size_t count,
                          std::size_t readable, uint32_t* const planes[3]) {
    __m128i lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
        lo[c] = PickMask16(layout.slot[c], false);
        hi[c] = PickMask16(layout.slot[c], true);
    }
    std::size_t i = 0;
    // Each step reads 16 bytes at pixel i and at pixel i + 2 (four bytes
    // beyond pixel i + 3): only while they lie within the readable pixels.
    for (; i + 4 <= count && (i + 4) * 6 + 4 <= readable * 6; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 6 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 6 * i + 12));
        for (int c = 0; c < 3; ++c)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[c] + i),
                             _mm_or_si128(_mm_shuffle_epi8(a, lo[c]), _mm_shuffle_epi8(b, hi[c])));
    }
    return i;
}

std::size_t WriteRgb16Avx2(const MatrixShaperLayout& layout, unsigned char* pixels, std::size_t count,
                           const uint32_t* const planes[3]) {
    const Place16 place = PlaceMasks16(layout.slot);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[0] + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[1] + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[2] + i));
        const __m128i ab = _mm_packus_epi32(a, b);
        const __m128i cc = _mm_packus_epi32(c, c);
        const __m128i out0 = _mm_or_si128(_mm_shuffle_epi8(ab, place.ab0), _mm_shuffle_epi8(cc, place.cc0));
        const __m128i out1 = _mm_or_si128(_mm_shuffle_epi8(ab, place.ab1), _mm_shuffle_epi8(cc, place.cc1));
        unsigned char* out = pixels + 6 * i;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), out0);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), out1);
    }
    return i;
}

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

std::size_t ReadQuad8Avx2(const MatrixShaperLayout& layout, const unsigned char* pixels, std::size_t count,
                          uint32_t* const planes[3]) {
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m128i shift[3] = {_mm_cvtsi32_si128(8 * layout.slot[0]), _mm_cvtsi32_si128(8 * layout.slot[1]),
                              _mm_cvtsi32_si128(8 * layout.slot[2])};
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 4 * i));
        for (int c = 0; c < 3; ++c)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes[c] + i),
                                _mm256_and_si256(_mm256_srl_epi32(v, shift[c]), low));
    }
    return i;
}

std::size_t WriteQuad8Avx2(const MatrixShaperLayout& layout, unsigned char* pixels, std::size_t count,
                           const uint32_t* const planes[3]) {
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m128i shift[3] = {_mm_cvtsi32_si128(8 * layout.slot[0]), _mm_cvtsi32_si128(8 * layout.slot[1]),
                              _mm_cvtsi32_si128(8 * layout.slot[2])};
    const __m256i keep = _mm256_sll_epi32(low, _mm_cvtsi32_si128(8 * layout.extraSlot));
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i words = _mm256_setzero_si256();
        for (int c = 0; c < 3; ++c) {
            const __m256i code = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(planes[c] + i));
            words = _mm256_or_si256(words, _mm256_sll_epi32(_mm256_and_si256(code, low), shift[c]));
        }
        __m256i* out = reinterpret_cast<__m256i*>(pixels + 4 * i);
        _mm256_storeu_si256(out, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(out), keep), words));
    }
    return i;
}

}  // namespace vyr_internal
