// The chain of profiles that a transform with options joins, worked out once
// for both engines so that they compute alike.
//
//   plain:        source -> destination
//   soft proof:   source -> printer -> printer -> destination
//                 (the image rendered to the printer with the intent and
//                 black-point compensation asked, the printer's colours
//                 shown on the destination relative colorimetrically into
//                 the printer and with the proofing intent out of it), the
//                 gamut checked against the printer at the first join
//   ink limiting: ... -> destination -> ink-limiting link (CMYK to CMYK)
//
// Little CMS's own proofing transform and tificc build the same chains.
#pragma once

#include <cstdint>

#include "transform/VYRTransformOptions.h"

namespace vyr_internal {

enum class ChainProfile { Source, Proof, Destination, InkLimit };

struct ChainStep {
    ChainProfile profile;
    uint32_t intent;      // 0..3
    bool blackPoint;      // black-point compensation into this profile
    double adaptation;    // observer adaptation state
};

struct TransformChain {
    static constexpr int kMaxSteps = 5;
    int count = 0;
    ChainStep steps[kMaxSteps] = {};
    bool gamutCheck = false;
    uint32_t gamutPosition = 0;  // the join after which the gamut is checked
    uint16_t alarm[16] = {};      // alarm samples of the destination, 16-bit
    double inkLimit = 0;          // percent; 0 none
};

// The colour spaces that decide what a chain can be.
struct ChainSpaces {
    bool destinationIsCmyk = false;
    bool hasProof = false;
};

// The chain for an intent (0..3 after the engine's mapping) and options;
// false for options that cannot be honoured (a gamut check without a proofing
// profile, an ink limit outside 1..400 or without CMYK output, a proofing
// intent or adaptation state out of range).
bool PlanTransformChain(uint32_t intent, const VYRTransformOptions& options, const ChainSpaces& spaces,
                        TransformChain* chain);

// Whether a chain is evaluated exactly under VYRPrecalc_Automatic: one with a
// CMYK profile, where Little CMS's default grid strays from the exact
// evaluation by up to 10-70 codes at 8 bits and its finer grids (high-res, or
// up to 65 points) by nearly as much (bench/cmyk_accuracy_bench.cpp).
bool NeedsExactEvaluation(bool sourceIsCmyk, bool destinationIsCmyk, bool proofIsCmyk);

// Whether an exact chain is first built without Little CMS's
// no-optimisation flag, for the library context's float-pipeline plug-in,
// which evaluates the profiles' own stages (as exactly, several times
// faster) but is not asked under that flag: kept when the plug-in took it,
// else built again with the flag (LittleCmsChainFlags). A gamut check, which
// the plug-in never takes, goes straight to the flag.
bool TriesFloatPipeline(const TransformChain& chain, VYRPrecalculation precalculation, bool exact);

// The Little CMS flags of a chain (both engines build on Little CMS): the
// precalculation (for an exact chain, the no-optimisation flag), and the
// gamut check.
uint32_t LittleCmsChainFlags(const TransformChain& chain, VYRPrecalculation precalculation,
                             bool exact);

}  // namespace vyr_internal
