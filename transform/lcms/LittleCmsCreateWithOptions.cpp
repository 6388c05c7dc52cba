// Create with options on the Little CMS engine: the chain of profiles that
// the options ask for (transform/TransformChain.h), joined by one extended
// transform.
#include <lcms2.h>

#include "lcms/FloatPipelinePlugin.h"
#include "lcms/LittleCmsContext.h"
#include "profile/VYRColorManagementProfile.h"
#include "transform/TransformChain.h"
#include "transform/lcms/LittleCmsFormats.h"
#include "transform/lcms/VYRColorManagementTransformLCMS.h"

namespace vyr_internal {

namespace {

// Builds one Little CMS transform out of a planned chain of profiles that may include a proof and
// an ink-limit step. The inputs are checked first, then the old transform is dropped, the chain is
// planned and its steps are spread over the parallel arrays that the extended transform call
// takes. A private context and an ink-limit link exist only when the chain needs them, and local
// variables own them until the end. Each later failure therefore has to release them by hand, and
// the members are set only once a transform exists.
bool IsCmyk(const VYRColorManagementProfile* profile) {
    return profile && cmsGetColorSpace(profile->GetCMSProfile()) == cmsSigCmykData;
}

// Null counts as unusable. The API test matters because the handle from GetCMSProfile is passed
// straight to Little CMS, which can't read a handle of another engine.
bool UsableOnLcms(const VYRColorManagementProfile* profile) {
    return profile && profile->IsOk() && profile->GetAPI_ID() == API_LCMS;
}

}  // namespace

bool VYRColorManagementTransformLCMS::CreateWithOptionsOnEngine(
    const VYRColorManagementProfile* sourceProfile, const VYRPixelType* newSourceType,
    const VYRColorManagementProfile* destinationProfile, const VYRPixelType* newDestinationType,
    uint32_t intent, const VYRTransformOptions& options) {
    if (!UsableOnLcms(sourceProfile) || !UsableOnLcms(destinationProfile)) return false;
    // The proof is optional: null skips the check below and plans a chain without one, while a
    // proof that is given must pass the same test as the other two profiles.
    const VYRColorManagementProfile* proof = options.proofingProfile;
    if (proof && !UsableOnLcms(proof)) return false;
    // From here on a failure leaves the object Empty.
    if (!Done()) return false;

    const uint32_t newSourceFormat = GetCMSFormat(newSourceType);
    const uint32_t newDestinationFormat = GetCMSFormat(newDestinationType);
    // Zero means that the pixel type has no format here: a null type, samples of neither 8 nor 16
    // bits, or a plane count outside 1 to 4.
    if (!newSourceFormat || !newDestinationFormat) return false;
    // Intents 0 to 3 pass unchanged; a larger value, such as 4, becomes perceptual instead of
    // failing.
    if (intent > INTENT_ABSOLUTE_COLORIMETRIC) intent = INTENT_PERCEPTUAL;

    ChainSpaces spaces;
    spaces.destinationIsCmyk = IsCmyk(destinationProfile);
    spaces.hasProof = proof != nullptr;
    TransformChain chain;
    if (!PlanTransformChain(intent, options, spaces, &chain)) return false;
    const bool exact = NeedsExactEvaluation(IsCmyk(sourceProfile), spaces.destinationIsCmyk,
                                                IsCmyk(proof));
    const cmsUInt32Number flags = LittleCmsChainFlags(chain, options.precalculation, exact);

    // A gamut check paints with the alarm codes of the transform's context,
    // which Little CMS reads at every conversion: this transform gets a copy
    // of the library's context (its plug-ins and handler with it) holding
    // its own colour.
    cmsContext context = VYRLittleCmsContext();
    // Stays null unless a gamut check needs its own alarm colour, so the deletions below never
    // touch the shared library context.
    cmsContext own = nullptr;
    if (chain.gamutCheck) {
        own = cmsDupContext(context, nullptr);
        if (!own) return false;
        cmsUInt16Number alarm[cmsMAXCHANNELS] = {};
        for (int i = 0; i < 16 && i < cmsMAXCHANNELS; ++i) alarm[i] = chain.alarm[i];
        cmsSetAlarmCodesTHR(own, alarm);
        context = own;
    }

    cmsHPROFILE inkLink = nullptr;
    if (chain.inkLimit > 0) {
        inkLink = cmsCreateInkLimitingDeviceLinkTHR(context, cmsSigCmykData, chain.inkLimit);
        if (!inkLink) {
            if (own) cmsDeleteContext(own);
            return false;
        }
    }

    // Four parallel arrays, one entry per chain step; the loop relies on chain.count being no
    // larger than kMaxSteps.
    cmsHPROFILE profiles[TransformChain::kMaxSteps];
    cmsBool blackPoint[TransformChain::kMaxSteps];
    cmsUInt32Number intents[TransformChain::kMaxSteps];
    cmsFloat64Number adaptation[TransformChain::kMaxSteps];
    for (int i = 0; i < chain.count; ++i) {
        const ChainStep& step = chain.steps[i];
        switch (step.profile) {
            case ChainProfile::Source: profiles[i] = sourceProfile->GetCMSProfile(); break;
            case ChainProfile::Proof: profiles[i] = proof->GetCMSProfile(); break;
            case ChainProfile::Destination: profiles[i] = destinationProfile->GetCMSProfile(); break;
            case ChainProfile::InkLimit: profiles[i] = inkLink; break;
        }
        blackPoint[i] = step.blackPoint ? TRUE : FALSE;
        intents[i] = step.intent;
        adaptation[i] = step.adaptation;
    }
    // Built for the scratch rows' packings, as Create builds.
    auto build = [&](cmsUInt32Number withFlags) {
        // The engine formats are interleaved even for planar images: TYPE_RGB_8_PLANAR is built as
        // TYPE_RGB_8, since DoTransform hands over packed scratch rows. The proof is dereferenced
        // only under gamutCheck, so a plan that sets it must come with a proof.
        return cmsCreateExtendedTransform(context, cmsUInt32Number(chain.count), profiles, blackPoint, intents,
                                          adaptation, chain.gamutCheck ? proof->GetCMSProfile() : nullptr,
                                          chain.gamutPosition, GetLittleCmsPacking(newSourceFormat).engineFormat,
                                          GetLittleCmsPacking(newDestinationFormat).engineFormat, withFlags);
    };
    cmsHTRANSFORM built = nullptr;
    if (TriesFloatPipeline(chain, options.precalculation, exact)) {
        // The first attempt allows optimisation and is kept only if the result is recognised as a
        // float pipeline transform. Otherwise it is deleted, and the build below runs with the
        // planned flags untouched.
        built = build(flags & ~cmsUInt32Number(cmsFLAGS_NOOPTIMIZE));
        if (built && !IsFloatPipelineTransform(built)) {
            cmsDeleteTransform(built);
            built = nullptr;
        }
    }
    if (!built) built = build(flags);
    // The transform keeps what it needs of the link.
    if (inkLink) cmsCloseProfile(inkLink);
    if (!built) {
        if (own) cmsDeleteContext(own);
        return false;
    }
    cmsTransform = built;
    // The context has to live as long as the transform, which reads its alarm codes at each
    // conversion, so the object takes it over here.
    ownContext = own;
    // DoTransform compares the formats of its images with these two and refuses others, even if
    // SetPixelTypes is called again later.
    builtSourceFormat = newSourceFormat;
    builtDestinationFormat = newDestinationFormat;
    return SetPixelTypes(newSourceType, newDestinationType);
}

}  // namespace vyr_internal
