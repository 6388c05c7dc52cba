// What a BMFORMAT of this layer is in memory, and the Little CMS format
// number that reads and writes exactly that memory.
#pragma once

#include <cstdint>

#include "platform/IcmTypes.h"

namespace vyr_internal {

struct IcmBitmapLayout {
    uint32_t engineFormat;  // Little CMS format number
    uint32_t pixelBytes;    // bytes of one pixel
};

// False for a value that is not one of the BMFORMATs this layer converts.
bool IcmGetBitmapLayout(BMFORMAT format, IcmBitmapLayout* layout);

// The Little CMS format of COLOR::rgb, three words red, green, blue.
uint32_t IcmRgbColorEngineFormat();

}  // namespace vyr_internal
