#include "platform/IcmTransform.h"

#include <cstring>

#include <lcms2.h>

#include "host/utils/NativeAllocator.h"
#include "lcms/LittleCmsContext.h"
#include "platform/IcmBitmapFormats.h"
#include "platform/IcmProfile.h"
#include "platform/IcmTransformRecord.h"
#include "platform/IcmTransformRegistry.h"

namespace vyr_internal {

namespace {

using icm_transform_registry::Hold;

// A Little CMS profile of the transform's own, opened on the bytes that the
// profile handle keeps: the caller may close its handle afterwards.
cmsHPROFILE OpenOwnCopy(HPROFILE profile) {
    const void* data = nullptr;
    DWORD size = 0;
    if (!IcmGetProfileBytes(profile, &data, &size) || !data || !size) return nullptr;
    return cmsOpenProfileFromMemTHR(VYRLittleCmsContext(), data, size);
}

// The 16-bit format of a profile's device side: the side that the transform
// reads for the first profile, and writes for the last.
uint32_t DeviceFormat(cmsHPROFILE profile, bool outputSide) {
    // Kept as a plain number: a profile may carry a signature that is no
    // value of Little CMS's enumeration.
    uint32_t space = uint32_t(cmsGetColorSpace(profile));
    // A device link's output is its second colour space.
    if (outputSide && uint32_t(cmsGetDeviceClass(profile)) == uint32_t(cmsSigLinkClass))
        space = uint32_t(cmsGetPCS(profile));
    const int type = _cmsLCMScolorSpace(cmsColorSpaceSignature(space));
    const cmsUInt32Number channels = cmsChannelsOf(cmsColorSpaceSignature(space));
    if (type <= 0 || channels == 0 || channels > 15) return 0;
    return COLORSPACE_SH(type) | CHANNELS_SH(channels) | BYTES_SH(2);
}

// Row size of a bitmap: a stride of 0 stands for packed pixels padded to
// 4 bytes. False when the stride cannot hold the row.
bool RowStride(uint64_t rowBytes, DWORD stride, uint64_t* result) {
    *result = stride ? uint64_t(stride) : (rowBytes + 3) & ~uint64_t(3);
    return *result >= rowBytes && *result <= 0xFFFFFFFFu;
}

bool Overlap(const void* a, uint64_t aBytes, const void* b, uint64_t bBytes) {
    const uintptr_t a0 = reinterpret_cast<uintptr_t>(a), b0 = reinterpret_cast<uintptr_t>(b);
    return a0 < b0 + bBytes && b0 < a0 + aBytes;
}

// Rows per call between two callbacks.
constexpr DWORD kCallbackBand = 64;

}  // namespace

HTRANSFORM CreateMultiProfileTransform(const HPROFILE* profiles, DWORD profileCount,
                                       const DWORD* intents, DWORD intentCount, DWORD flags,
                                       DWORD preferredCmm) {
    return CreateMultiProfileTransformWithExtras(profiles, profileCount, intents, intentCount, flags,
                                                 preferredCmm, nullptr);
}

HTRANSFORM CreateMultiProfileTransformWithExtras(const HPROFILE* profiles, DWORD profileCount,
                                                 const DWORD* intents, DWORD intentCount, DWORD /*flags*/,
                                                 DWORD /*preferredCmm*/, const ICMTRANSFORMEXTRAS* extras) {
    if (!profiles || profileCount == 0 || profileCount > IcmTransformRecord::kMaxProfiles)
        return nullptr;
    if (!intents || (intentCount != 1 && intentCount != profileCount)) return nullptr;

    cmsUInt32Number engineIntents[IcmTransformRecord::kMaxProfiles];
    for (DWORD i = 0; i < profileCount; ++i) {
        const DWORD intent = intents[intentCount == 1 ? 0 : i];
        if (intent > INTENT_ABSOLUTE_COLORIMETRIC) return nullptr;
        engineIntents[i] = intent;
    }

    cmsHPROFILE copies[IcmTransformRecord::kMaxProfiles] = {};
    for (DWORD i = 0; i < profileCount; ++i) {
        copies[i] = OpenOwnCopy(profiles[i]);
        if (!copies[i]) {
            for (DWORD j = 0; j < i; ++j) cmsCloseProfile(copies[j]);
            return nullptr;
        }
    }
    const uint32_t inputFormat = DeviceFormat(copies[0], false);
    const uint32_t outputFormat = DeviceFormat(copies[profileCount - 1], true);

    IcmTransformRecord* record = IcmTransformRecord::Make(copies, engineIntents, profileCount);
    if (!record) return nullptr;
    if (extras && !record->SetExtras(*extras)) {
        delete record;
        return nullptr;
    }
    // Profiles that Little CMS cannot link for their own colour spaces give
    // no transform, as on the platform; the formats that conversions use are
    // built at their first use.
    if (!inputFormat || !outputFormat || !record->Links(inputFormat, outputFormat)) {
        delete record;
        return nullptr;
    }
    HTRANSFORM handle = icm_transform_registry::Add(record);
    if (!handle) delete record;
    return handle;
}

BOOL DeleteColorTransform(HTRANSFORM transform) {
    return icm_transform_registry::Remove(transform) ? 1 : 0;
}

BOOL TranslateBitmapBits(HTRANSFORM transform, const void* sourceBits, BMFORMAT sourceFormat,
                         DWORD width, DWORD height, DWORD sourceStride, void* destinationBits,
                         BMFORMAT destinationFormat, DWORD destinationStride,
                         PBMCALLBACKFN callback, LPARAM callbackData) {
    Hold hold(transform);
    IcmTransformRecord* record = hold.get();
    if (!record) return 0;
    IcmBitmapLayout in, out;
    if (!IcmGetBitmapLayout(sourceFormat, &in) || !IcmGetBitmapLayout(destinationFormat, &out))
        return 0;
    if (!sourceBits || !destinationBits) return 0;

    uint64_t inStride, outStride;
    if (!RowStride(uint64_t(width) * in.pixelBytes, sourceStride, &inStride) ||
        !RowStride(uint64_t(width) * out.pixelBytes, destinationStride, &outStride))
        return 0;
    if (width == 0 || height == 0) return 1;

    cmsHTRANSFORM engine = record->TransformFor(in.engineFormat, out.engineFormat);
    if (!engine) return 0;

    // Little CMS converts a row pixel by pixel from left to right and the
    // rows from the top, reading each pixel before writing it. In place that
    // is safe when both sides start together, share the stride and a
    // destination pixel is no larger than a source pixel; any other overlap
    // converts from a copy of the source.
    const uint64_t inBytes = uint64_t(height - 1) * inStride + uint64_t(width) * in.pixelBytes;
    const uint64_t outBytes = uint64_t(height - 1) * outStride + uint64_t(width) * out.pixelBytes;
    void* copy = nullptr;
    const unsigned char* source = static_cast<const unsigned char*>(sourceBits);
    unsigned char* destination = static_cast<unsigned char*>(destinationBits);
    const bool safeInPlace = sourceBits == destinationBits && inStride == outStride &&
                             out.pixelBytes <= in.pixelBytes;
    if (!safeInPlace && Overlap(sourceBits, inBytes, destinationBits, outBytes)) {
        if (inBytes > SIZE_MAX) return 0;
        copy = vyrAllocate(std::size_t(inBytes));
        if (!copy) return 0;
        std::memcpy(copy, sourceBits, std::size_t(inBytes));
        source = static_cast<const unsigned char*>(copy);
    }

    BOOL result = 1;
    const DWORD band = callback ? kCallbackBand : height;
    for (DWORD row = 0; row < height;) {
        const DWORD rows = height - row < band ? height - row : band;
        cmsDoTransformLineStride(engine, source + uint64_t(row) * inStride,
                                 destination + uint64_t(row) * outStride, width, rows,
                                 cmsUInt32Number(inStride), cmsUInt32Number(outStride), 0, 0);
        row += rows;
        if (callback && !callback(height, row, callbackData)) {
            result = 0;
            break;
        }
    }
    if (copy) vyrFree(copy);
    return result;
}

BOOL TranslateColors(HTRANSFORM transform, const COLOR* inputColors, DWORD count,
                     COLORTYPE inputType, COLOR* outputColors, COLORTYPE outputType) {
    Hold hold(transform);
    IcmTransformRecord* record = hold.get();
    if (!record || !inputColors || !outputColors) return 0;
    if (inputType != COLOR_RGB || outputType != COLOR_RGB) return 0;
    if (count == 0) return 1;
    cmsHTRANSFORM engine = record->TransformFor(IcmRgbColorEngineFormat(), IcmRgbColorEngineFormat());
    if (!engine) return 0;

    // One colour per line, sizeof(COLOR) apart; the same array in and out
    // converts in place, any other overlap from a copy.
    const uint64_t bytes = uint64_t(count) * sizeof(COLOR);
    const void* source = inputColors;
    void* copy = nullptr;
    if (inputColors != outputColors && Overlap(inputColors, bytes, outputColors, bytes)) {
        copy = vyrAllocate(std::size_t(bytes));
        if (!copy) return 0;
        std::memcpy(copy, inputColors, std::size_t(bytes));
        source = copy;
    }
    cmsDoTransformLineStride(engine, source, outputColors, 1, count, sizeof(COLOR), sizeof(COLOR),
                             0, 0);
    if (copy) vyrFree(copy);
    return 1;
}

long IcmEngineTransformCount(HTRANSFORM transform) {
    Hold hold(transform);
    return hold.get() ? hold.get()->BuildCount() : -1;
}

}  // namespace vyr_internal
