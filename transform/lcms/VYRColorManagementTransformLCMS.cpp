#include "transform/lcms/VYRColorManagementTransformLCMS.h"

#include "lcms/LittleCmsContext.h"
#include "profile/VYRColorManagementProfile.h"
#include "transform/lcms/LittleCmsFormats.h"

namespace vyr_internal {

VYRColorManagementTransformLCMS::VYRColorManagementTransformLCMS()
    : cmsTransform(nullptr),
      sourceType(nullptr),
      sourceFormat(0),
      destinationType(nullptr),
      destinationFormat(0),
      builtSourceFormat(0),
      builtDestinationFormat(0),
      ownContext(nullptr) {
    SetPixelTypes(nullptr, nullptr);
}

VYRColorManagementTransformLCMS::~VYRColorManagementTransformLCMS() {
    VYRColorManagementTransformLCMS::Done();
}

VYRColorManagementAPI_ID VYRColorManagementTransformLCMS::GetAPI_ID() const { return API_LCMS; }

bool VYRColorManagementTransformLCMS::Create(const VYRColorManagementProfile* sourceProfile,
                                             const VYRPixelType* newSourceType,
                                             const VYRColorManagementProfile* destinationProfile,
                                             const VYRPixelType* newDestinationType,
                                             uint32_t intent) {
    if (!sourceProfile || !sourceProfile->IsOk()) return false;
    if (!destinationProfile || !destinationProfile->IsOk() ||
        sourceProfile->GetAPI_ID() != API_LCMS || destinationProfile->GetAPI_ID() != API_LCMS)
        return false;
    // From here on a failure leaves the object Empty.
    if (!Done()) return false;

    const uint32_t newSourceFormat = GetCMSFormat(newSourceType);
    const uint32_t newDestinationFormat = GetCMSFormat(newDestinationType);
    if (!newSourceFormat || !newDestinationFormat) return false;
    if (intent > INTENT_ABSOLUTE_COLORIMETRIC) intent = INTENT_PERCEPTUAL;

    // Built for the interleaved packings that the scratch rows use; the
    // engine converts the same samples to the same results either way.
    // Built in the library's own context, whose matrix-shaper plug-in takes
    // matrix/TRC pairs and whose handler keeps engine messages quiet.
    cmsHTRANSFORM built = cmsCreateTransformTHR(VYRLittleCmsContext(),
        sourceProfile->GetCMSProfile(), GetLittleCmsPacking(newSourceFormat).engineFormat,
        destinationProfile->GetCMSProfile(), GetLittleCmsPacking(newDestinationFormat).engineFormat,
        intent, 0);
    if (!built) return false;
    cmsTransform = built;
    builtSourceFormat = newSourceFormat;
    builtDestinationFormat = newDestinationFormat;
    return SetPixelTypes(newSourceType, newDestinationType);
}

bool VYRColorManagementTransformLCMS::Transform(const VYRImage* source, VYRImage* destination,
                                                void* context) {
    if (!IsOk()) return false;
    if (source) {
        // The engine transform converts the pixel types given to Create only;
        // a cached transform keeps those of the request that built it. Like
        // every failure of this engine, this one is told by the result alone.
        if (GetCMSFormat(source) != sourceFormat) return false;
    } else {
        // The defaults are pixel types; only an image can be converted.
        source = dynamic_cast<const VYRImage*>(sourceType);
    }
    if (destination) {
        if (GetCMSFormat(destination) != destinationFormat) return false;
    } else {
        destination = const_cast<VYRImage*>(dynamic_cast<const VYRImage*>(destinationType));
    }
    return DoTransform(source, destination, context);
}

bool VYRColorManagementTransformLCMS::IsOk() const {
    return cmsTransform != nullptr && sourceFormat != 0 && destinationFormat != 0;
}

bool VYRColorManagementTransformLCMS::Destroy() { return Done(); }

bool VYRColorManagementTransformLCMS::SetPixelTypes(const VYRPixelType* newSourceType,
                                                    const VYRPixelType* newDestinationType) {
    sourceType = newSourceType;
    sourceFormat = GetCMSFormat(newSourceType);
    destinationType = newDestinationType;
    destinationFormat = GetCMSFormat(newDestinationType);
    return true;
}

bool VYRColorManagementTransformLCMS::Init() {
    // Forgetting a held engine transform without releasing it would leak it
    // (the object is its only owner), so Init releases one that Done has not.
    ReleaseEngineTransform();
    builtSourceFormat = 0;
    builtDestinationFormat = 0;
    return SetPixelTypes(nullptr, nullptr);
}

bool VYRColorManagementTransformLCMS::Done() {
    // Released whenever one is held, also when SetPixelTypes has left the
    // object without formats (IsOk false): forgetting it there would leak it.
    ReleaseEngineTransform();
    return Init();
}

void VYRColorManagementTransformLCMS::ReleaseEngineTransform() {
    if (cmsTransform) cmsDeleteTransform(cmsTransform);
    cmsTransform = nullptr;
    // The transform reads its context until it is deleted.
    if (ownContext) cmsDeleteContext(ownContext);
    ownContext = nullptr;
}

}  // namespace vyr_internal
