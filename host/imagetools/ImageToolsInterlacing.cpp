// InterlacingImageToImage: pixels copied between planar and interleaved
// layouts. The bits of each sample are copied as they are, so any two sizes
// of the same byte count pair up.
#include "host/imagetools/ImageTools.h"
#include "host/imagetools/ImageToolsLoops.h"

using namespace vyr_internal;

using namespace vyr_internal::imagetools;

namespace {

// Both layouts are known, sizes agree: the pixels can be copied.
bool Pairs(const ImagePlanes& s, const ImagePlanes& d) {
    // CMYK pairs only with CMYK: its four samples are no RGB and extra.
    return s.sampleBytes == d.sampleBytes && s.gray == d.gray && s.cmyk == d.cmyk;
}

}  // namespace

bool InterlacingImageToImage(const VYRImage* src, VYRImage* dst) {
    ImagePlanes s, d;
    if (!DescribeImage(src, &s) || !DescribeImage(dst, &d) || !SameSize(s, d) || !Pairs(s, d)) return false;
    if (SamePixels(s, d)) return SameMemoryLayout(s, d);
    if (s.Empty()) return true;
    Loops().interlace(s, d);
    return true;
}

bool InterlacingImageToImage(const VYRImage* src, VYRImage* dst, const VYRPixelType& type) {
    ImagePlanes s, t;
    if (!dst || !DescribeImage(src, &s) || !DescribeType(type, &t) || !Pairs(s, t)) return false;
    const bool sameType = dst->GetNbChannels() == type.GetNbChannels() &&
                          dst->GetPixelSize() == type.GetPixelSize() &&
                          dst->GetPixelFormat() == type.GetPixelFormat();
    const bool sameGeometry = sameType && dst->GetWidth() == s.width && dst->GetHeight() == s.height;
    if (dst == src) return sameGeometry;
    if (dst->GetChannelBufferAddress(0) && !sameGeometry) {
        if (!dst->OwnsPixels()) return false;  // caller memory of unknown extent
        dst->Destroy();
    }
    if (!sameGeometry) dst->SetGeometry(s.width, s.height, type);
    if (!dst->Create(nullptr, 0)) return false;
    return InterlacingImageToImage(src, dst);
}
