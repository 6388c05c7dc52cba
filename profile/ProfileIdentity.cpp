/*
 * Hashes bytes with OpenSSL's SHA-256 and defines the all-zero digest that stands for no profile.
 */
#include "profile/ProfileIdentity.h"

#include <openssl/evp.h>

const unsigned char kVYRNoProfileDigest[kVYRProfileDigestBytes] = {};

bool VYRComputeProfileDigest(const void* bytes, std::size_t length,
                             unsigned char digest[kVYRProfileDigestBytes]) {
    unsigned int written = 0;
    const unsigned char empty = 0;
    // A null pointer is hashed as empty input, whatever `length` says.
    if (EVP_Digest(bytes ? bytes : &empty, bytes ? length : 0, digest, &written, EVP_sha256(), nullptr) == 1 &&
        written == kVYRProfileDigestBytes)
        return true;
    std::memset(digest, 0, kVYRProfileDigestBytes);
    return false;
}
