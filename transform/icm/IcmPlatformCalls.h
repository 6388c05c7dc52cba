// The four calls that the Windows-colour-system transform makes into the
// platform, and the layer's own creation with extras, reached through one table. The table holds the platform's own
// functions; a test may put others in place to watch the calls and their
// arguments or to make one fail. Production code pays one indirect call per
// platform call and nothing else.
#pragma once

#include "platform/IcmTypes.h"

namespace vyr_internal {

struct IcmPlatformCalls {
    HTRANSFORM (*createMultiProfileTransform)(const HPROFILE* profiles, DWORD profileCount,
                                              const DWORD* intents, DWORD intentCount, DWORD flags,
                                              DWORD preferredCmm);
    BOOL (*deleteColorTransform)(HTRANSFORM transform);
    BOOL (*translateBitmapBits)(HTRANSFORM transform, const void* sourceBits,
                                BMFORMAT sourceFormat, DWORD width, DWORD height,
                                DWORD sourceStride, void* destinationBits,
                                BMFORMAT destinationFormat, DWORD destinationStride,
                                PBMCALLBACKFN callback, LPARAM callbackData);
    BOOL (*translateColors)(HTRANSFORM transform, const COLOR* inputColors, DWORD count,
                            COLORTYPE inputType, COLOR* outputColors, COLORTYPE outputType);
    HTRANSFORM (*createMultiProfileTransformWithExtras)(const HPROFILE* profiles, DWORD profileCount,
                                                        const DWORD* intents, DWORD intentCount,
                                                        DWORD flags, DWORD preferredCmm,
                                                        const ICMTRANSFORMEXTRAS* extras);
};

// The table in use.
const IcmPlatformCalls& IcmPlatform();

// The platform's own functions.
const IcmPlatformCalls& IcmPlatformDefaults();

// Test seam: puts `calls` in place and returns the table it replaces. Not for
// use while another thread calls the platform.
IcmPlatformCalls SetIcmPlatformCallsForTesting(const IcmPlatformCalls& calls);

}  // namespace vyr_internal
