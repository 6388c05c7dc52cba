/*
 * Implements a profile object that holds at most one engine handle, with a hash, a digest and, for
 * some sources, a copy of the profile bytes. The creation methods empty the object through Done,
 * open bytes with OpenBytes or adopt a handle, then set the identity and id; a failure leaves the
 * object empty. Validity is asked of the engine through IsOk, and queries answer as for no profile
 * when it says no. Comparison uses hash and digest, with a shortcut by id for the two built-in
 * profiles.
 */
#include "profile/VYRColorManagementProfile.h"

#include "host/icc/BuiltinProfiles.h"
#include "host/utils/VYRStream.h"
#include "profile/CodePointProfiles.h"
#include "profile/Lookup2Hash.h"
#include "profile/ProfileEngine.h"
#include "profile/ProfileIdentity.h"
#include "profile/MatrixTrcProfileWriter.h"
#include "profile/TransferFunctions.h"

#include <cstring>

using namespace vyr_internal;

namespace engine = vyr_internal::profile_engine;

namespace {

// Signatures are four ASCII characters, the first in the highest byte: 0x52 is 'R' and the final
// 0x20 a space.
constexpr uint32_t kSigRgbData = 0x52474220;       // 'RGB '
constexpr uint32_t kSigInputClass = 0x73636E72;    // 'scnr'
constexpr uint32_t kSigDisplayClass = 0x6D6E7472;  // 'mntr'
constexpr uint32_t kSigOutputClass = 0x70727472;   // 'prtr'

enum HeaderField { kColorSpace, kDeviceClass };

// The constructor stores the resolved engine, so objects made with API_Default and API_ICM count
// as one engine in IsSameAs and GetCMSProfile.
VYRColorManagementAPI_ID EngineOf(VYRColorManagementAPI_ID api) {
    return api == API_Default ? API_ICM : api;
}

// A built-in profile's hash and digest. They never change, so each is worked
// out once, at its first use; a digest that could not be computed then (no
// memory) is computed again whenever it is asked for.
struct BuiltinIdentity {
    const unsigned char* bytes;
    uint32_t length;
    int32_t hash;
    bool digestOk;
    unsigned char digest[kVYRProfileDigestBytes];

    // Copies the stored digest, or works it out straight into `out` without storing it, so the
    // shared object stays unchanged after construction.
    bool Digest(unsigned char out[kVYRProfileDigestBytes]) const {
        if (!digestOk) return VYRComputeProfileDigest(bytes, length, out);
        std::memcpy(out, digest, kVYRProfileDigestBytes);
        return true;
    }
};

BuiltinIdentity IdentityOf(const unsigned char* bytes, uint32_t length) {
    BuiltinIdentity identity{bytes, length, VYRColorManagementProfile::ComputeHash(bytes, length), false, {}};
    identity.digestOk = VYRComputeProfileDigest(bytes, length, identity.digest);
    return identity;
}

const BuiltinIdentity& BuiltinSRGB() {
    // A function-local static is initialised once, even when several threads arrive together.
    static const BuiltinIdentity identity = IdentityOf(sRGB_ICC, kSRGBProfileBytes);
    return identity;
}

const BuiltinIdentity& BuiltinAdobeRGB() {
    static const BuiltinIdentity identity = IdentityOf(AdobeRGB_ICC, kAdobeRGBProfileBytes);
    return identity;
}

}  // namespace

// ---- construction, copies, release ------------------------------------------

VYRColorManagementProfile::VYRColorManagementProfile(VYRColorManagementAPI_ID api) {
    iccProfile = {0, nullptr};
    apiID = EngineOf(api);
    ownsHandle = false;
    Init();
}

VYRColorManagementProfile::~VYRColorManagementProfile() { Done(); }

VYRColorManagementProfile::VYRColorManagementProfile(const VYRColorManagementProfile& other)
    : VYRColorManagementProfile(other.apiID) {
    CopyFrom(other);
}

