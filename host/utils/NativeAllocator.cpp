/*
 * Hands out the process allocator, malloc-based unless another has been installed. A null
 * g_current stands for the default.
 */
#include "host/utils/NativeAllocator.h"
#include "host/utils/NativeAllocatorTesting.h"

#include <atomic>
#include <cstdlib>

NativeAllocator::~NativeAllocator() = default;

namespace {

class MallocAllocator final : public NativeAllocator {
public:
    // malloc(0) may return null, which a caller could take for exhausted memory.
    void* Allocate(std::size_t bytes) override { return std::malloc(bytes ? bytes : 1); }
    void Free(void* block) override { std::free(block); }
};

MallocAllocator g_mallocAllocator;
std::atomic<NativeAllocator*> g_current{nullptr};

}  // namespace

NativeAllocator* GetNativeAllocator() {
    NativeAllocator* a = g_current.load(std::memory_order_acquire);
    return a ? a : &g_mallocAllocator;
}

NativeAllocator* SetNativeAllocatorForTesting(NativeAllocator* allocator) {
    NativeAllocator* previous = g_current.exchange(allocator, std::memory_order_acq_rel);
    // Reports the default by its address, so the result can be passed back to restore it.
    return previous ? previous : &g_mallocAllocator;
}
