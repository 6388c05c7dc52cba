// The live transforms of this layer. A handle is a number that is never
// reused, so a deleted or made-up handle is recognised and refused instead of
// being followed into freed memory.
#pragma once

#include "platform/IcmTransformRecord.h"
#include "platform/IcmTypes.h"

namespace vyr_internal::icm_transform_registry {

// Makes `record` live and returns its new handle; the registry holds the
// record's first reference.
HTRANSFORM Add(IcmTransformRecord* record);

// The record of a live handle with one more reference, which the caller gives
// back with Release; null for any other value.
IcmTransformRecord* Acquire(HTRANSFORM handle);
void Release(IcmTransformRecord* record);

// Ends a live handle: no later Acquire finds it, and the record goes once the
// last conversion using it has released it. False for any other value.
bool Remove(HTRANSFORM handle);

// Holds one reference for a scope.
class Hold {
public:
    explicit Hold(HTRANSFORM handle) : m_record(Acquire(handle)) {}
    ~Hold() {
        if (m_record) Release(m_record);
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    IcmTransformRecord* get() const { return m_record; }

private:
    IcmTransformRecord* m_record;
};

}  // namespace vyr_internal::icm_transform_registry
