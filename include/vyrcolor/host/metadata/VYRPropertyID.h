// The path of a metadata property: a top-level directory and one tag per
// further level, e.g. {0, 34665, 40961} for the Exif ColorSpace tag that the
// Exif sub-directory (tag 34665) of the main image directory (0) holds.
#pragma once

#include <cstdint>

#include "host/HostExport.h"

class VYR_HOST_API VYRPropertyID {
public:
    // Deepest path a property may have (directory plus tags).
    static constexpr int kMaxDepth = 8;

    // An empty path that names no property.
    VYRPropertyID() = default;
    // A top-level directory. `levels` is the number of levels given and must be
    // 1 (the directory alone); any other count gives an empty path.
    VYRPropertyID(int levels, uint32_t directory);
    // `tag` inside `parent`; empty when `parent` is empty or already at kMaxDepth.
    VYRPropertyID(const VYRPropertyID& parent, uint32_t tag);
    VYRPropertyID(const VYRPropertyID&) = default;
    VYRPropertyID& operator=(const VYRPropertyID&) = default;
    ~VYRPropertyID();

    // Number of levels: 0 for an empty path, 1 for a directory, ...
    int GetDepth() const { return m_depth; }
    bool IsEmpty() const { return m_depth == 0; }
    // Level i (0 = the directory); 0 past the depth.
    uint32_t GetLevel(int i) const { return i >= 0 && i < m_depth ? m_levels[i] : 0; }
    // The last level: the tag (or the directory of a one-level path).
    uint32_t GetTag() const { return m_depth > 0 ? m_levels[m_depth - 1] : 0; }
    // The path one level up; empty for a directory.
    VYRPropertyID GetParent() const;
    // True when `other` is this path or lies below it.
    bool Contains(const VYRPropertyID& other) const;

    bool operator==(const VYRPropertyID& other) const;
    bool operator!=(const VYRPropertyID& other) const { return !(*this == other); }
    // Level by level, a parent before everything below it.
    bool operator<(const VYRPropertyID& other) const;

private:
    uint32_t m_levels[kMaxDepth] = {};
    int m_depth = 0;
};