VYRColorManagementProfile& VYRColorManagementProfile::operator=(const VYRColorManagementProfile& other) {
    if (this == &other) return *this;
    // Done must run before apiID changes, because the old handle has to be closed by the engine
    // that opened it. Without the self-assignment test above, it would also release the source.
    Done();
    apiID = other.apiID;
    CopyFrom(other);
    return *this;
}

// Gives this (empty) object its own handle and bytes for the profile `other`
// holds, so that each of the two releases only what it owns.
void VYRColorManagementProfile::CopyFrom(const VYRColorManagementProfile& other) {
    if (!other.IsOk()) return;
    switch (other.profileID) {
        case ProfileID_sRGB: Create_sRGB(); break;
        case ProfileID_AdobeRGB: Create_AdobeRGB(); break;
        case ProfileID_File:
        case ProfileID_ICC:
        case ProfileID_DisplayP3:
        case ProfileID_Rec2020:
        case ProfileID_Rec709:
        case ProfileID_ProPhoto:
        case ProfileID_LinearSRGB:
        case ProfileID_CodePoints:
            // Creating from the kept bytes sets ProfileID_ICC, so the source's id, such as
            // ProfileID_File, is put back.
            if (CreateFromVYRICCProfile(&other.iccProfile)) profileID = other.profileID;
            break;
        // An adopted handle has ProfileID_None and no kept bytes. The engine makes a second
        // handle, which this object owns even when the source only borrowed its own.
        default: {
            void* handle = engine::Reopen(apiID, other.cmsHandle);
            if (handle && engine::IsValid(apiID, handle)) {
                cmsHandle = handle;
                ownsHandle = true;
                profileID = other.profileID;
            } else if (handle) {
                engine::Close(apiID, handle);
            }
            break;
        }
    }
    if (IsOk()) {
        // Taking the source's identity, rather than working one out from the new handle, makes the
        // copy compare as the same profile.
        hash = other.hash;
        std::memcpy(contentDigest, other.contentDigest, sizeof contentDigest);
    }
}

bool VYRColorManagementProfile::Destroy() { return Done(); }

bool VYRColorManagementProfile::Done() {
    // A borrowed handle is left open for its owner, while the byte copy belongs to this object and
    // is released either way. Init then clears the fields, so a second Done finds nothing to
    // release.
    if (IsOk()) {
        if (ownsHandle) engine::Close(apiID, cmsHandle);
        VYRICCProfile_Destroy(iccProfile);
    }
    return Init();
}

// Overwrites the fields without releasing anything; a handle or bytes still held must go through
// Done instead.
bool VYRColorManagementProfile::Init() {
    cmsHandle = nullptr;
    hash = kVYRNone;
    std::memset(contentDigest, 0, sizeof contentDigest);
    profileID = ProfileID_None;
    VYRICCProfile_Reset(iccProfile);
    ownsHandle = false;
    return true;
}

bool VYRColorManagementProfile::Reset() { return Init(); }

// ---- creation ---------------------------------------------------------------

bool VYRColorManagementProfile::OpenBytes(const void* bytes, uint32_t length, bool requireValidFlag) {
    void* handle = engine::Open(apiID, bytes, length, requireValidFlag);
    if (!handle) return false;
    // An earlier handle would be overwritten, not closed, so the callers run Done first. Id, hash
    // and digest are left for them to set.
    cmsHandle = handle;
    ownsHandle = true;
    return true;
}

bool VYRColorManagementProfile::Create_sRGB() {
    Done();
    // No copy goes into iccProfile, as the built-in array can be opened again, which is how
    // CopyFrom duplicates this profile. IsOk below then asks the engine about the stored handle.
    OpenBytes(sRGB_ICC, kSRGBProfileBytes, false);
    if (!IsOk()) return false;
    const BuiltinIdentity& builtin = BuiltinSRGB();
    if (!builtin.Digest(contentDigest)) {
        Done();
        return false;
    }
    profileID = ProfileID_sRGB;
    hash = builtin.hash;
    return true;
}

bool VYRColorManagementProfile::Create_AdobeRGB() {
    Done();
    OpenBytes(AdobeRGB_ICC, kAdobeRGBProfileBytes, false);
    if (!IsOk()) return false;
    const BuiltinIdentity& builtin = BuiltinAdobeRGB();
    if (!builtin.Digest(contentDigest)) {
        Done();
        return false;
    }
    profileID = ProfileID_AdobeRGB;
    hash = builtin.hash;
    return true;
}

