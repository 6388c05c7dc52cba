/*
 * Turns profile ids and code points into matrix/TRC definitions and has the ICC writer make bytes
 * from them. A fixed id goes through DefinitionOf and MakeNamed into a static LibraryProfile that
 * NamedProfile hands out. Loose code points go through Classify, and known ones without an id of
 * their own are written by WriteCodePointProfile into the caller's buffer. Both routes draw on the
 * same primaries table. FindCodePointsTag works the other way, checking the tag table and the tag
 * against the given length before reading them.
 */
#include "profile/CodePointProfiles.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "profile/MatrixTrcProfileWriter.h"
#include "profile/TransferFunctions.h"
#include "profile/VYRColorManagementProfile.h"

namespace vyr_internal::code_points {
namespace {

using vyr_internal::icc_writer::Chromaticity;
using vyr_internal::icc_writer::MatrixTrcDefinition;
using vyr_internal::icc_writer::ToneCurve;

struct Primaries {
    uint8_t code;
    const char* name;
    // The white is held per row because codes 11 and 12 share red, green and blue and differ only
    // there.
    Chromaticity red, green, blue, white;
};

constexpr Chromaticity kD65 = {0.3127, 0.3290};

// ITU-T H.273 table 2.
const Primaries kPrimaries[] = {
    {1, "BT.709", {0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}, kD65},
    {5, "BT.470 System B, G", {0.64, 0.33}, {0.29, 0.60}, {0.15, 0.06}, kD65},
    {6, "SMPTE 170M", {0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}, kD65},
    {9, "BT.2020", {0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}, kD65},
    {11, "DCI-P3", {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, {0.314, 0.351}},
    {12, "Display P3", {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, kD65},
};

// Null for a code without a row. DefinitionOf dereferences the result unchecked for codes 1, 9 and
// 12, so those rows must stay.
const Primaries* PrimariesFor(uint8_t code) {
    for (const Primaries& p : kPrimaries)
        if (p.code == code) return &p;
    return nullptr;
}

const char* TransferName(uint8_t code) {
    switch (code) {
        case 1:
        case 6:
        case 14:
        case 15: return "BT.709 curve";
        case 4: return "gamma 2.2";
        case 5: return "gamma 2.8";
        case 8: return "linear";
        case 13: return "sRGB curve";
        case 16: return "PQ, 203 cd/m2 white";
        case 18: return "HLG, 203 cd/m2 white";
        default: return "";
    }
}

// One curve under four codes: Classify gives 9/14 the same id as 9/1, so the profile for it
// carries a 'cicp' tag that says 9/1.
bool IsBT709Curve(uint8_t transfer) { return transfer == 1 || transfer == 6 || transfer == 14 || transfer == 15; }

double DecodeProPhoto(double v) { return v <= 0 ? 0 : std::pow(v, 1.8); }

// The curve holds the function, not its values: the writer calls it at i / (samples - 1), so fewer
// than 2 samples are refused. The gamma of 0 is not read for this kind.
ToneCurve SampledCurve(vyr_internal::transfer::Decoder decode, uint32_t samples) {
    return {ToneCurve::kSampled, 0, decode, samples};
}

// The `true` makes the writer add a 'cicp' tag. The description pointer is passed on as it is, so
// its text must live until the profile is written.
MatrixTrcDefinition FromPrimaries(const char* description, const char* copyright, const Primaries& p, ToneCurve curve,
                                  VYRCodePoints codePoints) {
    return {description, copyright, p.red, p.green, p.blue, p.white, curve, true,
            {codePoints.colourPrimaries, codePoints.transferCharacteristics, codePoints.matrixCoefficients,
             codePoints.videoFullRangeFlag}};
}

const char* const kCopyright = "No copyright, use freely. Built by vyrcolor from the published colorimetry.";

// For an id outside the switch the result is false and `out` is left untouched.
bool DefinitionOf(VYRColorManagementProfileID id, MatrixTrcDefinition& out) {
    switch (id) {
        case ProfileID_DisplayP3:
            out = FromPrimaries("Display P3 built-in (P3-D65, sRGB curve)", kCopyright, *PrimariesFor(12),
                                SampledCurve(vyr_internal::transfer::DecodeSRGB, 1024), {12, 13, 0, 1});
            return true;
        case ProfileID_Rec2020:
            out = FromPrimaries("Rec. ITU-R BT.2020 built-in", kCopyright, *PrimariesFor(9),
                                SampledCurve(vyr_internal::transfer::DecodeBT709, 1024), {9, 1, 0, 1});
            return true;
        case ProfileID_Rec709:
            out = FromPrimaries("Rec. ITU-R BT.709 built-in", kCopyright, *PrimariesFor(1),
                                SampledCurve(vyr_internal::transfer::DecodeBT709, 1024), {1, 1, 0, 1});
            return true;
        case ProfileID_LinearSRGB:
            out = FromPrimaries("Linear sRGB built-in", kCopyright, *PrimariesFor(1),
                                {ToneCurve::kIdentity, 0, nullptr, 0}, {1, 8, 0, 1});
            return true;
        case ProfileID_ProPhoto:
            // ROMM RGB (ISO 22028-2) primaries and D50 white with the plain
            // power 1.8 that ProPhoto profiles use; H.273 has no code for it.
            out = {"ProPhoto RGB built-in (ROMM, gamma 1.8)",
                   kCopyright,
                   {0.7347, 0.2653},
                   {0.1596, 0.8404},
                   {0.0366, 0.0001},
                   {0.3457, 0.3585},
                   SampledCurve(DecodeProPhoto, 1024),
                   false,
                   {}};
            return true;
        default: return false;
    }
}

LibraryProfile MakeNamed(VYRColorManagementProfileID id) {
    LibraryProfile profile{};
    MatrixTrcDefinition definition{};
    // A 1024-sample curve takes 12 + 2 * 1024 = 2060 bytes and is stored once for all three
    // channels, so it fits the 4096-byte array. With 4096 samples the curve alone would need 8204
    // bytes and the length would be 0.
    if (DefinitionOf(id, definition))
        profile.length = vyr_internal::icc_writer::WriteMatrixTrcProfile(definition, profile.bytes, sizeof profile.bytes);
    profile.hash = VYRColorManagementProfile::ComputeHash(profile.bytes, profile.length);
    profile.digestOk = profile.length && VYRComputeProfileDigest(profile.bytes, profile.length, profile.digest);
    return profile;
}

}  // namespace

bool LibraryProfile::Digest(unsigned char out[kVYRProfileDigestBytes]) const {
    // The retry writes to `out` and leaves the shared object unchanged, so callers on several
    // threads do not race on it.
    if (!digestOk) return length && VYRComputeProfileDigest(bytes, length, out);
    std::memcpy(out, digest, kVYRProfileDigestBytes);
    return true;
}

// A non-null result can still have length 0, so callers must check the length before using the
// bytes.
const LibraryProfile* NamedProfile(VYRColorManagementProfileID id) {
    // Each made once, at its first use (thread-safe static initialisation).
    switch (id) {
        case ProfileID_DisplayP3: {
            // Each case needs its own static: a single one would keep the profile of whichever id
            // came first.
            static const LibraryProfile p = MakeNamed(id);
            return &p;
        }
        case ProfileID_Rec2020: {
            static const LibraryProfile p = MakeNamed(id);
            return &p;
        }
        case ProfileID_Rec709: {
            static const LibraryProfile p = MakeNamed(id);
            return &p;
        }
        case ProfileID_ProPhoto: {
            static const LibraryProfile p = MakeNamed(id);
            return &p;
        }
        case ProfileID_LinearSRGB: {
            static const LibraryProfile p = MakeNamed(id);
            return &p;
        }
        default: return nullptr;
    }
}

VYRColorManagementProfileID Classify(const VYRCodePoints& cp) {
    // WriteCodePointProfile uses both lookups without a null check and relies on this test.
    if (!PrimariesFor(cp.colourPrimaries) || !vyr_internal::transfer::DecoderFor(cp.transferCharacteristics))
        return ProfileID_None;
    // Narrow-range RGB has offsets that no matrix/TRC profile can hold.
    if (cp.matrixCoefficients == 0 && cp.videoFullRangeFlag == 0) return ProfileID_None;
    if (cp.videoFullRangeFlag > 1) return ProfileID_None;
    const uint8_t p = cp.colourPrimaries, t = cp.transferCharacteristics;
    // The pairs do not overlap, so their order is free. Matrix and range no longer count here:
    // 1/13 with matrix 1 and range 0 is still sRGB.
    if (p == 1 && t == 13) return ProfileID_sRGB;
    if (p == 12 && t == 13) return ProfileID_DisplayP3;
    if (p == 9 && IsBT709Curve(t)) return ProfileID_Rec2020;
    if (p == 1 && IsBT709Curve(t)) return ProfileID_Rec709;
    if (p == 1 && t == 8) return ProfileID_LinearSRGB;
    return ProfileID_CodePoints;
}

uint32_t WriteCodePointProfile(const VYRCodePoints& cp, unsigned char* out, uint32_t capacity) {
    if (Classify(cp) != ProfileID_CodePoints) return 0;
    const Primaries& primaries = *PrimariesFor(cp.colourPrimaries);
    const uint8_t transfer = cp.transferCharacteristics;
    char description[128];
    std::snprintf(description, sizeof description, "%s, %s built-in (code points %u/%u/0)", primaries.name,
                  TransferName(transfer), unsigned(cp.colourPrimaries), unsigned(transfer));
    // HDR curves take 4096 samples, the most the writer accepts, so `capacity` must be well above
    // the 8204 bytes of the curve tag.
    const ToneCurve curve = transfer == 8 ? ToneCurve{ToneCurve::kIdentity, 0, nullptr, 0}
                            : vyr_internal::transfer::IsHDRTransfer(transfer)
                                ? SampledCurve(vyr_internal::transfer::DecoderFor(transfer), 4096)
                                : SampledCurve(vyr_internal::transfer::DecoderFor(transfer), 1024);
    // Matrix 0 and full range are written whatever `cp` holds, because the profile describes RGB
    // values.
    const MatrixTrcDefinition definition =
        FromPrimaries(description, kCopyright, primaries, curve, {cp.colourPrimaries, transfer, 0, 1});
    return vyr_internal::icc_writer::WriteMatrixTrcProfile(definition, out, capacity);
}

namespace {

uint32_t BE32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

constexpr uint32_t kSigCicp = 0x63696370;  // 'cicp', both the tag and its type

}  // namespace

bool FindCodePointsTag(const void* data, uint32_t length, VYRCodePoints* out) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (!bytes || length < 132) return false;
    const uint32_t count = BE32(bytes + 128);
    // Dividing keeps 12 * i from overflowing below: 4096 bytes leave room for at most (4096 - 132)
    // / 12 = 330 entries.
    if (count > (length - 132) / 12) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* entry = bytes + 132 + 12 * i;
        if (BE32(entry) != kSigCicp) continue;
        const uint32_t offset = BE32(entry + 4), size = BE32(entry + 8);
        // Subtracting avoids a wrapped sum: offset 0xFFFFFFF0 plus size 0x20 would come out as
        // 0x10 and pass.
        if (size < 12 || offset > length || size > length - offset) return false;
        const unsigned char* tag = bytes + offset;
        if (BE32(tag) != kSigCicp) return false;
        // The values follow 4 bytes of type and 4 reserved bytes. A null `out` only asks whether
        // the tag exists.
        if (out) *out = {tag[8], tag[9], tag[10], tag[11]};
        return true;
    }
    return false;
}

}  // namespace vyr_internal::code_points
