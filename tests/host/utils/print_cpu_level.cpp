// Prints what the vector dispatch decides in a fresh process, for the tests
// that start it with VYR_PORTABLE_CODE set: the level of the first call, the
// processor's level, and after VYRCpuForcePortable(false) whether it was
// forced and the level then.
#include <cstdio>

#include "host/utils/VYRCpu.h"

int main() {
    const int first = VYRCpuGetLevel();
    const int supported = VYRCpuGetSupportedLevel();
    const bool wasForced = VYRCpuForcePortable(false);
    std::printf("%d %d %d %d\n", first, supported, wasForced ? 1 : 0, int(VYRCpuGetLevel()));
    return 0;
}
