/*
 * Wraps a mutex as a lock whose Lock can be told, through one process-wide counter, to fail a
 * number of times.
 */
#include "host/sync/VYRCriticalSection.h"

#include <atomic>

#include "host/sync/CriticalSectionTesting.h"

Lockable::~Lockable() = default;

namespace {

std::atomic<int> g_failuresToInject{0};

}  // namespace

VYRCriticalSection::~VYRCriticalSection() = default;

bool VYRCriticalSection::Lock() {
    if (g_failuresToInject.load(std::memory_order_relaxed) > 0) {
        if (g_failuresToInject.fetch_sub(1, std::memory_order_acq_rel) > 0) return false;
        // Another thread took the last failure between the load and the decrement; giving it back
        // keeps the counter from staying negative.
        g_failuresToInject.fetch_add(1, std::memory_order_relaxed);
    }
    m_mutex.lock();
    return true;
}

bool VYRCriticalSection::Unlock() {
    m_mutex.unlock();
    return true;
}

void FailNextCriticalSectionLocksForTesting(int count) {
    g_failuresToInject.store(count > 0 ? count : 0, std::memory_order_release);
}
