/*
 * Builds, compares and orders property paths, each an array of numeric levels with a depth. A path
 * starts from a directory and grows one tag at a time through the child constructor. Containment
 * and ordering compare level by level from the root, and together they let a sorted map hold each
 * subtree as one unbroken run.
 */
#include "host/metadata/VYRPropertyID.h"

VYRPropertyID::VYRPropertyID(int levels, uint32_t directory) {
    if (levels != 1) return;
    m_levels[0] = directory;
    m_depth = 1;
}

VYRPropertyID::VYRPropertyID(const VYRPropertyID& parent, uint32_t tag) {
    if (parent.m_depth == 0 || parent.m_depth >= kMaxDepth) return;
    *this = parent;
    m_levels[m_depth++] = tag;
}

VYRPropertyID::~VYRPropertyID() = default;

VYRPropertyID VYRPropertyID::GetParent() const {
    VYRPropertyID parent;
    if (m_depth <= 1) return parent;
    parent = *this;
    // {1,5,2} becomes {1,5} with the dropped slot zeroed.
    parent.m_levels[--parent.m_depth] = 0;
    return parent;
}

bool VYRPropertyID::Contains(const VYRPropertyID& other) const {
    if (m_depth == 0 || other.m_depth < m_depth) return false;
    for (int i = 0; i < m_depth; ++i)
        if (m_levels[i] != other.m_levels[i]) return false;
    return true;
}

bool VYRPropertyID::operator==(const VYRPropertyID& other) const {
    if (m_depth != other.m_depth) return false;
    for (int i = 0; i < m_depth; ++i)
        if (m_levels[i] != other.m_levels[i]) return false;
    return true;
}

bool VYRPropertyID::operator<(const VYRPropertyID& other) const {
    const int common = m_depth < other.m_depth ? m_depth : other.m_depth;
    for (int i = 0; i < common; ++i)
        if (m_levels[i] != other.m_levels[i]) return m_levels[i] < other.m_levels[i];
    // With equal shared levels the shorter path comes first: {1,5} < {1,5,2} < {1,6}.
    return m_depth < other.m_depth;
}
