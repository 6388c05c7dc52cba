// Test seam of the transform cache, kept out of the installed headers: the
// cache makes its transform objects with `factory` instead of
// VYRColorManagementTransform::GetNewInstance (null puts that back). Returns
// the previous factory. The cache reads it on misses only; set it while no
// thread uses a cache.
#pragma once

#include "profile/VYRColorManagementTypes.h"


class VYRColorManagementTransform;

namespace vyr_internal {

using TransformCacheFactory = VYRColorManagementTransform* (*)(VYRColorManagementAPI_ID api);
TransformCacheFactory SetTransformCacheFactoryForTesting(TransformCacheFactory factory);

}  // namespace vyr_internal
