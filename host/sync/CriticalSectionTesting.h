// Test seam of the critical section, kept out of the installed headers: the
// next `count` calls of Lock() on any critical section fail (return false
// without taking the lock). Costs one relaxed atomic load per Lock.
#pragma once

#include "host/HostExport.h"

VYR_HOST_API void FailNextCriticalSectionLocksForTesting(int count);
