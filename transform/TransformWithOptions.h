// The engines' side of VYRColorManagementTransform::CreateWithOptions. The
// exported class's virtual table is fixed, so the engines' transforms take
// options through this second, internal base, which the exported entry
// reaches by a cross-cast; a transform class of the host's own has no such
// base and refuses options.
#pragma once

#include <cstdint>

#include "transform/VYRTransformOptions.h"


class VYRColorManagementProfile;
class VYRPixelType;

namespace vyr_internal {

class TransformWithOptions {
public:
    // As Create, with the chain, flags and engine settings that the options
    // ask for. A failure in the profile checks (the proofing profile's
    // included) leaves a Ready transform Ready; any later failure leaves it
    // Empty.
    virtual bool CreateWithOptionsOnEngine(const VYRColorManagementProfile* sourceProfile,
                                           const VYRPixelType* sourceType,
                                           const VYRColorManagementProfile* destinationProfile,
                                           const VYRPixelType* destinationType, uint32_t intent,
                                           const VYRTransformOptions& options) = 0;

protected:
    TransformWithOptions() = default;
    TransformWithOptions(const TransformWithOptions&) = default;
    TransformWithOptions& operator=(const TransformWithOptions&) = default;
    ~TransformWithOptions() = default;
};

}  // namespace vyr_internal
