// Where the matrix-shaper transform finds each colour sample of a Little CMS
// pixel format, and the loops that read codes out of rows and write them back.
//
// Only the layouts whose sample order every Little CMS formatter agrees on are
// described: 8- or 16-bit native-endian integers, 1 (gray), 3 (RGB) or 4
// (CMYK, which only the float pipeline takes) colour channels,
// interleaved or planar with extra samples before or after the colour
// (ExtraFirst = DoSwap xor SwapFirst; no SwapFirst on planar formats), no
// premultiplied alpha, no reversed flavour. Other formats stay on Little CMS's stock path.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyr_internal {

struct MatrixShaperLayout {
    int channels = 0;      // colour channels
    int extra = 0;         // extra samples per pixel
    int bytes = 0;         // 1 or 2 per sample
    bool planar = false;
    int slot[4] = {};      // colour channel c: its sample within the pixel, or its plane
    int extraSlot = 0;     // the first extra sample within the pixel
    int pixelSamples = 0;  // samples per interleaved pixel

    // The address of sample `slot` of pixel `pixel`.
    const unsigned char* Sample(const unsigned char* line, std::size_t planeBytes, std::size_t pixel,
                                int slot) const {
        return planar ? line + std::size_t(slot) * planeBytes + pixel * std::size_t(bytes)
                      : line + (pixel * std::size_t(pixelSamples) + std::size_t(slot)) * std::size_t(bytes);
    }
};

// False for a format the transform does not take.
bool DescribeMatrixShaperLayout(uint32_t format, MatrixShaperLayout* layout);

// Reads the colour codes of pixels [first, first + count) into planes[c].
void ReadMatrixShaperCodes(const MatrixShaperLayout& layout, const unsigned char* line,
                           std::size_t planeBytes, std::size_t first, std::size_t count,
                           uint32_t* const planes[]);

// Writes planes[c] as the colour codes of pixels [first, first + count).
void WriteMatrixShaperCodes(const MatrixShaperLayout& layout, unsigned char* line,
                            std::size_t planeBytes, std::size_t first, std::size_t count,
                            const uint32_t* const planes[]);

#if defined(VYR_LCMS_HAVE_AVX2)
// Vector forms for interleaved 8- or 16-bit pixels of exactly three samples
// (no extra), each handling a leading part of the `count` pixels and returning
// how many; the caller finishes the rest with the loops above. The reader
// reads no byte beyond pixel `readable` - 1 (readable >= count); the writer
// writes only the pixels' own bytes.
std::size_t ReadRgb8Avx2(const MatrixShaperLayout& layout, const unsigned char* pixels, std::size_t count,
                         std::size_t readable, uint32_t* const planes[3]);
std::size_t WriteRgb8Avx2(const MatrixShaperLayout& layout, unsigned char* pixels, std::size_t count,
                          const uint32_t* const planes[3]);
std::size_t ReadRgb16Avx2(const MatrixShaperLayout& layout, const unsigned char* pixels, std::size_t count,
                          std::size_t readable, uint32_t* const planes[3]);
std::size_t WriteRgb16Avx2(const MatrixShaperLayout& layout, unsigned char* pixels, std::size_t count,
                           const uint32_t* const planes[3]);
// The same for interleaved 8-bit pixels of three colour samples and one
// extra (B,G,R,X and its orders): four bytes a pixel, eight pixels to a
// vector. The reader reads only the pixels' own bytes; the writer reads each
// pixel's four bytes and writes them back with its colour samples replaced,
// so the extra sample keeps whatever it holds, as with the loops above.
std::size_t ReadQuad8Avx2(const MatrixShaperLayout& layout, const unsigned char* pixels, std::size_t count,
                          uint32_t* const planes[3]);
std::size_t WriteQuad8Avx2(const MatrixShaperLayout& layout, unsigned char* pixels, std::size_t count,
                           const uint32_t* const planes[3]);
#endif

// Copies the extra samples of `count` interleaved pixels from the input to the
// output, as Little CMS does with cmsFLAGS_COPY_ALPHA: only when both sides
// have as many, converted between 8 and 16 bits as its formatters convert.
void CopyMatrixShaperExtras(const MatrixShaperLayout& in, const unsigned char* inLine,
                            const MatrixShaperLayout& out, unsigned char* outLine, std::size_t count);

}  // namespace vyr_internal
