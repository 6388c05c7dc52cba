// One built transform, held by every BandConverter that converts the same
// way and by the cache that hands it out: Little CMS transforms (stock, and
// the library context's plug-ins, whose workers read only their tables)
// keep no per-call state, so any number of threads convert through one at
// once. The other engine's conversions take turns on the transform's own
// lock, which its converters share with it.
#pragma once

#include <memory>
#include <mutex>

#include "transform/VYRColorManagementTransform.h"

namespace vyr_cli {

struct SharedTransform {
    struct TransformDeleter {
        void operator()(VYRColorManagementTransform* t) const { delete t; }
    };
    // A transform of the library between two profiles, or ...
    std::unique_ptr<VYRColorManagementTransform, TransformDeleter> transform;
    // ... one from CIELab samples (a cmsHTRANSFORM).
    std::shared_ptr<void> fromLab;
    bool takeTurns = false;
    mutable std::mutex turn;
};

}  // namespace vyr_cli
