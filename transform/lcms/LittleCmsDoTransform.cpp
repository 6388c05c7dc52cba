// Image conversion of the Little CMS transform: row by row through one
// scratch row per side.
#include <cstdlib>

#include "host/utils/NativeAllocator.h"
#include "transform/ImageOverlap.h"
#include "transform/lcms/LittleCmsRows.h"
#include "transform/lcms/VYRColorManagementTransformLCMS.h"

namespace vyr_internal {

namespace {

// The plane tables hold 32 entries.
constexpr int kMaxPlanes = 32;

SampleKind KindOf(const VYRPixelType& type) {
    if (type.GetChannelBitCount() == 8) return SampleKind::Byte;
    return type.GetPixelSize() == PixelSize_16U ? SampleKind::Full16 : SampleKind::Fifteen;
}

// Reads one side's planes and checks that its rows hold what the engine
// reads or writes.
bool DescribeSide(const VYRImage& image, uint32_t format, int width, int height,
                  LittleCmsRowSide* side) {
    side->packing = GetLittleCmsPacking(format);
    side->kind = KindOf(image);
    side->planes = image.GetNbChannels();
    if (!side->packing.engineFormat || side->planes < 1 || side->planes > 4) return false;
    const std::size_t pixelBytes = std::size_t(image.GetChannelSampleByteSize());
    // A one-plane pixel must hold the engine's pixel (a one-plane image
    // without a known pixel format holds nothing).
    const std::size_t engineBytes = side->packing.planar
                                        ? std::size_t(side->packing.sampleBytes)
                                        : std::size_t(side->packing.pixelSamples) *
                                              std::size_t(side->packing.sampleBytes);
    if (pixelBytes < engineBytes) return false;
    if (width == 0 || height <= 0) return true;
    const long long rowBytes = image.GetRowByteSize();
    if (height > 1 && (unsigned long long)std::llabs(rowBytes) < pixelBytes * std::size_t(width))
        return false;
    unsigned char** plane = side->plane;
    for (int i = 0; i < side->planes; ++i) {
        *plane = static_cast<unsigned char*>(image.GetChannelBufferAddress(i));
        if (!*plane++) return false;
    }
    return true;
}

struct ScratchRow {
    explicit ScratchRow(std::size_t bytes) : block(vyrAllocate(bytes ? bytes : 1)) {}
    ~ScratchRow() { vyrFree(block); }
    ScratchRow(const ScratchRow&) = delete;
    ScratchRow& operator=(const ScratchRow&) = delete;
    void* block;
};

}  // namespace

bool VYRColorManagementTransformLCMS::DoTransform(const VYRImage* source, VYRImage* destination,
                                                  void* /*context*/) {
    if (!source || !destination || !cmsTransform) return false;
    if (source->GetNbChannels() > kMaxPlanes || destination->GetNbChannels() > kMaxPlanes)
        return false;
    // Only images of the formats the engine transform was built for: the
    // scratch rows are laid out for them.
    if (GetCMSFormat(source) != builtSourceFormat ||
        GetCMSFormat(destination) != builtDestinationFormat)
        return false;
    const int width = source->GetWidth();
    const int height = source->GetHeight();
    if (width != destination->GetWidth() || height != destination->GetHeight()) return false;
    // A negative size describes no rows: nothing is converted, and that is
    // a failure, not an empty success.
    if (width < 0 || height < 0) return false;
    // Rows no buffer can hold, and a destination laid over its source other
    // than exactly (in place), are refused before a row is read.
    if (!RowsDescribable(*source) || !RowsDescribable(*destination) ||
        !SeparateOrInPlace(*source, *destination))
        return false;

    LittleCmsRowSide in, out;
    if (!DescribeSide(*source, builtSourceFormat, width, height, &in) ||
        !DescribeSide(*destination, builtDestinationFormat, width, height, &out))
        return false;

    ScratchRow sourceRow(SourceNeedsScratch(in) ? ScratchRowBytes(in.packing, width) : 0);
    if (!sourceRow.block) return false;
    ScratchRow destinationRow(ScratchRowBytes(out.packing, width));
    if (!destinationRow.block) return false;
    if (width == 0) return true;

    const std::ptrdiff_t inStride = source->GetRowByteSize();
    const std::ptrdiff_t outStride = destination->GetRowByteSize();
    for (int y = 0; y < height; ++y) {
        // The whole source row is in the scratch row before any of the
        // destination row is written, so a conversion in place is safe.
        const void* engineInput = PackSourceRow(in, width, sourceRow.block);
        // The engine keeps no per-call state in the transform.
        cmsDoTransform(cmsTransform, engineInput, destinationRow.block, cmsUInt32Number(width));
        UnpackDestinationRow(destinationRow.block, width, out, in);
        for (int i = 0; i < in.planes; ++i) in.plane[i] += inStride;
        for (int i = 0; i < out.planes; ++i) out.plane[i] += outStride;
    }
    return true;
}

}  // namespace vyr_internal
