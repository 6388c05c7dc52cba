/*
 * Builds comparable keys for transforms out of profile digests, an intent and options. A profile's
 * bytes go through DigestOf first, and the digests then go to Between or FromLab, which fill a
 * fresh key and leave what their route does not use at its defaults. Those defaults matter because
 * operator== compares the unused fields too.
 */
#include "cli/pipeline/ConversionKey.h"

#include <openssl/evp.h>

#include <cstring>

namespace vyr_cli {

ProfileDigest DigestOf(const std::vector<unsigned char>& bytes) {
    ProfileDigest digest{};
    unsigned int written = 0;
    // An empty vector may give a null data pointer, so a real byte stands in for it; the size
    // passed is still 0 and that byte is not hashed.
    const unsigned char empty = 0;
    if (EVP_Digest(bytes.empty() ? &empty : bytes.data(), bytes.size(), digest.data(), &written, EVP_sha256(),
                   nullptr) != 1 ||
        written != digest.size())
        digest.fill(0);
    return digest;
}

ConversionKey ConversionKey::Between(VYRColorManagementAPI_ID engine, const ConversionProfiles& profiles,
                                     uint32_t intent, int bits, int sourceColours, int destinationColours,
                                     const VYRTransformOptions* options) {
    ConversionKey key;
    key.route = Route::Profiles;
    key.engine = int(engine);
    key.source = profiles.source;
    key.destination = profiles.destination;
    key.intent = intent;
    key.bits = bits;
    key.sourceColours = sourceColours;
    key.destinationColours = destinationColours;
    if (options) {
        key.withOptions = true;
        key.blackPoint = options->blackPointCompensation;
        key.hasProof = options->proofingProfile != nullptr;
        // Without a proofing profile the digest stays at its default, so whatever the caller left
        // in profiles.proof cannot make two like conversions differ.
        if (key.hasProof) key.proof = profiles.proof;
        key.proofingIntent = options->proofingIntent;
        key.gamutCheck = options->gamutCheck;
        std::memcpy(key.alarm, options->alarmColor, sizeof key.alarm);
        key.adaptation = options->adaptationState;
        key.inkLimit = options->inkLimit;
        key.precalculation = uint32_t(options->precalculation);
    }
    return key;
}

ConversionKey ConversionKey::FromLab(const ProfileDigest& destination, uint32_t intent, int bits,
                                     int destinationColours, bool alpha, bool blackPoint) {
    ConversionKey key;
    key.route = Route::FromLab;
    key.engine = int(API_LCMS);
    key.destination = destination;
    key.intent = intent;
    key.bits = bits;
    // The three samples are L, a and b. withOptions stays false on this route even when blackPoint
    // is set.
    key.sourceColours = 3;
    key.destinationColours = destinationColours;
    key.alpha = alpha;
    key.blackPoint = blackPoint;
    return key;
}

// Compares field by field, since padding bytes between the members would make a memcmp of the
// whole struct unreliable. A field added to the key must be added here too, or conversions that
// differ in it would compare equal.
bool ConversionKey::operator==(const ConversionKey& o) const {
    return route == o.route && engine == o.engine && source == o.source && destination == o.destination &&
           proof == o.proof && intent == o.intent && bits == o.bits && sourceColours == o.sourceColours &&
           destinationColours == o.destinationColours && alpha == o.alpha && withOptions == o.withOptions &&
           blackPoint == o.blackPoint && hasProof == o.hasProof && gamutCheck == o.gamutCheck &&
           proofingIntent == o.proofingIntent && inkLimit == o.inkLimit && precalculation == o.precalculation &&
           std::memcmp(alarm, o.alarm, sizeof alarm) == 0 && adaptation == o.adaptation;
}

}  // namespace vyr_cli
