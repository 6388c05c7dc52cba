// Test seam of the host allocator, kept out of the installed headers: puts
// `allocator` in place of the process allocator and returns the one it
// replaces; null restores the default. Not for use while other threads
// allocate.
#pragma once

#include "host/utils/NativeAllocator.h"

VYR_HOST_API NativeAllocator* SetNativeAllocatorForTesting(NativeAllocator* allocator);
