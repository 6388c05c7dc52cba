// Construction, Create and the lifecycle of the ICM-engine transform.
#include "transform/icm/VYRColorManagementTransformICM.h"

#include "host/utils/VYRTrace.h"
#include "profile/VYRColorManagementProfile.h"
#include "transform/icm/IcmPlatformCalls.h"

namespace vyr_internal {

namespace {

// Builds and releases a platform colour transform that joins one source and one destination
// profile. Create checks both profiles first, then clears the old state through Done, builds the
// new handle and stores the two pixel types last. The handle alone decides whether the object is
// usable: IsOk tests it, and Done deletes it, sets it to null and resets the pixel types through
// Init. Destroy and the destructor both end in Done, so cleanup has a single path.
constexpr const char* kCreate = "VYRColorManagementTransformICM::Create";

// The quality mode of every platform transform of this engine.
constexpr DWORD kTransformFlags = BEST_MODE;

// Relative colorimetric, saturation and absolute colorimetric pass as they
// are; every other value is perceptual.
DWORD MapIntent(uint32_t intent) {
    switch (intent) {
        case INTENT_RELATIVE_COLORIMETRIC:
        case INTENT_SATURATION:
        case INTENT_ABSOLUTE_COLORIMETRIC: return intent;
        default: return INTENT_PERCEPTUAL;
    }
}

}  // namespace

VYRColorManagementTransformICM::VYRColorManagementTransformICM()
    : hTransform(nullptr), sourceType(nullptr), destinationType(nullptr) {
    VYRColorManagementTransformICM::SetPixelTypes(nullptr, nullptr);
}

VYRColorManagementTransformICM::~VYRColorManagementTransformICM() {
    // Done calls IsOk and Init virtually, but during destruction these resolve to this class's own
    // versions, so the handle is tested and deleted here and not by any override further down.
    VYRColorManagementTransformICM::Done();
}

VYRColorManagementAPI_ID VYRColorManagementTransformICM::GetAPI_ID() const { return API_ICM; }

// Profiles refused by the checks leave the previous transform working, because Done runs only
// after them. If the platform call fails later, the object stays empty: null handle, null pixel
// types.
bool VYRColorManagementTransformICM::Create(const VYRColorManagementProfile* sourceProfile,
                                            const VYRPixelType* newSourceType,
                                            const VYRColorManagementProfile* destinationProfile,
                                            const VYRPixelType* newDestinationType,
                                            uint32_t intent) {
    // A missing profile is as bad as an invalid one.
    if (!sourceProfile || !sourceProfile->IsOk())
        return _vyrTraceError("bad input profile", kCreate, ".\\ColorManagementTransformICM(161)");
    if (!destinationProfile || !destinationProfile->IsOk())
        return _vyrTraceError("bad output profile", kCreate, ".\\ColorManagementTransformICM(162)");
    if (sourceProfile->GetAPI_ID() != API_ICM)
        return _vyrTraceError("not an ICM profile", kCreate, ".\\ColorManagementTransformICM(163)");
    if (destinationProfile->GetAPI_ID() != API_ICM)
        return _vyrTraceError("not an ICM profile", kCreate, ".\\ColorManagementTransformICM(164)");

    // From here on the previous engine transform and defaults are gone.
    Done();

    const DWORD mapped = MapIntent(intent);
    // Order matters: colours run through the profiles in array order, source first. The intents
    // array runs parallel to it and gives both profiles the same mapped intent.
    HPROFILE profiles[2] = {sourceProfile->GetCMSProfile(), destinationProfile->GetCMSProfile()};
    DWORD intents[2] = {mapped, mapped};
    hTransform = IcmPlatform().createMultiProfileTransform(profiles, 2, intents, 2, kTransformFlags,
                                                           INDEX_DONT_CARE);
    if (!hTransform)
        return _vyrTraceError("CreateMultiProfileTransform() failed", kCreate,
                              ".\\ColorManagementTransformICM(189)");
    return SetPixelTypes(newSourceType, newDestinationType);
}

bool VYRColorManagementTransformICM::IsOk() const { return hTransform != nullptr; }

bool VYRColorManagementTransformICM::Destroy() { return Done(); }

// Keeps the bare pointers and frees neither, so the pixel types must outlive their use here. Null
// is accepted and means that no type is set.
bool VYRColorManagementTransformICM::SetPixelTypes(const VYRPixelType* newSourceType,
                                                   const VYRPixelType* newDestinationType) {
    sourceType = newSourceType;
    destinationType = newDestinationType;
    return true;
}

bool VYRColorManagementTransformICM::Init() { return SetPixelTypes(nullptr, nullptr); }

bool VYRColorManagementTransformICM::Done() {
    if (IsOk()) {
        IcmPlatform().deleteColorTransform(hTransform);  // its result tells nothing to act on
        // Without this reset a Destroy followed by the destructor would delete the same handle
        // twice, and IsOk would still report a usable transform.
        hTransform = nullptr;
    }
    // Runs even when there was no transform, so pixel types set on an empty object are cleared
    // too.
    return Init();
}

}  // namespace vyr_internal
