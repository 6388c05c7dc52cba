// The host's synchronisation library: a lockable critical section.
#pragma once

#include <mutex>

#include "host/HostExport.h"
#include "host/utils/NativeAllocator.h"

class VYR_HOST_API Lockable {
public:
    virtual ~Lockable();
    // True when the lock is held on return.
    virtual bool Lock() = 0;
    virtual bool Unlock() = 0;
};

// A non-recursive mutex.
class VYR_HOST_API VYRCriticalSection : public Lockable {
public:
    VYR_HOST_ALLOCATED

    VYRCriticalSection() = default;
    ~VYRCriticalSection() override;
    VYRCriticalSection(const VYRCriticalSection&) = delete;
    VYRCriticalSection& operator=(const VYRCriticalSection&) = delete;

    bool Lock() override;
    bool Unlock() override;

private:
    std::mutex m_mutex;
};
