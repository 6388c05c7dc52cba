// The image-tools functions that the image operations call, reached through
// one table of function pointers so that tests can watch the chain and make
// a stage fail. The production table points straight at the host's tools;
// the cost is one indirect call per stage.
#pragma once

#include "host/imagetools/ImageTools.h"

namespace vyr_internal {

struct ImageToolsCalls {
    bool (*scale)(const ImageTools*, const VYRImage*, VYRImage*, const int*, unsigned int);
    bool (*applyMatrix)(const ImageTools*, const VYRImage*, VYRImage*, const int (*)[3], unsigned int);
    bool (*saturate)(const ImageTools*, const VYRImage*, VYRImage*, int, int);
    bool (*applyLUT)(const ImageTools*, const VYRImage*, VYRImage*, const void*, int, int);
};

// The table in use.
const ImageToolsCalls& GetImageToolsCalls();

// Test seam: puts `calls` in place and returns the table it replaces; null
// restores the host's tools. Not for use while image operations run.
const ImageToolsCalls* SetImageToolsCallsForTesting(const ImageToolsCalls* calls);

}  // namespace vyr_internal
