// The ink-limiting device link of this layer: Little CMS makes it, and it is
// opened from its bytes as any profile in memory is.
#include <lcms2.h>

#include "host/utils/NativeAllocator.h"
#include "lcms/LittleCmsContext.h"
#include "platform/IcmProfile.h"

namespace vyr_internal {

HPROFILE IcmCreateInkLimitingProfile(DWORD percent) {
    if (percent < 1 || percent > 400) return nullptr;
    cmsHPROFILE link =
        cmsCreateInkLimitingDeviceLinkTHR(VYRLittleCmsContext(), cmsSigCmykData, cmsFloat64Number(percent));
    if (!link) return nullptr;
    cmsUInt32Number size = 0;
    HPROFILE handle = nullptr;
    if (cmsSaveProfileToMem(link, nullptr, &size) && size > 0) {
        void* bytes = vyrAllocate(size);
        if (bytes && cmsSaveProfileToMem(link, bytes, &size)) {
            PROFILE memory{PROFILE_MEMBUFFER, bytes, DWORD(size)};
            // The handle keeps its own copy of the bytes.
            handle = OpenColorProfileA(&memory, PROFILE_READ, 0, 0);
        }
        vyrFree(bytes);
    }
    cmsCloseProfile(link);
    return handle;
}

}  // namespace vyr_internal
