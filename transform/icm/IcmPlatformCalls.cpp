#include "transform/icm/IcmPlatformCalls.h"

#include "platform/IcmTransform.h"

namespace vyr_internal {

namespace {

constexpr IcmPlatformCalls kPlatform = {&CreateMultiProfileTransform, &DeleteColorTransform,
                                        &TranslateBitmapBits, &TranslateColors,
                                        &CreateMultiProfileTransformWithExtras};

// Constant-initialised, so it is in place before any code of the process runs.
IcmPlatformCalls g_calls = kPlatform;

}  // namespace

const IcmPlatformCalls& IcmPlatform() { return g_calls; }

const IcmPlatformCalls& IcmPlatformDefaults() { return kPlatform; }

IcmPlatformCalls SetIcmPlatformCallsForTesting(const IcmPlatformCalls& calls) {
    const IcmPlatformCalls previous = g_calls;
    g_calls = calls;
    return previous;
}

}  // namespace vyr_internal
