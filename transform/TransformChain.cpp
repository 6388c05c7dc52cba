/*
 * Turns an intent and a set of options into an ordered list of profile steps, and then into the
 * Little CMS flags for it. Planning comes first, because the float-pipeline test and the flags
 * both read the planned chain's gamut check. Whether the chain is exact is decided apart, from the
 * CMYK profiles involved, and handed to both.
 */
#include "transform/TransformChain.h"

#include <lcms2.h>

namespace vyr_internal {

namespace {

constexpr uint32_t kRelativeColorimetric = 1;
constexpr uint32_t kAbsoluteColorimetric = 3;

// Has no bounds check: the longest plan, a soft proof with an ink limit, adds 4 + 1 steps and just
// fills kMaxSteps.
void Add(TransformChain* chain, ChainProfile profile, uint32_t intent, bool blackPoint,
         double adaptation) {
    chain->steps[chain->count++] = {profile, intent, blackPoint, adaptation};
}

}  // namespace

bool PlanTransformChain(uint32_t intent, const VYRTransformOptions& options, const ChainSpaces& spaces,
                        TransformChain* chain) {
    *chain = TransformChain{};
    // The chain is already reset here, so a refusal leaves it with no steps.
    if (intent > kAbsoluteColorimetric) return false;
    if (options.gamutCheck && !spaces.hasProof) return false;
    if (spaces.hasProof && options.proofingIntent > kAbsoluteColorimetric) return false;
    // NaN fails both comparisons.
    if (!(options.adaptationState >= 0.0 && options.adaptationState <= 1.0)) return false;
    // An ink limit of 0 means none and passes with any destination.
    if (options.inkLimit != 0 && (options.inkLimit > 400 || !spaces.destinationIsCmyk)) return false;
    // The unsigned cast turns a negative value into a huge one, so one comparison covers both
    // ends.
    if (uint32_t(options.precalculation) > uint32_t(VYRPrecalc_Exact)) return false;

    const bool bpc = options.blackPointCompensation;
    const double adaptation = options.adaptationState;
    Add(chain, ChainProfile::Source, intent, bpc, adaptation);
    if (spaces.hasProof) {
        Add(chain, ChainProfile::Proof, intent, bpc, adaptation);
        // The printer appears twice: the step before renders into it, this one reads its colours
        // back out, without black-point compensation.
        Add(chain, ChainProfile::Proof, kRelativeColorimetric, false, adaptation);
        Add(chain, ChainProfile::Destination, options.proofingIntent, false, adaptation);
        chain->gamutCheck = options.gamutCheck;
        chain->gamutPosition = 1;
    } else {
        Add(chain, ChainProfile::Destination, intent, bpc, adaptation);
    }
    if (options.inkLimit != 0) {
        // The link maps CMYK to CMYK; relative colorimetric passes its
        // device values through as they are.
        Add(chain, ChainProfile::InkLimit, kRelativeColorimetric, false, adaptation);
        chain->inkLimit = double(options.inkLimit);
    }
    for (int i = 0; i < 4; ++i) chain->alarm[i] = options.alarmColor[i];
    return true;
}

bool TriesFloatPipeline(const TransformChain& chain, VYRPrecalculation precalculation, bool exact) {
    return precalculation == VYRPrecalc_Automatic && exact && !chain.gamutCheck;
}

bool NeedsExactEvaluation(bool sourceIsCmyk, bool destinationIsCmyk, bool proofIsCmyk) {
    return sourceIsCmyk || destinationIsCmyk || proofIsCmyk;
}

uint32_t LittleCmsChainFlags(const TransformChain& chain, VYRPrecalculation precalculation,
                             bool exact) {
    uint32_t flags = chain.gamutCheck ? cmsFLAGS_GAMUTCHECK : 0;
    switch (precalculation) {
        // Without an exact chain the engine is left to its default optimisation.
        case VYRPrecalc_Automatic: return flags | (exact ? cmsFLAGS_NOOPTIMIZE : 0);
        case VYRPrecalc_HighResolution: return flags | cmsFLAGS_HIGHRESPRECALC;
        case VYRPrecalc_LowResolution: return flags | cmsFLAGS_LOWRESPRECALC;
        case VYRPrecalc_Exact: return flags | cmsFLAGS_NOOPTIMIZE;
        // Adds no precalculation flag, so only the gamut check can remain.
        case VYRPrecalc_Engine: break;
    }
    return flags;
}

}  // namespace vyr_internal
