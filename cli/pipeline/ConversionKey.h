// Everything that decides the transform a BandConverter builds, so that two
// conversions with equal keys can share one transform: the route (between
// two profiles, or from CIELab), the engine, the SHA-256 digests of the
// profiles' bytes (source, destination, printer of a soft proof), the
// intents, the options and the samples on each side. The image's width and
// its premultiplied alpha stay out: the converter applies them around the
// transform. An alpha sample is part of the key on the CIELab route only,
// where Little CMS itself carries it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "profile/VYRColorManagementTypes.h"
#include "transform/VYRTransformOptions.h"

namespace vyr_cli {

using ProfileDigest = std::array<unsigned char, 32>;

// The SHA-256 digest of a profile's bytes (OpenSSL's libcrypto).
ProfileDigest DigestOf(const std::vector<unsigned char>& bytes);

// The digests of the profiles of a conversion between two profiles; `proof`
// only for a soft proof.
struct ConversionProfiles {
    ProfileDigest source{}, destination{}, proof{};
};

struct ConversionKey {
    enum class Route : uint8_t { Profiles, FromLab };
    Route route = Route::Profiles;
    int engine = 0;
    ProfileDigest source{}, destination{}, proof{};
    uint32_t intent = 0;
    int bits = 8, sourceColours = 3, destinationColours = 3;
    bool alpha = false;
    // The transform's options, all zero when it was built without them.
    bool withOptions = false, blackPoint = false, hasProof = false, gamutCheck = false;
    uint32_t proofingIntent = 0, inkLimit = 0, precalculation = 0;
    uint16_t alarm[4] = {};
    double adaptation = 0;

    // A transform between two profiles on `engine`; `options` null for one
    // built without options (its proofing profile is named by
    // `profiles.proof`).
    static ConversionKey Between(VYRColorManagementAPI_ID engine, const ConversionProfiles& profiles,
                                 uint32_t intent, int bits, int sourceColours, int destinationColours,
                                 const VYRTransformOptions* options);
    // A transform from CIELab samples into the profile of `destination`.
    static ConversionKey FromLab(const ProfileDigest& destination, uint32_t intent, int bits,
                                 int destinationColours, bool alpha, bool blackPoint);

    bool operator==(const ConversionKey& other) const;
    bool operator!=(const ConversionKey& other) const { return !(*this == other); }
};

}  // namespace vyr_cli
