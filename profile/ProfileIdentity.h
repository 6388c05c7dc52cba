// What decides whether two profiles are one: the folded lookup2 hash of their
// bytes and a SHA-256 digest of the same bytes. The hash is the visible key
// (GetHash, stored files, callers); it is 32 bits and not made to resist an
// adversary, so bytes can be searched that hash like any chosen profile. The
// digest can not be forged that way: two profiles with equal hashes and
// different digests are two profiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "profile/VYRColorManagementProfile.h"

constexpr std::size_t kVYRProfileDigestBytes = 32;

// SHA-256 (OpenSSL's libcrypto) of `length` bytes into `digest`; false when
// the digest could not be computed (no memory), and then `digest` is zero.
bool VYRComputeProfileDigest(const void* bytes, std::size_t length,
                             unsigned char digest[kVYRProfileDigestBytes]);

// The digest of no profile: all zero (no known bytes have this SHA-256).
extern const unsigned char kVYRNoProfileDigest[kVYRProfileDigestBytes];

inline bool VYRSameProfileDigest(const unsigned char* a, const unsigned char* b) {
    return std::memcmp(a, b, kVYRProfileDigestBytes) == 0;
}

// A profile's hash and digest as one validity test sees them: -2 and the
// zero digest when the profile is not valid.
struct VYRProfileIdentity {
    int32_t hash;
    const unsigned char* digest;

    bool operator==(const VYRProfileIdentity& other) const {
        return hash == other.hash && VYRSameProfileDigest(digest, other.digest);
    }
    bool operator!=(const VYRProfileIdentity& other) const { return !(*this == other); }
};

// The library's way in to a profile's digest, which is no part of the
// exported interface.
struct VYRProfileIdentityAccess {
    static VYRProfileIdentity Of(const VYRColorManagementProfile& profile) {
        static_assert(sizeof profile.contentDigest == kVYRProfileDigestBytes, "one SHA-256");
        if (!profile.IsOk()) return {kVYRNone, kVYRNoProfileDigest};
        return {profile.hash, profile.contentDigest};
    }
};
