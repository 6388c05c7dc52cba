/*
 * Turns a row of samples into a filter type byte and the filtered bytes after it. The fixed
 * choices, None and Sub, write straight to the output; the adaptive one filters the row all five
 * ways into scratch, sums each candidate and copies out the cheapest. No state is shared between
 * calls except the caller's scratch, so threads filtering at once each need their own.
 */
#include "cli/imagefile/png/PngRowFilter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cli/imagefile/png/PngFilterTypes.h"

namespace vyr_imagefile {
namespace {

using namespace png_filter;

// Writes filter `type` of `row` into out[0..n). `above` is never null here.
void Apply(unsigned char type, const unsigned char* row, const unsigned char* above, std::size_t n, std::size_t bpp,
           unsigned char* out) {
    switch (type) {
        case kNone: std::memcpy(out, row, n); return;
        case kSub:
            // The difference wraps modulo 256: 3 after a left byte of 5 is stored as 254, and 254
            // + 5 wraps back to 3.
            for (std::size_t i = 0; i < n; ++i) out[i] = (unsigned char)(row[i] - (i >= bpp ? row[i - bpp] : 0));
            return;
        case kUp:
            for (std::size_t i = 0; i < n; ++i) out[i] = (unsigned char)(row[i] - above[i]);
            return;
        case kAverage:
            for (std::size_t i = 0; i < n; ++i) {
                const int left = i >= bpp ? row[i - bpp] : 0;
                out[i] = (unsigned char)(row[i] - ((left + above[i]) >> 1));
            }
            return;
        default:
            for (std::size_t i = 0; i < n; ++i) {
                const int left = i >= bpp ? row[i - bpp] : 0, upLeft = i >= bpp ? above[i - bpp] : 0;
                out[i] = (unsigned char)(row[i] - Paeth(left, above[i], upLeft));
            }
            return;
    }
}

// The sum of the filtered bytes taken as signed values, the measure by
// which the adaptive choice ranks the filters.
std::uint64_t Cost(const unsigned char* bytes, std::size_t n) {
    std::uint64_t sum = 0;
    // 254 stands for -2 and adds 2; 128 is the dearest byte.
    for (std::size_t i = 0; i < n; ++i) sum += bytes[i] < 128 ? bytes[i] : 256u - bytes[i];
    return sum;
}

}  // namespace

PngFilterChoice PngFilterChoiceForLevel(int level) {
    if (level <= 0) return PngFilterChoice::None;
    if (level <= 3) return PngFilterChoice::Sub;
    return PngFilterChoice::Adaptive;
}

void FilterPngRow(const unsigned char* row, const unsigned char* above, std::size_t rowBytes, std::size_t bytesPerPixel,
                  PngFilterChoice choice, unsigned char* out, std::vector<unsigned char>& scratch) {
    const std::size_t bpp = bytesPerPixel ? bytesPerPixel : 1;
    if (choice == PngFilterChoice::None) {
        out[0] = kNone;
        std::memcpy(out + 1, row, rowBytes);
        return;
    }
    if (choice == PngFilterChoice::Sub) {
        out[0] = kSub;
        // Sub does not read the row above, so null will do.
        Apply(kSub, row, nullptr, rowBytes, bpp, out + 1);
        return;
    }
    // The first row's row above is zeros, as in every PNG decoder.
    if (!above) {
        // Five candidates, then a sixth row of zeros to serve as the row above; assign clears what
        // earlier calls left there.
        scratch.assign(rowBytes * 6, 0);
        above = scratch.data() + rowBytes * 5;
    } else {
        scratch.resize(rowBytes * 5);
    }
    unsigned char best = kNone;
    std::uint64_t bestCost = 0;
    for (unsigned char type = kNone; type <= kPaeth; ++type) {
        unsigned char* candidate = scratch.data() + rowBytes * type;
        Apply(type, row, above, rowBytes, bpp, candidate);
        const std::uint64_t cost = Cost(candidate, rowBytes);
        // None sets the first cost, as bestCost starts at 0 and nothing could beat it. A tie keeps
        // the lower type.
        if (type == kNone || cost < bestCost) {
            best = type;
            bestCost = cost;
        }
    }
    out[0] = best;
    std::memcpy(out + 1, scratch.data() + rowBytes * best, rowBytes);
}

}  // namespace vyr_imagefile