bool VYRColorManagementProfile::CreateFromID(VYRColorManagementProfileID id) {
    Done();
    if (id == ProfileID_sRGB) return Create_sRGB();
    if (id == ProfileID_AdobeRGB) return Create_AdobeRGB();
    // An id with no library profile leaves the object empty and gives false.
    if (vyr_internal::code_points::NamedProfile(id)) return CreateLibraryProfile(id);
    return false;
}

// ---- the library's named and code-point profiles -----------------------------

// Opens bytes the library wrote, keeps its own copy of them and takes `id`.
bool VYRColorManagementProfile::TakeOwnBytes(const unsigned char* bytes, uint32_t length,
                                             VYRColorManagementProfileID id) {
    Done();
    if (!bytes || length == 0) return false;
    OpenBytes(bytes, length, false);
    if (!IsOk()) return false;
    const VYRICCProfile record = {length, const_cast<unsigned char*>(bytes)};
    // The caller's bytes may live on its stack, as in CreateFromCodePoints, so the object needs
    // its own copy; if that fails, the open is undone.
    VYRICCProfile_Copy(record, iccProfile);
    if (!iccProfile.data) {
        Done();
        return false;
    }
    // Hash and digest are still unset here: CreateLibraryProfile takes them from the library
    // entry, CreateFromCodePoints computes them from the bytes.
    profileID = id;
    return true;
}

bool VYRColorManagementProfile::CreateLibraryProfile(VYRColorManagementProfileID id) {
    const vyr_internal::code_points::LibraryProfile* named = vyr_internal::code_points::NamedProfile(id);
    if (!named || !TakeOwnBytes(named->bytes, named->length, id)) {
        Done();
        return false;
    }
    if (!named->Digest(contentDigest)) {
        Done();
        return false;
    }
    hash = named->hash;
    return true;
}

bool VYRColorManagementProfile::Create_DisplayP3() { return CreateLibraryProfile(ProfileID_DisplayP3); }
bool VYRColorManagementProfile::Create_Rec2020() { return CreateLibraryProfile(ProfileID_Rec2020); }
bool VYRColorManagementProfile::Create_Rec709() { return CreateLibraryProfile(ProfileID_Rec709); }
bool VYRColorManagementProfile::Create_ProPhoto() { return CreateLibraryProfile(ProfileID_ProPhoto); }
bool VYRColorManagementProfile::Create_LinearSRGB() { return CreateLibraryProfile(ProfileID_LinearSRGB); }

bool VYRColorManagementProfile::CreateFromCodePoints(const VYRCodePoints& codePoints) {
    Done();
    // The class decides the source: ProfileID_sRGB uses the built-in bytes, ProfileID_CodePoints
    // the writer below, and another id a library profile, while ProfileID_None is refused.
    const VYRColorManagementProfileID id = vyr_internal::code_points::Classify(codePoints);
    if (id == ProfileID_sRGB) return Create_sRGB();
    if (id != ProfileID_CodePoints) return id != ProfileID_None && CreateLibraryProfile(id);
    // Written afresh each time (a few microseconds) on the stack: the
    // combinations are many and each is used rarely.
    unsigned char bytes[vyr_internal::icc_writer::kMaxMatrixTrcProfileBytes];
    const uint32_t length = vyr_internal::code_points::WriteCodePointProfile(codePoints, bytes, sizeof bytes);
    // A length of 0 from the writer is refused inside TakeOwnBytes.
    if (!TakeOwnBytes(bytes, length, ProfileID_CodePoints)) return false;
    if (!SetIdentity(bytes, length)) {
        Done();
        return false;
    }
    return true;
}

