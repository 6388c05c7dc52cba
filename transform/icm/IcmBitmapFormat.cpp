// The bitmap format of a pixel type on the ICM engine.
#include "host/utils/VYRTrace.h"
#include "transform/icm/VYRColorManagementTransformICM.h"

namespace vyr_internal {

namespace {

constexpr const char* kFunction = "VYRColorManagementTransformICM::GetBMFormat";

// One pixel format: its 8-bit and 16-bit bitmap formats (0: refused) and the
// location traced for any size it refuses.
struct FormatRow {
    VYRPixelFormat pixelFormat;
    DWORD bits8;
    DWORD bits16;
    const char* sizeLocation;
};

constexpr FormatRow kRows[] = {
    {PixelFormat_BGR, BM_BGRTRIPLETS, 0, ".\\ColorManagementTransformICM(34)"},
    {PixelFormat_RGB, BM_RGBTRIPLETS, BM_16b_RGB, ".\\ColorManagementTransformICM(40)"},
    {PixelFormat_Gray, BM_GRAY, BM_16b_GRAY, ".\\ColorManagementTransformICM(28)"},
    {PixelFormat_XBGR, BM_xBGRQUADS, 0, ".\\ColorManagementTransformICM(45)"},
    {PixelFormat_XRGB, BM_xRGBQUADS, 0, ".\\ColorManagementTransformICM(50)"},
    // The platform has no 16-bit CMYK bitmap.
    {PixelFormat_CMYK, BM_CMYKQUADS, 0, ".\\ColorManagementTransformICM(52)"},
};

}  // namespace

bool VYRColorManagementTransformICM::GetBMFormat(const VYRPixelType* pixelType,
                                                 BMFORMAT* format) const {
    // A missing pixel type has no format to map.
    if (!pixelType)
        return _vyrTraceError("unsupported pixel format", kFunction, ".\\ColorManagementTransformICM(54)");
    if (pixelType->GetNbChannels() != 1)
        return _vyrTraceError("planar image not supported", kFunction,
                              ".\\ColorManagementTransformICM(58)");
    const VYRPixelSize size = pixelType->GetPixelSize();
    const VYRPixelFormat pixelFormat = pixelType->GetPixelFormat();
    for (const FormatRow& row : kRows) {
        if (row.pixelFormat != pixelFormat) continue;
        // 16-bit signed and half-float samples are refused for every format.
        const DWORD found = size == PixelSize_8U ? row.bits8 : size == PixelSize_16U ? row.bits16 : 0;
        if (!found) return _vyrTraceError("unsupported pixel size", kFunction, row.sizeLocation);
        if (format) *format = BMFORMAT(found);
        return true;
    }
    return _vyrTraceError("unsupported pixel format", kFunction, ".\\ColorManagementTransformICM(54)");
}

}  // namespace vyr_internal
