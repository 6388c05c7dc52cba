// Transform and DoTransform of the ICM engine: interleaved bitmaps straight to the
// platform, planar images through interleaved temporaries, and the step trace.
#include "host/imagetools/ImageTools.h"
#include "host/utils/VYRTrace.h"
#include "host/utils/vyrString.h"
#include "transform/ImageOverlap.h"
#include "transform/RowInterleave.h"
#include "transform/icm/VYRColorManagementTransformICM.h"
#include "transform/icm/IcmPlatformCalls.h"

namespace vyr_internal {

namespace {

constexpr const char* kDoTransform = "VYRColorManagementTransformICM::DoTransform";
constexpr const char* kTransform = "VYRColorManagementTransformICM::Transform";

// Rows the conversion can walk: no negative size, and a row stride of 0 only
// for a single row (the platform reads a stride of 0 as packed rows, which a
// buffer of one shared row does not hold). An image without pixels yet gets
// its rows, and their stride, when it is created.
bool RowsWalkable(const VYRImage& image) {
    if (image.GetWidth() < 0 || image.GetHeight() < 0) return false;
    return image.GetHeight() <= 1 || image.GetRowByteSize() != 0 || !image.GetChannelBufferAddress(0);
}

#define VYR_ICM_STEP(text) L"   VYRColorManagementTransformICM::Transform - " text

// The interleaved pixel type of a temporary for a planar image: RGB, or CMYK
// for four CMYK planes, at the image's sample bit count.
VYRPixelType InterleavedFor(const VYRPixelType& planar) {
    const VYRPixelFormat format =
        planar.GetPixelFormat() == PixelFormat_CMYK ? PixelFormat_CMYK : PixelFormat_RGB;
    return VYRPixelType(1, planar.GetChannelBitCount() == 16 ? PixelSize_16U : PixelSize_8U, format);
}

// 16-bit samples of any size but PixelSize_16U hold 15-bit values
// (0..32767), as engine 0 takes them; the platform's 16-bit bitmaps and the
// temporaries hold full 16-bit ones.
bool HoldsFifteenBits(const VYRPixelType& type) {
    return type.GetChannelBitCount() == 16 && type.GetPixelSize() != PixelSize_16U;
}

// Every sample of an interleaved 16-bit image widened from 15 bits to 16
// ((v << 1) | (v >> 14), negative values 0) or narrowed back (w >> 1), in
// place, so that 15-bit planes pass through a 16-bit bitmap at their scale.
void RescaleSamples(VYRImage& image, bool widen) {
    unsigned char* row = static_cast<unsigned char*>(image.GetChannelBufferAddress(0));
    if (!row || image.GetWidth() <= 0 || image.GetChannelBitCount() != 16) return;
    const std::size_t samples =
        std::size_t(image.GetWidth()) * std::size_t(image.GetChannelSampleByteSize() / 2);
    for (int y = 0; y < image.GetHeight(); ++y, row += image.GetRowByteSize()) {
        if (widen)
            Widen15Run(row, row, samples);
        else
            Narrow15Run(row, row, samples);
    }
}

// Both sides CMYK, or neither.
bool SameInkModel(const VYRPixelType& a, const VYRPixelType& b) {
    return (a.GetPixelFormat() == PixelFormat_CMYK) == (b.GetPixelFormat() == PixelFormat_CMYK);
}

}  // namespace

void VYRColorManagementTransformICM::StepLine(const wchar_t* line) const {
    if (stepTrace) vyrString::Log(line);
}

bool VYRColorManagementTransformICM::Transform(const VYRImage* source, VYRImage* destination,
                                               void* context) {
    StepLine(L">> VYRColorManagementTransformICM::Transform - begin");
    StepLine(VYR_ICM_STEP(L"check is ok?"));
    if (!IsOk()) return false;
    // The defaults are pixel types; only one that is an image can stand in.
    if (!source) source = dynamic_cast<const VYRImage*>(sourceType);
    if (!destination)
        destination = const_cast<VYRImage*>(dynamic_cast<const VYRImage*>(destinationType));
    if (!source || !destination) return false;
    if (!RowsWalkable(*source) || !RowsWalkable(*destination))
        return _vyrTraceError("negative image size, or a row stride of 0 for several rows", kTransform,
                              ".\\ColorManagementTransformICM(102)");
    if (!RowsDescribable(*source) || !RowsDescribable(*destination))
        return _vyrTraceError("a row of more bytes than a row byte size holds", kTransform,
                              ".\\ColorManagementTransformICM(104)");
    if (!SeparateOrInPlace(*source, *destination))
        return _vyrTraceError("destination overlapping the source other than in place", kTransform,
                              ".\\ColorManagementTransformICM(106)");

    StepLine(VYR_ICM_STEP(L"check src 1 plane?"));
    const bool sourcePlanar = source->GetNbChannels() > 1;
    StepLine(VYR_ICM_STEP(L"check dest 1 plane?"));
    const bool destinationPlanar = destination->GetNbChannels() > 1;

    if (sourcePlanar && destinationPlanar) {
        StepLine(VYR_ICM_STEP(L"both planar"));
        // The temporary's pixels go on every path: Destroy below, or its
        // destructor when something throws.
        VYRImageLocal temporary;
        const VYRPixelType type = InterleavedFor(*source);
        StepLine(VYR_ICM_STEP(L"InterlacingImageToImage src"));
        bool ok = InterlacingImageToImage(source, &temporary, type);
        // 15-bit planes meet the 16-bit temporary at its scale, and leave it
        // at theirs.
        if (ok && HoldsFifteenBits(*source)) RescaleSamples(temporary, true);
        StepLine(VYR_ICM_STEP(L"DoTranform in place"));
        if (SameInkModel(*source, *destination)) {
            if (ok) ok = DoTransform(&temporary, &temporary, context);
            if (ok && HoldsFifteenBits(*destination) && temporary.GetChannelBitCount() == 16)
                RescaleSamples(temporary, false);
            StepLine(VYR_ICM_STEP(L"InterlacingImageToImage back dest"));
            if (ok) ok = InterlacingImageToImage(&temporary, destination);
        } else {
            // RGB (or gray) to CMYK or back: a pixel of the other model does
            // not fit the source's temporary, so the result has its own.
            VYRImageLocal result(destination->GetWidth(), destination->GetHeight(),
                                 InterleavedFor(*destination));
            if (ok) ok = result.Create(nullptr, 0);
            if (ok) ok = DoTransform(&temporary, &result, context);
            if (ok && HoldsFifteenBits(*destination)) RescaleSamples(result, false);
            StepLine(VYR_ICM_STEP(L"InterlacingImageToImage back dest"));
            if (ok) ok = InterlacingImageToImage(&result, destination);
            result.Destroy();
        }
        temporary.Destroy();
        return ok;
    }
    if (destinationPlanar) {
        StepLine(VYR_ICM_STEP(L"dest planar"));
        VYRImageLocal temporary(destination->GetWidth(), destination->GetHeight(),
                                InterleavedFor(*destination));
        StepLine(VYR_ICM_STEP(L"create output"));
        bool ok = temporary.Create(nullptr, 0);
        StepLine(VYR_ICM_STEP(L"DoTranform"));
        if (ok) ok = DoTransform(source, &temporary, context);
        if (ok && HoldsFifteenBits(*destination)) RescaleSamples(temporary, false);
        StepLine(VYR_ICM_STEP(L"InterlacingImageToImage back dest"));
        if (ok) ok = InterlacingImageToImage(&temporary, destination);
        temporary.Destroy();
        return ok;
    }
    if (sourcePlanar && !SameInkModel(*source, *destination)) {
        // The planes cannot be copied into a destination of the other model:
        // they are interleaved into a temporary of their own.
        StepLine(VYR_ICM_STEP(L"src planar"));
        StepLine(VYR_ICM_STEP(L"InterlacingImageToImage src"));
        VYRImageLocal temporary;
        bool ok = InterlacingImageToImage(source, &temporary, InterleavedFor(*source));
        if (ok && HoldsFifteenBits(*source)) RescaleSamples(temporary, true);
        StepLine(VYR_ICM_STEP(L"DoTranform"));
        if (ok) ok = destination->Create(nullptr, 0);
        if (ok) ok = DoTransform(&temporary, destination, context);
        temporary.Destroy();
        return ok;
    }
    if (sourcePlanar) {
        StepLine(VYR_ICM_STEP(L"src planar"));
        StepLine(VYR_ICM_STEP(L"InterlacingImageToImage src to dest"));
        const bool ok = InterlacingImageToImage(source, destination);
        // 15-bit planes copied into a full 16-bit destination are widened
        // there before it is converted in place.
        if (ok && HoldsFifteenBits(*source) && destination->GetPixelSize() == PixelSize_16U)
            RescaleSamples(*destination, true);
        StepLine(VYR_ICM_STEP(L"inplace dest DoTranform"));
        return ok ? DoTransform(destination, destination, context) : false;
    }
    StepLine(VYR_ICM_STEP(L"none planar"));
    StepLine(VYR_ICM_STEP(L"create output"));
    // An image whose pixels are already there (the caller's memory, the
    // table of Fill3DLut) keeps them where they are: the host's Create gives
    // memory only to an image that has none.
    const bool ok = destination->Create(nullptr, 0);
    StepLine(VYR_ICM_STEP(L"DoTranform"));
    return ok ? DoTransform(source, destination, context) : false;
}

bool VYRColorManagementTransformICM::DoTransform(const VYRImage* source, VYRImage* destination,
                                                 void* /*context*/) {
    if (!source) return _vyrTraceError("null input image", kDoTransform, ".\\ColorManagementTransformICM(68)");
    if (!destination)
        return _vyrTraceError("null output image", kDoTransform, ".\\ColorManagementTransformICM(69)");
    const int width = source->GetWidth(), height = source->GetHeight();
    if (width != destination->GetWidth())
        return _vyrTraceError("image size mismatch", kDoTransform, ".\\ColorManagementTransformICM(73)");
    if (height != destination->GetHeight())
        return _vyrTraceError("image size mismatch", kDoTransform, ".\\ColorManagementTransformICM(75)");
    BMFORMAT sourceFormat, destinationFormat;
    if (!GetBMFormat(source, &sourceFormat) || !GetBMFormat(destination, &destinationFormat))
        return _vyrTraceError("unsupported bitmap format", kDoTransform,
                              ".\\ColorManagementTransformICM(80)");
    const int sourceStride = source->GetRowByteSize(), destinationStride = destination->GetRowByteSize();
    if (height > 1 && (sourceStride == 0 || destinationStride == 0))
        return _vyrTraceError("row stride of 0 for several rows", kDoTransform,
                              ".\\ColorManagementTransformICM(82)");
    // A negative size or stride describes no memory the platform could walk;
    // it fails as the platform call would.
    const bool geometryOk = width >= 0 && height >= 0 && sourceStride >= 0 && destinationStride >= 0;
    if (!geometryOk ||
        !IcmPlatform().translateBitmapBits(hTransform, source->GetChannelBufferAddress(0), sourceFormat,
                                           DWORD(width), DWORD(height), DWORD(sourceStride),
                                           destination->GetChannelBufferAddress(0), destinationFormat,
                                           DWORD(destinationStride), nullptr, 0))
        return _vyrTraceError("TranslateBitmapBits() failed", kDoTransform,
                              ".\\ColorManagementTransformICM(85)");
    return true;
}

}  // namespace vyr_internal
