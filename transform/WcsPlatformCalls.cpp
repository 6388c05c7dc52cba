#include "transform/WcsPlatformCalls.h"

#include "platform/WcsTransform.h"

namespace {

constexpr WcsPlatformCalls kPlatform = {&CreateMultiProfileTransform, &DeleteColorTransform,
                                        &TranslateBitmapBits, &TranslateColors};

// Constant-initialised, so it is in place before any code of the process runs.
WcsPlatformCalls g_calls = kPlatform;

}  // namespace

const WcsPlatformCalls& WcsPlatform() { return g_calls; }

const WcsPlatformCalls& WcsPlatformDefaults() { return kPlatform; }

WcsPlatformCalls SetWcsPlatformCallsForTesting(const WcsPlatformCalls& calls) {
    const WcsPlatformCalls previous = g_calls;
    g_calls = calls;
    return previous;
}
