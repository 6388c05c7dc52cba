#include "platform/IcmTransformRegistry.h"

#include <cstdint>
#include <mutex>

namespace vyr_internal::icm_transform_registry {

namespace {

// The live records form one list, so that keeping them allocates nothing:
// the registry never holds memory of an allocator other than the records'.
std::mutex g_lock;
IcmTransformRecord* g_first = nullptr;
uint64_t g_lastId = 0;

// Handles are small numbers with a fixed tag in the high bits, so that a
// profile handle or a pointer of any kind is never taken for one.
constexpr uintptr_t kTag = uintptr_t(0x5743) << 32;  // "WC"
static_assert(sizeof(uintptr_t) >= 8, "handles carry a 32-bit tag");

IcmTransformRecord* FindLocked(HTRANSFORM handle) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if ((value & ~uintptr_t(0xFFFFFFFFu)) != kTag) return nullptr;
    const uint64_t id = value & 0xFFFFFFFFu;
    for (IcmTransformRecord* r = g_first; r; r = r->next)
        if (r->id == id) return r;
    return nullptr;
}

}  // namespace

HTRANSFORM Add(IcmTransformRecord* record) {
    std::lock_guard<std::mutex> hold(g_lock);
    // Ids run from 1 and are never reused; after 2^32 - 1 handles the layer
    // makes no more rather than reuse one.
    if (g_lastId >= 0xFFFFFFFFu) return nullptr;
    record->id = ++g_lastId;
    record->previous = nullptr;
    record->next = g_first;
    if (g_first) g_first->previous = record;
    g_first = record;
    return reinterpret_cast<HTRANSFORM>(kTag | uintptr_t(record->id));
}

IcmTransformRecord* Acquire(HTRANSFORM handle) {
    std::lock_guard<std::mutex> hold(g_lock);
    IcmTransformRecord* record = FindLocked(handle);
    if (record) record->references.fetch_add(1, std::memory_order_relaxed);
    return record;
}

void Release(IcmTransformRecord* record) {
    if (record->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete record;
}

bool Remove(HTRANSFORM handle) {
    IcmTransformRecord* record;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        record = FindLocked(handle);
        if (!record) return false;
        if (record->previous) record->previous->next = record->next;
        else g_first = record->next;
        if (record->next) record->next->previous = record->previous;
        record->next = record->previous = nullptr;
    }
    Release(record);
    return true;
}

}  // namespace vyr_internal::icm_transform_registry
