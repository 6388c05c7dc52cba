// One zlib stream made of pieces deflated on their own, as pigz does: each
// piece is raw deflate primed with the 32 KB of data before it and ended on
// a byte boundary (a sync flush), the last one finished; the stream's
// header goes before the first piece and the Adler-32 of the whole data,
// combined from the pieces' own, after the last. The pieces can be deflated
// on any threads at once; only their order in the file is fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vyr_imagefile {

// The most data a piece is primed with: deflate's window.
constexpr std::size_t kDeflateWindow = 32768;

// Deflates `size` bytes at `data` at zlib `level` into `out` (replacing
// it), primed with `dictionarySize` bytes at `dictionary` (the end of the
// data before this piece; none for the first piece). `last` finishes the
// stream's deflate data; otherwise the piece ends with a sync flush, so the
// next piece can follow it byte for byte. `adler` receives the piece's
// Adler-32. `filtered` selects zlib's strategy for filtered image rows.
bool DeflatePiece(const unsigned char* data, std::size_t size, const unsigned char* dictionary,
                  std::size_t dictionarySize, int level, bool filtered, bool last, std::vector<unsigned char>& out,
                  std::uint32_t& adler, std::string& error);

// The two bytes that start a zlib stream of deflate data at `level`.
void ZlibHeader(int level, unsigned char header[2]);

// The Adler-32 of data A followed by data B of `sizeB` bytes, from theirs.
std::uint32_t CombineAdler(std::uint32_t adlerA, std::uint32_t adlerB, std::size_t sizeB);

}  // namespace vyr_imagefile
