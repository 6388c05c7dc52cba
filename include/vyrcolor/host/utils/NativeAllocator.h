// The host's process allocator.
//
// Everything the colour-management library allocates for itself goes through
// GetNativeAllocator(): objects through the class-scoped operators that
// VYR_HOST_ALLOCATED declares, containers through VYRHostAllocator<T>, raw
// working buffers through vyrAllocate / vyrFree. The process's global
// operator new is never replaced.
#pragma once

#include <cstddef>
#include <new>

#include "host/HostExport.h"

class VYR_HOST_API NativeAllocator {
public:
    virtual ~NativeAllocator();
    // A block of at least `bytes` bytes, or null when memory is exhausted.
    virtual void* Allocate(std::size_t bytes) = 0;
    // Releases a block from Allocate; null is ignored.
    virtual void Free(void* block) = 0;
};

// The process allocator (malloc-backed unless a test put another in place).
VYR_HOST_API NativeAllocator* GetNativeAllocator();

// Raw working buffers: null on exhaustion, never throws.
inline void* vyrAllocate(std::size_t bytes) { return GetNativeAllocator()->Allocate(bytes); }
inline void vyrFree(void* block) { GetNativeAllocator()->Free(block); }

// Class-scoped operators that route a class's objects through the host allocator.
// operator new returns null on exhaustion instead of throwing; a new-expression
// then yields null and runs no constructor (the operators are noexcept).
#define VYR_HOST_ALLOCATED                                                              \
    static void* operator new(std::size_t bytes) noexcept {                             \
        return GetNativeAllocator()->Allocate(bytes);                                   \
    }                                                                                   \
    static void operator delete(void* block) noexcept { GetNativeAllocator()->Free(block); } \
    static void* operator new(std::size_t, void* place) noexcept { return place; }      \
    static void operator delete(void*, void*) noexcept {}

// A standard allocator over the host allocator, for containers (map nodes ...).
template <class T>
struct VYRHostAllocator {
    using value_type = T;
    VYRHostAllocator() noexcept = default;
    template <class U>
    VYRHostAllocator(const VYRHostAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        void* p = GetNativeAllocator()->Allocate(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { GetNativeAllocator()->Free(p); }
    template <class U>
    bool operator==(const VYRHostAllocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const VYRHostAllocator<U>&) const noexcept { return false; }
};
