// The exported entry of transforms with options: handed to the engine's
// transform through its internal base.
#include "transform/TransformWithOptions.h"
#include "transform/VYRColorManagementTransform.h"

using namespace vyr_internal;

// The caller keeps ownership of everything it passes as far as this step goes: the arguments are
// forwarded unchanged and none is checked here, so null profiles or types reach the engine's
// method.
bool VYRColorManagementTransform::CreateWithOptions(const VYRColorManagementProfile* sourceProfile,
                                                    const VYRPixelType* sourceType,
                                                    const VYRColorManagementProfile* destinationProfile,
                                                    const VYRPixelType* destinationType, uint32_t intent,
                                                    const VYRTransformOptions& options) {
    // A cast across bases, resolved from the object's run-time type; an engine that does not
    // derive from TransformWithOptions yields null.
    TransformWithOptions* engine = dynamic_cast<TransformWithOptions*>(this);
    if (!engine) return false;
    return engine->CreateWithOptionsOnEngine(sourceProfile, sourceType, destinationProfile,
                                             destinationType, intent, options);
}
