/*
 * Owns one property's value as a private copy of the caller's bytes.
 */
#include "host/metadata/VYRPropertyItem.h"

#include <cstring>

VYRPropertyItem::~VYRPropertyItem() { vyrFree(m_value); }

bool VYRPropertyItem::SetValue(uint16_t type, uint32_t count, const void* bytes, uint32_t size) {
    if (size != 0 && !bytes) return false;
    void* copy = nullptr;
    if (size != 0) {
        copy = vyrAllocate(size);
        if (!copy) return false;
        std::memcpy(copy, bytes, size);
    }
    // Released only after the copy succeeded, so a failure changes nothing and `bytes` may point
    // into the old value.
    vyrFree(m_value);
    m_value = copy;
    m_size = size;
    m_type = type;
    m_count = count;
    return true;
}
