/*
 * Keeps image properties in an ordered map from property paths to heap-allocated items that this
 * object owns and deletes. Writes go through SetProperty, which either updates an existing item in
 * place or inserts a new one. Lookups hand out the stored pointers, so a result is valid only
 * until its entry is removed, cleared or copied over. Removing a subtree relies on the path order
 * putting descendants directly after their ancestor.
 */
#include "host/metadata/VYRExif.h"

#include <new>

VYRExif::VYRExif() = default;

VYRExif::~VYRExif() { Clear(); }

void VYRExif::Clear() {
    for (auto& entry : m_items) delete entry.second;
    m_items.clear();
}

bool VYRExif::CopyFrom(const VYRExif& other) {
    // Clear below would delete the very items about to be read.
    if (&other == this) return true;
    Clear();
    for (const auto& entry : other.m_items) {
        const VYRPropertyItem& item = *entry.second;
        if (!SetProperty(entry.first, item.GetType(), item.GetCount(), item.GetValue(),
                         item.GetValueSize())) {
            // The old items are already gone, so a failed copy ends empty rather than half filled.
            Clear();
            return false;
        }
    }
    return true;
}

const VYRPropertyItem* VYRExif::FindProperty(const VYRPropertyID& id) const {
    auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : found->second;
}

bool VYRExif::SetProperty(const VYRPropertyID& id, uint16_t type, uint32_t count,
                          const void* bytes, uint32_t size) {
    if (id.IsEmpty()) return false;
    auto found = m_items.find(id);
    // The item keeps its address, so pointers from FindProperty stay valid across an update.
    if (found != m_items.end()) return found->second->SetValue(type, count, bytes, size);

    VYRPropertyItem* item = new VYRPropertyItem(id.GetTag());
    if (!item) return false;
    // Filled before insertion, so a failure never leaves a valueless entry in the map.
    if (!item->SetValue(type, count, bytes, size)) {
        delete item;
        return false;
    }
    try {
        m_items.emplace(id, item);
    } catch (const std::bad_alloc&) {  // the map node could not be allocated
        delete item;
        return false;
    }
    return true;
}

bool VYRExif::SetShort(const VYRPropertyID& id, uint16_t value) {
    return SetProperty(id, PropertyType_Short, 1, &value, sizeof value);
}

bool VYRExif::SetLong(const VYRPropertyID& id, uint32_t value) {
    return SetProperty(id, PropertyType_Long, 1, &value, sizeof value);
}

bool VYRExif::SetBytes(const VYRPropertyID& id, const void* bytes, uint32_t size) {
    return SetProperty(id, PropertyType_Undefined, size, bytes, size);
}

bool VYRExif::RemoveProperty(const VYRPropertyID& id) {
    auto found = m_items.find(id);
    if (found == m_items.end()) return false;
    delete found->second;
    // Erasing frees only the map node, hence the delete before it.
    m_items.erase(found);
    return true;
}

std::size_t VYRExif::RemoveTree(const VYRPropertyID& id) {
    if (id.IsEmpty()) return 0;
    std::size_t removed = 0;
    // Everything below a path sorts right after it.
    auto it = m_items.lower_bound(id);
    // Removing {1,5} takes {1,5}, {1,5,2} and {1,5,9} and stops at {1,6}. The path itself need not
    // have an entry.
    while (it != m_items.end() && id.Contains(it->first)) {
        delete it->second;
        it = m_items.erase(it);
        ++removed;
    }
    return removed;
}

void VYRExif::ForEachProperty(Visitor visit, void* context) const {
    if (!visit) return;
    // The visitor must not add or remove entries here: removing the current one would invalidate
    // the loop's iterator.
    for (const auto& entry : m_items) visit(entry.first, *entry.second, context);
}

bool VYRExif_GetPropertyItemReference(const VYRExif* exif, VYRPropertyID id,
                                      const VYRPropertyItem** item) {
    if (!item) return false;
    *item = exif ? exif->FindProperty(id) : nullptr;
    return *item != nullptr;
}
