#include "host/utils/VYRCpu.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// -1: not decided yet; otherwise 0 or 1.
std::atomic<int> g_forced{-1};

VYRCpuLevel DetectLevel() {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return VYRCpu_AVX2;
    if (__builtin_cpu_supports("ssse3")) return VYRCpu_SSSE3;
#endif
    return VYRCpu_Portable;
}

bool ForcedByEnvironment() {
    const char* value = std::getenv("VYR_PORTABLE_CODE");
    return value && *value && std::strcmp(value, "0") != 0;
}

}  // namespace

VYRCpuLevel VYRCpuGetSupportedLevel() {
    static const VYRCpuLevel level = DetectLevel();
    return level;
}

VYRCpuLevel VYRCpuGetLevel() {
    int forced = g_forced.load(std::memory_order_relaxed);
    if (forced < 0) {
        int decided = ForcedByEnvironment() ? 1 : 0;
        // The first caller's decision stands; a concurrent first call decides the same.
        g_forced.compare_exchange_strong(forced, decided, std::memory_order_relaxed);
        forced = g_forced.load(std::memory_order_relaxed);
    }
    return forced ? VYRCpu_Portable : VYRCpuGetSupportedLevel();
}

bool VYRCpuForcePortable(bool force) {
    VYRCpuGetLevel();  // decide the environment's choice first, so that it is what we return
    return g_forced.exchange(force ? 1 : 0, std::memory_order_relaxed) == 1;
}
