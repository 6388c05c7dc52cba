// The library's own profiles beyond the two built-ins: the named profiles
// (Display P3, BT.2020, BT.709, ProPhoto, linear sRGB) and profiles made from
// ITU-T H.273 code points, all written by the matrix/TRC writer. Also the
// reading of a profile's 'cicp' tag.
#pragma once

#include <cstdint>

#include "profile/ProfileIdentity.h"
#include "profile/VYRColorManagementTypes.h"

namespace vyr_internal::code_points {

// A library profile's bytes and identity, made once at first use and kept in
// static storage (no allocation). `length` is 0 when the profile could not be
// made; a digest that could not be computed then is computed again on demand.
struct LibraryProfile {
    unsigned char bytes[4096];
    uint32_t length;
    int32_t hash;
    bool digestOk;
    unsigned char digest[kVYRProfileDigestBytes];

    bool Digest(unsigned char out[kVYRProfileDigestBytes]) const;
};

// The named profile of an id (ProfileID_DisplayP3 .. ProfileID_LinearSRGB),
// or null for any other id.
const LibraryProfile* NamedProfile(VYRColorManagementProfileID id);

// What the code points stand for: a built-in or named profile's id
// (ProfileID_sRGB, ProfileID_DisplayP3 ...), ProfileID_CodePoints for a
// profile to be written, or ProfileID_None when the library does not know
// them.
VYRColorManagementProfileID Classify(const VYRCodePoints& codePoints);

// Writes the profile of code points that Classify gave ProfileID_CodePoints
// for; its size, 0 when it can not.
uint32_t WriteCodePointProfile(const VYRCodePoints& codePoints, unsigned char* out, uint32_t capacity);

// The code points of the built-in sRGB.
constexpr VYRCodePoints kSRGBCodePoints = {1, 13, 0, 1};

// Reads the 'cicp' tag of profile bytes; false when there is none or the
// bytes do not hold a well-formed one.
bool FindCodePointsTag(const void* bytes, uint32_t length, VYRCodePoints* out);

}  // namespace vyr_internal::code_points