bool VYRColorManagementProfile::CreateFromVYRICCProfile(const VYRICCProfile* record) {
    Done();
    if (!record || !record->data || record->size == 0) return false;
    // Bytes from outside must also be reported well-formed on API_ICM; built-in and library bytes
    // are opened without that demand.
    OpenBytes(record->data, record->size, true);
    if (!IsOk()) return false;
    // Without its digest the profile has no identity to be told apart by.
    if (!SetIdentity(record->data, record->size)) {
        Done();
        return false;
    }
    // This is the general id for raw bytes; CreateFromFile and CopyFrom replace it after success.
    profileID = ProfileID_ICC;
    VYRICCProfile_Copy(*record, iccProfile);
    return true;
}

bool VYRColorManagementProfile::CreateFromCMSProfile(void* handle, bool owns) {
    // Adopting the handle this object holds: releasing it first would close
    // it and then take the closed handle. It stays open and is taken anew,
    // owned as the caller now says.
    if (handle && handle == cmsHandle) ownsHandle = false;
    Done();
    if (handle && engine::CanAdopt(apiID, handle)) {
        // profileID stays ProfileID_None for an adopted handle, so GetID does not tell it from an
        // empty object, but IsOk does.
        cmsHandle = handle;
        ownsHandle = owns;
    }
    if (!IsOk()) {
        Init();  // the caller's handle is neither kept nor closed
        return false;
    }
    if (!engine::ContentIdentity(apiID, cmsHandle, &hash, contentDigest)) {
        ownsHandle = false;  // the caller's handle is neither kept nor closed
        Done();
        return false;
    }
    return true;
}

bool VYRColorManagementProfile::CreateFromFile(const vyrString& path) {
    Done();
    VYRStreamFile stream(path, VYRStreamFile::OpenMode_Read);
    VYRICCProfile record = {0, nullptr};
    VYRICCProfile_Reset(record);
    if (VYRICCProfile_Load(record, stream)) {
        // The loaded record is only a source, since the object makes its own copy, so it is
        // destroyed whether or not the profile was accepted.
        if (CreateFromVYRICCProfile(&record)) profileID = ProfileID_File;
        VYRICCProfile_Destroy(record);
    }
    return IsOk();
}

bool VYRColorManagementProfile::CreateFromFile(const char* path) {
    Done();
    // A null or empty path loads nothing, and after Done the result is false.
    if (path && *path) {
        VYRICCProfile record = {0, nullptr};
        VYRICCProfile_Reset(record);
        if (VYRICCProfile_Load(record, path)) {
            if (CreateFromVYRICCProfile(&record)) profileID = ProfileID_File;
            VYRICCProfile_Destroy(record);
        }
    }
    return IsOk();
}

// ---- queries ----------------------------------------------------------------

bool VYRColorManagementProfile::IsOk() const { return engine::IsValid(apiID, cmsHandle); }

void* VYRColorManagementProfile::GetCMSProfile(VYRColorManagementAPI_ID api) const {
    // The handle is only lent, and asking for an engine other than the object's own gives null,
    // because one engine's handle means nothing to the other.
    return EngineOf(api) == apiID ? cmsHandle : nullptr;
}

VYRColorManagementProfileID VYRColorManagementProfile::GetID() const {
    return IsOk() ? profileID : ProfileID_None;
}

int32_t VYRColorManagementProfile::GetHash() const { return IsOk() ? hash : kVYRNone; }

namespace {

// Whether a profile with this identity holds exactly the built-in bytes: the
// hash rules most profiles out, the digest decides for the rest.
bool HoldsBuiltinBytes(const VYRProfileIdentity& identity, const BuiltinIdentity& builtin) {
    // An empty object carries kVYRNone and is turned away here, before a digest is fetched.
    if (identity.hash == kVYRNone || identity.hash != builtin.hash) return false;
    unsigned char digest[kVYRProfileDigestBytes];
    return builtin.Digest(digest) && VYRSameProfileDigest(digest, identity.digest);
}

}  // namespace

bool VYRColorManagementProfile::Is_sRGB() const {
    // The id settles it for profiles made by Create_sRGB; a file or raw profile with the same
    // bytes also counts, by its content.
    if (GetID() == ProfileID_sRGB) return true;
    return HoldsBuiltinBytes(VYRProfileIdentityAccess::Of(*this), BuiltinSRGB());
}

