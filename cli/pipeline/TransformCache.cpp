/*
 * Looks a conversion up in a list ordered by last use, building and adding it when it is not
 * there. One lock covers the search, the build and the eviction, so a build must not call back
 * into the same cache.
 */
#include "cli/pipeline/TransformCache.h"

namespace vyr_cli {

std::shared_ptr<const SharedTransform> TransformCache::Get(const ConversionKey& key, const Build& build) {
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
        if (entry->first != key) continue;
        // Moves the node to the front without copying it, so the back stays the least recently
        // used.
        m_entries.splice(m_entries.begin(), m_entries, entry);
        return m_entries.front().second;
    }
    std::shared_ptr<const SharedTransform> built = build();
    // Counts failed builds too, so Builds() can exceed the number of transforms ever kept.
    ++m_builds;
    if (!built) return nullptr;
    m_entries.emplace_front(key, built);
    if (m_entries.size() > m_capacity) m_entries.pop_back();
    return built;
}

std::size_t TransformCache::Size() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_entries.size();
}

std::size_t TransformCache::Builds() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_builds;
}

}  // namespace vyr_cli
