// Runs test code on a chosen vector level: AtLevel(true, fn) with the
// portable code forced, AtLevel(false, fn) on the processor's best level;
// the forcing is put back as it was afterwards (CI runs the whole suite once
// with VYR_PORTABLE_CODE=1 as well).
#pragma once

#include <utility>

#include "host/utils/VYRCpu.h"

namespace vyr_test {

template <class Fn>
auto AtLevel(bool portable, Fn&& fn) {
    struct Restore {
        bool was;
        ~Restore() { VYRCpuForcePortable(was); }
    } restore{VYRCpuForcePortable(portable)};
    return std::forward<Fn>(fn)();
}

}  // namespace vyr_test
