// What a transform is built with beyond its two profiles, pixel types and
// intent: black-point compensation, a soft proof through a printer's profile
// with a gamut check, the observer's adaptation state for absolute
// colorimetric, ink limiting of CMYK output and the precalculation.
//
// A plain record: value-initialised (VYRTransformOptions{}) it asks for what
// Create builds, except for the precalculation, whose default lets the
// library choose (see VYRPrecalculation). Pass it to
// VYRColorManagementTransform::CreateWithOptions, or to the transform
// cache's GetTransform with options, whose key covers every field (the
// proofing profile by its identity, as the two profiles of the pair).
#pragma once

#include <cstdint>

class VYRColorManagementProfile;

// How the engine evaluates the joined profiles.
enum VYRPrecalculation : uint32_t {
    // The library's choice: the engine's own, except where that is known to
    // stray from the exact evaluation by more than 2 codes at 8 bits: chains
    // with a CMYK profile, whose joined tables no grid of Little CMS's
    // follows closely, are evaluated exactly, through the library's float
    // pipeline where it takes the chain, else as VYRPrecalc_Exact.
    VYRPrecalc_Automatic = 0,
    // The engine's own optimisation, as Create builds (Little CMS flags 0;
    // the library context's plug-ins take the transforms they take).
    VYRPrecalc_Engine = 1,
    // A finer grid (Little CMS's cmsFLAGS_HIGHRESPRECALC): slower to build.
    VYRPrecalc_HighResolution = 2,
    // A coarser grid (cmsFLAGS_LOWRESPRECALC): faster to build, less exact.
    VYRPrecalc_LowResolution = 3,
    // No precalculation: every pixel through the profiles' own stages
    // (cmsFLAGS_NOOPTIMIZE). Exact, and several times slower.
    VYRPrecalc_Exact = 4,
};

struct VYRTransformOptions {
    // Black-point compensation: the source's black mapped to the
    // destination's (to the proofing profile's in a soft proof), so that
    // shadows keep their detail on paper instead of blocking up.
    bool blackPointCompensation = false;

    // Soft proof: the colours the printer of this profile would print,
    // rendered with the transform's intent, shown on the destination with
    // proofingIntent (relative or absolute colorimetric, as a photographer
    // judges paper white). Null: no proof. Must be valid and of the
    // transform's engine.
    const VYRColorManagementProfile* proofingProfile = nullptr;
    uint32_t proofingIntent = 1;  // INTENT_RELATIVE_COLORIMETRIC

    // With a proofing profile: colours the printer cannot hold are written
    // as alarmColor instead (16-bit samples of the destination's colour
    // space, 0..65535; the first channels are used). Without a proofing
    // profile, Create fails.
    bool gamutCheck = false;
    uint16_t alarmColor[4] = {0x7F00, 0x7F00, 0x7F00, 0};

    // How far the observer adapts to the media white under absolute
    // colorimetric: 1 full adaptation (the engine's default), 0 none.
    double adaptationState = 1.0;

    // CMYK output only: no pixel's total ink (C+M+Y+K) above this, in percent
    // (1..400). 0 means no limit; a limit with output of another colour
    // space makes Create fail.
    uint32_t inkLimit = 0;

    VYRPrecalculation precalculation = VYRPrecalc_Automatic;
};
