/*
 * Holds the current table of image-tools functions, the host's own by default.
 */
#include "imageops/ImageToolsCalls.h"

namespace vyr_internal {

namespace {

const ImageToolsCalls kHostImageTools = {
    &ScaleImage,
    &ApplyMatrixImage,
    &SaturateImage,
    &ApplyLUTImage,
};

const ImageToolsCalls* g_calls = &kHostImageTools;

}  // namespace

const ImageToolsCalls& GetImageToolsCalls() { return *g_calls; }

const ImageToolsCalls* SetImageToolsCallsForTesting(const ImageToolsCalls* calls) {
    const ImageToolsCalls* previous = g_calls;
    // g_calls is never null, so GetImageToolsCalls can dereference it unchecked.
    g_calls = calls ? calls : &kHostImageTools;
    return previous;
}

}  // namespace vyr_internal
