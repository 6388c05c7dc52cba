#include "cli/imagefile/png/ZlibPieces.h"

#include <zlib.h>

#include <climits>

namespace vyr_imagefile {

bool DeflatePiece(const unsigned char* data, std::size_t size, const unsigned char* dictionary,
                  std::size_t dictionarySize, int level, bool filtered, bool last, std::vector<unsigned char>& out,
                  std::uint32_t& adler, std::string& error) {
    z_stream z{};
    // Raw deflate (negative window bits): the zlib header and trailer are
    // written once for the whole stream, not once per piece.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY) != Z_OK) {
        error = "out of memory for deflate";
        return false;
    }
    bool ok = true;
    if (dictionary && dictionarySize) {
        if (dictionarySize > kDeflateWindow) {
            dictionary += dictionarySize - kDeflateWindow;
            dictionarySize = kDeflateWindow;
        }
        ok = deflateSetDictionary(&z, dictionary, uInt(dictionarySize)) == Z_OK;
    }
    // deflateBound covers one call with Z_FINISH; a sync flush adds at most
    // an empty stored block (5 bytes) and the bits pending before it.
    out.resize(deflateBound(&z, uLong(size)) + 16);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const unsigned char* next = data;
    std::size_t left = size;
    adler = std::uint32_t(adler32(0L, Z_NULL, 0));
    while (ok) {
        // zlib counts in 32-bit units: hand it at most 1 GB at a time.
        const uInt chunk = uInt(left < (std::size_t(1) << 30) ? left : (std::size_t(1) << 30));
        z.next_in = const_cast<unsigned char*>(next);
        z.avail_in = chunk;
        adler = std::uint32_t(adler32(adler, next, chunk));
        next += chunk;
        left -= chunk;
        const int flush = left ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
        for (;;) {
            if (z.avail_out == 0) {
                const std::size_t used = out.size();
                out.resize(used * 2);
                z.next_out = out.data() + used;
                z.avail_out = uInt(out.size() - used);
            }
            const int status = deflate(&z, flush);
            if (status == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            if (flush == Z_FINISH ? status == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
        }
        if (!left) break;
    }
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    if (!ok) error = "deflate failed";
    return ok;
}

void ZlibHeader(int level, unsigned char header[2]) {
    // CMF: deflate with a 32 KB window. FLG: the level class, and check bits
    // that make the pair a multiple of 31.
    const int levelClass = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 || level < 0 ? 2 : 3;
    const unsigned cmf = 0x78, flg = unsigned(levelClass) << 6;
    header[0] = (unsigned char)cmf;
    header[1] = (unsigned char)(flg + (31 - (cmf * 256 + flg) % 31) % 31);
}

std::uint32_t CombineAdler(std::uint32_t adlerA, std::uint32_t adlerB, std::size_t sizeB) {
    return std::uint32_t(adler32_combine(uLong(adlerA), uLong(adlerB), z_off_t(sizeB)));
}

}  // namespace vyr_imagefile
