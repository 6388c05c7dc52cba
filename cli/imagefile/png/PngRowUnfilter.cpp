/*
 * Restores a band of filtered rows to plain samples within its own buffer, squeezing out the type
 * bytes. Rows go strictly from the top, because each restored row is the row above for the next,
 * and writing never overtakes reading.
 */
#include "cli/imagefile/png/PngRowUnfilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cli/imagefile/png/PngFilterTypes.h"

namespace vyr_imagefile {
namespace {

using namespace png_filter;

// Unfilters one row of `n` bytes from `in` into `out`, which starts one
// byte before it at most (the in-place move): every byte is read before any
// write reaches it. `above` is never null here.
void UnfilterRow(unsigned char type, const unsigned char* in, unsigned char* out, const unsigned char* above,
                 std::size_t n, std::size_t bpp) {
    switch (type) {
        case kNone: std::memmove(out, in, n); return;
        case kSub:
            std::memmove(out, in, std::min(n, bpp));
            // Adds the restored left byte from out, not the filtered one, so the loop must run
            // upward.
            for (std::size_t i = bpp; i < n; ++i) out[i] = (unsigned char)(in[i] + out[i - bpp]);
            return;
        case kUp:
            for (std::size_t i = 0; i < n; ++i) out[i] = (unsigned char)(in[i] + above[i]);
            return;
        case kAverage:
            for (std::size_t i = 0; i < n && i < bpp; ++i) out[i] = (unsigned char)(in[i] + (above[i] >> 1));
            for (std::size_t i = bpp; i < n; ++i) out[i] = (unsigned char)(in[i] + ((out[i - bpp] + above[i]) >> 1));
            return;
        default:
            // With left and above-left both zero, Paeth always predicts the byte above.
            for (std::size_t i = 0; i < n && i < bpp; ++i) out[i] = (unsigned char)(in[i] + above[i]);
            for (std::size_t i = bpp; i < n; ++i)
                out[i] = (unsigned char)(in[i] + Paeth(out[i - bpp], above[i], above[i - bpp]));
            return;
    }
}

}  // namespace

bool UnfilterPngRows(unsigned char* data, int rows, std::size_t rowBytes, std::size_t bytesPerPixel,
                     const unsigned char* above) {
    const std::size_t bpp = bytesPerPixel ? bytesPerPixel : 1;
    std::vector<unsigned char> zeros;
    if (!above) {
        zeros.assign(rowBytes, 0);
        above = zeros.data();
    }
    for (int r = 0; r < rows; ++r) {
        // With rowBytes 4, row 2 has its type at 10 and its data at 11 to 14, which move to 8 to
        // 11.
        const unsigned char* in = data + (rowBytes + 1) * std::size_t(r);
        unsigned char* out = data + rowBytes * std::size_t(r);
        // Read before unfiltering, since the first row's output starts on its own type byte.
        const unsigned char type = in[0];
        if (type > kPaeth) return false;
        UnfilterRow(type, in + 1, out, above, rowBytes, bpp);
        above = out;
    }
    return true;
}

}  // namespace vyr_imagefile
