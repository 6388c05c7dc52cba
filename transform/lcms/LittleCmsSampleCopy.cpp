/*
 * Offers the 15-bit run conversions in the manner of memcpy: destination first, size in bytes,
 * destination returned.
 */
#include "transform/SampleCopy.h"

#include "transform/RowInterleave.h"
#include "transform/lcms/VYRColorManagementTransformLCMS.h"

namespace vyr_internal {

void* VYRColorManagementTransformLCMS::Copy15To16(void* destination, const void* source,
                                                  std::size_t bytes) {
    // The run is counted in samples, so 600 bytes give 300; an odd last byte is ignored.
    Widen15Run(source, destination, bytes / 2);
    return destination;
}

void* VYRColorManagementTransformLCMS::Copy16To15(void* destination, const void* source,
                                                  std::size_t bytes) {
    Narrow15Run(source, destination, bytes / 2);
    return destination;
}

}  // namespace vyr_internal
