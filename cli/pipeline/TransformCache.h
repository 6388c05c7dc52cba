// The transforms of one command's conversions, kept by ConversionKey so that
// files and pages that convert the same way build their transform once: at
// most `capacity` of them, the least recently used one let go first (a
// converter still using it keeps it alive). Safe on several threads at once;
// a transform is built under the cache's lock, so two threads asking for one
// key build it once.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <utility>

#include "cli/pipeline/ConversionKey.h"
#include "cli/pipeline/SharedTransform.h"

namespace vyr_cli {

class TransformCache {
public:
    // A few dozen distinct conversions in one command is already unusual.
    static constexpr std::size_t kDefaultCapacity = 32;

    explicit TransformCache(std::size_t capacity = kDefaultCapacity) : m_capacity(capacity ? capacity : 1) {}
    TransformCache(const TransformCache&) = delete;
    TransformCache& operator=(const TransformCache&) = delete;

    using Build = std::function<std::shared_ptr<const SharedTransform>()>;
    // The transform kept for `key`, or the one `build` makes, kept from now
    // on; null when `build` gives null (nothing is kept: the next request
    // builds again).
    std::shared_ptr<const SharedTransform> Get(const ConversionKey& key, const Build& build);

    // How many transforms are kept, and how many were built so far.
    std::size_t Size() const;
    std::size_t Builds() const;

private:
    const std::size_t m_capacity;
    mutable std::mutex m_lock;
    // The most recently used first.
    std::list<std::pair<ConversionKey, std::shared_ptr<const SharedTransform>>> m_entries;
    std::size_t m_builds = 0;
};

}  // namespace vyr_cli
