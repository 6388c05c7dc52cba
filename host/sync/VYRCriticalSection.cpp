#include "host/sync/VYRCriticalSection.h"

Lockable::~Lockable() = default;

std::atomic<int> VYRCriticalSection::s_failuresToInject{0};

VYRCriticalSection::~VYRCriticalSection() = default;

bool VYRCriticalSection::Lock() {
    if (s_failuresToInject.load(std::memory_order_relaxed) > 0) {
        if (s_failuresToInject.fetch_sub(1, std::memory_order_acq_rel) > 0) return false;
        s_failuresToInject.fetch_add(1, std::memory_order_relaxed);
    }
    m_mutex.lock();
    return true;
}

bool VYRCriticalSection::Unlock() {
    m_mutex.unlock();
    return true;
}

void VYRCriticalSection::FailNextLocksForTesting(int count) {
    s_failuresToInject.store(count > 0 ? count : 0, std::memory_order_release);
}
