// The one choice of vector code for the process.
//
// Every pixel loop that has a vector form (the image tools, and the engines'
// interleaving of planar rows) asks VYRCpuGetLevel() which form to run. The
// level is decided at the first call: the best the processor has, unless the
// environment variable VYR_PORTABLE_CODE is set to anything but "" or "0",
// which forces the portable code. Every level gives the same bytes; the
// portable code exists so that it can be tested and compared.
#pragma once

#include "host/HostExport.h"

enum VYRCpuLevel {
    VYRCpu_Portable = 0,  // plain C++ loops (whatever the compiler makes of them)
    VYRCpu_SSSE3 = 1,     // x86-64 with SSSE3
    VYRCpu_AVX2 = 2,      // x86-64 with AVX2 and FMA
};

// The level the vector code runs at. Cheap after the first call.
VYR_HOST_API VYRCpuLevel VYRCpuGetLevel();

// The best level this processor supports, whatever is forced.
VYR_HOST_API VYRCpuLevel VYRCpuGetSupportedLevel();

// For hosts and tests: true forces the portable code from the next call on,
// false returns to the supported level. Returns whether it was forced before.
// Calls already running finish on the level they started with.
VYR_HOST_API bool VYRCpuForcePortable(bool force);
