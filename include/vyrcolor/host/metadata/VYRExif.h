// The metadata record of an image: properties (VYRPropertyItem) addressed by
// VYRPropertyID paths, a top-level directory first and one tag per further
// level. The record owns every item and its bytes (host allocator).
//
// The layout follows the TIFF/Exif directories, so that a TIFF, PNG or JPEG
// reader can fill it tag by tag: directory 0 is the main image directory
// (IFD0), a sub-directory such as the Exif one is the tag that points to it
// (34665 in IFD0) with its tags below it, and directory 9 holds the image
// library's own properties (see VYRExifTags.h). Directories exist implicitly:
// there are no empty ones, only properties at paths. A path may hold a value
// and have properties below it at once (a reader may keep a sub-directory's
// offset as its value).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "host/HostExport.h"
#include "host/metadata/VYRPropertyID.h"
#include "host/metadata/VYRPropertyItem.h"
#include "host/utils/NativeAllocator.h"

class VYR_HOST_API VYRExif {
public:
    VYR_HOST_ALLOCATED

    VYRExif();
    ~VYRExif();
    VYRExif(const VYRExif&) = delete;
    VYRExif& operator=(const VYRExif&) = delete;

    // This record becomes a copy of `other` (its own properties are dropped
    // first). False, record empty, when memory is exhausted.
    bool CopyFrom(const VYRExif& other);
    // Exchanges the properties of the two records; never fails.
    void Swap(VYRExif& other) noexcept { m_items.swap(other.m_items); }

    // The property at `id`; null when there is none (or `id` is empty).
    const VYRPropertyItem* FindProperty(const VYRPropertyID& id) const;

    // Adds the property at `id`, or gives the one there a new value (a copy of
    // `size` bytes at `bytes`; an empty value is a null pointer with size 0).
    // False, record unchanged, for an empty path, null bytes with a non-zero
    // size, or exhausted memory.
    bool SetProperty(const VYRPropertyID& id, uint16_t type, uint32_t count, const void* bytes,
                     uint32_t size);
    // One SHORT, one LONG, or `size` bytes as UNDEFINED (an ICC profile, ...).
    bool SetShort(const VYRPropertyID& id, uint16_t value);
    bool SetLong(const VYRPropertyID& id, uint32_t value);
    bool SetBytes(const VYRPropertyID& id, const void* bytes, uint32_t size);

    // Removes the property at `id` alone; true when there was one.
    bool RemoveProperty(const VYRPropertyID& id);
    // Removes the property at `id` and every property below it; the number removed.
    std::size_t RemoveTree(const VYRPropertyID& id);
    void Clear();

    std::size_t GetPropertyCount() const { return m_items.size(); }
    // Calls `visit` for every property in path order (a parent before what lies
    // below it, tags in ascending order), as a writer walks directories.
    using Visitor = void (*)(const VYRPropertyID& id, const VYRPropertyItem& item, void* context);
    void ForEachProperty(Visitor visit, void* context) const;

private:
    using Entry = std::pair<const VYRPropertyID, VYRPropertyItem*>;
    std::map<VYRPropertyID, VYRPropertyItem*, std::less<VYRPropertyID>, VYRHostAllocator<Entry>> m_items;
};

// True, and `*item` set to the property the record owns, when `exif` holds a
// property at `id`; false, `*item` null, otherwise (and for a null record).
VYR_HOST_API bool VYRExif_GetPropertyItemReference(const VYRExif* exif, VYRPropertyID id,
                                                   const VYRPropertyItem** item);
