// The part of a cache entry's key that says how its transform was built: by
// the plain GetTransform (Create with intent 0), or with an intent and
// options, the proofing profile named by its identity as the pair's
// profiles are. Two requests share an entry only when these are equal.
#pragma once

#include <cstdint>
#include <cstring>

#include "profile/ProfileIdentity.h"
#include "transform/VYRTransformOptions.h"

struct TransformOptionsKey {
    bool withOptions = false;  // false: built by Create, every field below zero
    uint32_t intent = 0;
    bool blackPointCompensation = false;
    bool hasProof = false;
    int32_t proofHash = 0;
    unsigned char proofDigest[kVYRProfileDigestBytes] = {};
    uint32_t proofingIntent = 0;
    bool gamutCheck = false;
    uint16_t alarmColor[4] = {};
    double adaptationState = 0;
    uint32_t inkLimit = 0;
    uint32_t precalculation = 0;

    static TransformOptionsKey Plain() { return TransformOptionsKey{}; }

    static TransformOptionsKey Of(uint32_t intent, const VYRTransformOptions& options) {
        TransformOptionsKey key;
        key.withOptions = true;
        // Both engines take every intent past absolute colorimetric as perceptual.
        key.intent = intent <= 3 ? intent : 0;
        key.blackPointCompensation = options.blackPointCompensation;
        if (options.proofingProfile) {
            const VYRProfileIdentity proof = VYRProfileIdentityAccess::Of(*options.proofingProfile);
            key.hasProof = true;
            key.proofHash = proof.hash;
            std::memcpy(key.proofDigest, proof.digest, kVYRProfileDigestBytes);
        }
        key.proofingIntent = options.proofingIntent;
        key.gamutCheck = options.gamutCheck;
        for (int i = 0; i < 4; ++i) key.alarmColor[i] = options.alarmColor[i];
        key.adaptationState = options.adaptationState;
        key.inkLimit = options.inkLimit;
        key.precalculation = uint32_t(options.precalculation);
        return key;
    }

    bool operator==(const TransformOptionsKey& o) const {
        return withOptions == o.withOptions && intent == o.intent &&
               blackPointCompensation == o.blackPointCompensation && hasProof == o.hasProof &&
               proofHash == o.proofHash && VYRSameProfileDigest(proofDigest, o.proofDigest) &&
               proofingIntent == o.proofingIntent && gamutCheck == o.gamutCheck &&
               std::memcmp(alarmColor, o.alarmColor, sizeof alarmColor) == 0 &&
               adaptationState == o.adaptationState && inkLimit == o.inkLimit &&
               precalculation == o.precalculation;
    }
};
