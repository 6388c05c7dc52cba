// Create with options on the ICM engine: the chain of profiles that the
// options ask for (transform/TransformChain.h), handed to the platform
// layer's creation with extras.
#include "host/utils/VYRTrace.h"
#include "platform/IcmProfile.h"
#include "profile/VYRColorManagementProfile.h"
#include "transform/TransformChain.h"
#include "transform/icm/IcmPlatformCalls.h"
#include "transform/icm/VYRColorManagementTransformICM.h"

namespace vyr_internal {

namespace {

constexpr const char* kCreate = "VYRColorManagementTransformICM::CreateWithOptions";
constexpr DWORD kCmykSignature = 0x434D594B;  // 'CMYK'

// False for a null profile and for one whose header cannot be read, so the optional proofing
// profile can be passed without a check.
bool IsCmyk(const VYRColorManagementProfile* profile) {
    PROFILEHEADER header;
    return profile && GetColorProfileHeader(profile->GetCMSProfile(), &header) &&
           header.phDataColorSpace == kCmykSignature;
}

// An intent above absolute colorimetric becomes perceptual, so the planner never refuses the main
// intent here. The proofing intent is not mapped and can still be refused.
DWORD MapIntent(uint32_t intent) { return intent <= INTENT_ABSOLUTE_COLORIMETRIC ? intent : INTENT_PERCEPTUAL; }

// Closes the ink-limiting link on every path once the platform holds its copy.
struct InkLink {
    // Null when no ink limit is asked, and then the destructor closes nothing.
    HPROFILE handle = nullptr;
    ~InkLink() {
        if (handle) CloseColorProfile(handle);
    }
};

}  // namespace

bool VYRColorManagementTransformICM::CreateWithOptionsOnEngine(
    const VYRColorManagementProfile* sourceProfile, const VYRPixelType* newSourceType,
    const VYRColorManagementProfile* destinationProfile, const VYRPixelType* newDestinationType,
    uint32_t intent, const VYRTransformOptions& options) {
    // The profile checks all come before Done(), so a bad profile returns with the existing
    // transform untouched.
    if (!sourceProfile || !sourceProfile->IsOk())
        return _vyrTraceError("bad input profile", kCreate, ".\\ColorManagementTransformICM(161)");
    if (!destinationProfile || !destinationProfile->IsOk())
        return _vyrTraceError("bad output profile", kCreate, ".\\ColorManagementTransformICM(162)");
    if (sourceProfile->GetAPI_ID() != API_ICM)
        return _vyrTraceError("not an ICM profile", kCreate, ".\\ColorManagementTransformICM(163)");
    if (destinationProfile->GetAPI_ID() != API_ICM)
        return _vyrTraceError("not an ICM profile", kCreate, ".\\ColorManagementTransformICM(164)");
    const VYRColorManagementProfile* proof = options.proofingProfile;
    // A null proofing profile is fine and means no soft proof; one that is given must be usable
    // and belong to this engine.
    if (proof && (!proof->IsOk() || proof->GetAPI_ID() != API_ICM))
        return _vyrTraceError("bad proofing profile", kCreate, ".\\ColorManagementTransformICM(165)");

    // From here on the previous engine transform and defaults are gone.
    Done();

    ChainSpaces spaces;
    spaces.destinationIsCmyk = IsCmyk(destinationProfile);
    spaces.hasProof = proof != nullptr;
    TransformChain chain;
    if (!PlanTransformChain(MapIntent(intent), options, spaces, &chain))
        return _vyrTraceError("options not possible for these profiles", kCreate,
                              ".\\ColorManagementTransformICM(170)");

    // Lives until the method returns, so the link's handle is still open when the platform call
    // reads it.
    InkLink ink;
    if (chain.inkLimit > 0) {
        // The planner has let through whole limits from 1 to 400 only, so the conversion from
        // double loses nothing.
        ink.handle = IcmCreateInkLimitingProfile(DWORD(chain.inkLimit));
        if (!ink.handle)
            return _vyrTraceError("no ink-limiting link", kCreate, ".\\ColorManagementTransformICM(175)");
    }

    // Four parallel arrays, one entry per step. Only the first chain.count entries are set: 2 for
    // a plain chain, 5 for a soft proof with an ink limit.
    HPROFILE profiles[TransformChain::kMaxSteps];
    DWORD intents[TransformChain::kMaxSteps];
    BOOL blackPoint[TransformChain::kMaxSteps];
    double adaptation[TransformChain::kMaxSteps];
    for (int i = 0; i < chain.count; ++i) {
        const ChainStep& step = chain.steps[i];
        switch (step.profile) {
            case ChainProfile::Source: profiles[i] = sourceProfile->GetCMSProfile(); break;
            // Not null here, as the planner adds Proof steps only when hasProof is set.
            case ChainProfile::Proof: profiles[i] = proof->GetCMSProfile(); break;
            case ChainProfile::Destination: profiles[i] = destinationProfile->GetCMSProfile(); break;
            case ChainProfile::InkLimit: profiles[i] = ink.handle; break;
        }
        intents[i] = step.intent;
        blackPoint[i] = step.blackPoint ? 1 : 0;
        adaptation[i] = step.adaptation;
    }
    ICMTRANSFORMEXTRAS extras{};
    // The extras point into these local arrays rather than holding copies, so the arrays must stay
    // in scope through the creation call.
    extras.blackPointCompensation = blackPoint;
    extras.adaptationStates = adaptation;
    // The gamut is checked against the proofing profile, the second of the chain.
    extras.gamutProfile = chain.gamutCheck ? 2 : 0;
    // gamutProfile counts from 1, with 0 for no check, while chain.steps counts from 0: the
    // proofing profile is steps[1] and so number 2.
    extras.gamutPosition = chain.gamutCheck ? chain.gamutPosition : 0;
    for (int i = 0; i < 16; ++i) extras.alarm[i] = chain.alarm[i];
    // One CMYK profile among the three is enough to make the chain exact.
    const bool exact = NeedsExactEvaluation(IsCmyk(sourceProfile), spaces.destinationIsCmyk, IsCmyk(proof));
    // The gamut check is asked through gamutProfile; the rest are the
    // precalculation's flags.
    TransformChain plain = chain;
    // Cleared on a copy, which keeps cmsFLAGS_GAMUTCHECK out of engineFlags; chain itself keeps
    // the setting for the float-pipeline test below.
    plain.gamutCheck = false;
    extras.engineFlags = LittleCmsChainFlags(plain, options.precalculation, exact);
    // Takes chain, not plain: with the gamut check cleared, the test would ask for the float
    // pipeline on a chain that has one.
    extras.tryFloatPipeline = TriesFloatPipeline(chain, options.precalculation, exact) ? 1 : 0;

    // Both counts are chain.count because every profile has an intent of its own.
    hTransform = IcmPlatform().createMultiProfileTransformWithExtras(
        profiles, DWORD(chain.count), intents, DWORD(chain.count), BEST_MODE, INDEX_DONT_CARE, &extras);
    if (!hTransform)
        return _vyrTraceError("CreateMultiProfileTransform() failed", kCreate,
                              ".\\ColorManagementTransformICM(189)");
    // The pixel types are set only once the engine transform exists, and their result decides the
    // method's.
    return SetPixelTypes(newSourceType, newDestinationType);
}

}  // namespace vyr_internal
