/*
 * Decides from addresses alone, reading no pixel, whether a conversion may run on a pair of
 * images. Each plane is reduced to one unbroken address range, padding between rows included, and
 * every source plane is tested against every destination plane unless the two images are the same
 * pixels.
 */
#include "transform/ImageOverlap.h"

#include <climits>
#include <cstdint>

namespace vyr_internal {

namespace {

// The span of addresses a plane's rows cover, [first, end), counted as
// unsigned integers so that no pointer is formed outside the buffer.
struct Span {
    // Equal ends mean an empty span, which Intersect never reports as shared.
    uintptr_t first = 0;
    uintptr_t end = 0;
};

Span SpanOf(const VYRImage& image, int plane) {
    Span span;
    const uintptr_t base = reinterpret_cast<uintptr_t>(image.GetChannelBufferAddress(plane));
    const int width = image.GetWidth(), height = image.GetHeight();
    if (!base || width <= 0 || height <= 0) return span;
    const int64_t rowBytes = int64_t(width) * int64_t(image.GetChannelSampleByteSize());
    const int64_t stride = height > 1 ? int64_t(image.GetRowByteSize()) : 0;
    const int64_t reach = int64_t(height - 1) * stride;  // |reach| < 2^62
    // With a negative stride the rows run down from the base: 10 bytes by 3 rows at stride -16
    // gives reach -32 and the span base - 32 to base + 10.
    const int64_t low = reach < 0 ? reach : 0;
    const int64_t high = (reach > 0 ? reach : 0) + rowBytes;
    // A negative offset wraps as unsigned, so the addition subtracts.
    span.first = base + uintptr_t(low);
    span.end = base + uintptr_t(high);
    return span;
}

bool Intersect(const Span& a, const Span& b) {
    // The first two tests drop empty spans; the ends are exclusive, so ranges that merely touch do
    // not intersect.
    return a.first < a.end && b.first < b.end && a.first < b.end && b.first < a.end;
}

bool SamePixels(const VYRImage& a, const VYRImage& b) {
    if (a.GetNbChannels() != b.GetNbChannels() || a.GetPixelSize() != b.GetPixelSize() ||
        a.GetPixelFormat() != b.GetPixelFormat() || a.GetWidth() != b.GetWidth() ||
        a.GetHeight() != b.GetHeight())
        return false;
    if (a.GetHeight() > 1 && a.GetRowByteSize() != b.GetRowByteSize()) return false;
    for (int i = 0; i < a.GetNbChannels(); ++i)
        if (a.GetChannelBufferAddress(i) != b.GetChannelBufferAddress(i)) return false;
    return true;
}

}  // namespace

bool RowsDescribable(const VYRImage& image) {
    const int64_t rowBytes = int64_t(image.GetWidth()) * int64_t(image.GetChannelSampleByteSize());
    return rowBytes <= INT32_MAX && image.GetRowByteSize() != INT32_MIN;
}

bool SeparateOrInPlace(const VYRImage& source, const VYRImage& destination) {
    if (&source == &destination || SamePixels(source, destination)) return true;
    const int sourcePlanes = source.GetNbChannels(), destinationPlanes = destination.GetNbChannels();
    for (int s = 0; s < sourcePlanes && s < VYRBuffer::kMaxPlanes; ++s) {
        const Span from = SpanOf(source, s);
        for (int d = 0; d < destinationPlanes && d < VYRBuffer::kMaxPlanes; ++d)
            if (Intersect(from, SpanOf(destination, d))) return false;
    }
    return true;
}

}  // namespace vyr_internal