bool VYRColorManagementProfile::Is_AdobeRGB() const {
    if (GetID() == ProfileID_AdobeRGB) return true;
    return HoldsBuiltinBytes(VYRProfileIdentityAccess::Of(*this), BuiltinAdobeRGB());
}

// Ids decide only for the well-known profiles; two file profiles (or two raw
// profiles) are the same only when their bytes hash alike and have the same
// digest. A valid profile's hash is never -2, so it is never the same as an
// empty object, while two empty objects on one engine are.
bool VYRColorManagementProfile::IsSameAs(const VYRColorManagementProfile& other) const {
    // Profiles on different engines are never the same here, even when made from identical bytes.
    if (apiID != other.apiID) return false;
    const VYRColorManagementProfileID id = GetID();
    if ((id == ProfileID_sRGB || id == ProfileID_AdobeRGB) && other.GetID() == id) return true;
    return VYRProfileIdentityAccess::Of(other) == VYRProfileIdentityAccess::Of(*this);
}

bool VYRColorManagementProfile::GetCodePoints(VYRCodePoints* codePoints) const {
    if (!IsOk()) return false;
    if (Is_sRGB()) {
        // Create_sRGB leaves no bytes in iccProfile to search for a tag, so sRGB is answered from
        // a constant. `codePoints` may be null when only the yes or no matters.
        if (codePoints) *codePoints = vyr_internal::code_points::kSRGBCodePoints;
        return true;
    }
    return vyr_internal::code_points::FindCodePointsTag(iccProfile.data, iccProfile.size, codePoints);
}

bool VYRColorManagementProfile::IsHDR() const {
    VYRCodePoints codePoints{};
    return GetCodePoints(&codePoints) && vyr_internal::transfer::IsHDRTransfer(codePoints.transferCharacteristics);
}

std::string VYRColorManagementProfile::GetDescription() const {
    if (!IsOk()) return std::string();
    return engine::Description(apiID, cmsHandle);
}

bool VYRColorManagementProfile::HeaderSignatureIs(int which, uint32_t signature) const {
    if (!IsOk()) return false;
    uint32_t colorSpace = 0, deviceClass = 0;
    if (!engine::HeaderSignatures(apiID, cmsHandle, &colorSpace, &deviceClass)) return false;
    // A value of `which` other than kColorSpace selects the device class.
    return (which == kColorSpace ? colorSpace : deviceClass) == signature;
}

bool VYRColorManagementProfile::IsRGBColorSpaceProfile() const {
    return HeaderSignatureIs(kColorSpace, kSigRgbData);
}
bool VYRColorManagementProfile::IsInputClassProfile() const {
    return HeaderSignatureIs(kDeviceClass, kSigInputClass);
}
bool VYRColorManagementProfile::IsDisplayClassProfile() const {
    return HeaderSignatureIs(kDeviceClass, kSigDisplayClass);
}
bool VYRColorManagementProfile::IsOutputClassProfile() const {
    return HeaderSignatureIs(kDeviceClass, kSigOutputClass);
}

// ---- hash -------------------------------------------------------------------

void VYRColorManagementProfile::SetHash(const void* bytes, uint32_t length) { SetIdentity(bytes, length); }

// The hash and the digest of the same bytes; none (-2 and zero) for no bytes.
bool VYRColorManagementProfile::SetIdentity(const void* bytes, uint32_t length) {
    hash = ComputeHash(bytes, length);
    // Having no bytes counts as success and gives the empty identity. A failed digest returns
    // false with the hash already set, so a creation method must then run Done.
    if (hash == kVYRNone) {
        std::memset(contentDigest, 0, sizeof contentDigest);
        return true;
    }
    return VYRComputeProfileDigest(bytes, length, contentDigest);
}

int32_t VYRColorManagementProfile::ComputeHash(const void* bytes, uint32_t length) {
    if (!bytes || length == 0) return kVYRNone;
    // The starting value is fixed at 0, so equal bytes hash alike in every object.
    return VYRFoldProfileHash(VYRLookup2(static_cast<const unsigned char*>(bytes), length, 0));
}
