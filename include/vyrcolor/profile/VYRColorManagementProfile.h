// An ICC colour profile opened through one colour engine.
#pragma once

#include <cstdint>
#include <string>

#include "VYRColorExport.h"
#include "host/icc/VYRICCProfile.h"
#include "host/utils/NativeAllocator.h"
#include "host/utils/vyrString.h"
#include "profile/VYRColorManagementTypes.h"

class VYRExif;
class VYRImage;

class VYR_COLOR_API VYRColorManagementProfile {
public:
    VYR_HOST_ALLOCATED

    // Bound to an engine for life; API_Default (and no argument) means API_ICM.
    explicit VYRColorManagementProfile(VYRColorManagementAPI_ID api = API_Default);
    ~VYRColorManagementProfile();
    // A copy opens its own handle on the same profile (or shares nothing when
    // the source is empty), so that each object releases only what it holds.
    VYRColorManagementProfile(const VYRColorManagementProfile& other);
    VYRColorManagementProfile& operator=(const VYRColorManagementProfile& other);

    bool Destroy();

    // Creation: each releases what the object held first; true when valid afterwards.
    bool Create_sRGB();
    bool Create_AdobeRGB();
    bool CreateFromID(VYRColorManagementProfileID id);
    bool CreateFromVYRICCProfile(const VYRICCProfile* record);
    bool CreateFromCMSProfile(void* handle, bool ownsHandle);
    bool CreateFromFile(const vyrString& path);
    bool CreateFromFile(const char* path);

    // The library's named profiles: ICC version 2 display-class matrix/TRC
    // profiles written from their published primaries and white. Each keeps
    // its bytes in GetVYRICCProfile, and those with code points carry them in
    // a 'cicp' tag.
    bool Create_DisplayP3();
    bool Create_Rec2020();
    bool Create_Rec709();
    bool Create_ProPhoto();
    bool Create_LinearSRGB();
    // A profile from ITU-T H.273 code points: primaries 1, 5, 6, 9, 11, 12;
    // transfer 1, 4, 5, 6, 8, 13, 14, 15, 16 (PQ), 18 (HLG); any matrix
    // coefficients; narrow range only for YCbCr (matrix not 0). Code points
    // that a named or built-in profile stands for give that profile (1/13 is
    // the built-in sRGB, 12/13 Display P3 ...); others a profile of id
    // ProfileID_CodePoints with its 'cicp' tag. PQ and HLG profiles are HDR
    // (IsHDR): their curves decode to light relative to the reference white
    // of 203 cd/m^2 and clip above it, which is all a matrix/TRC profile can
    // hold; a caller that keeps HDR reads the code points and decodes itself.
    bool CreateFromCodePoints(const VYRCodePoints& codePoints);

    // Profiles and image metadata.
    bool CreateFromVYRExif(const VYRExif* exif);
    bool CreateFromEmbedded(const VYRExif* exif);
    bool CreateFromVYRImage(const VYRImage* image);
    bool Create(const VYRImage* image, const char* path);
    bool SetToVYRExif(VYRExif* exif) const;
    bool SetToVYRImage(VYRImage* image) const;

    // Queries.
    bool IsOk() const;
    VYRColorManagementAPI_ID GetAPI_ID() const { return apiID; }
    void* GetCMSProfile(VYRColorManagementAPI_ID api) const;
    void* GetCMSProfile() const { return cmsHandle; }
    const VYRICCProfile& GetVYRICCProfile() const { return iccProfile; }
    VYRColorManagementProfileID GetID() const;
    int32_t GetHash() const;
    // By id, or by the built-in profile's bytes (hash and digest).
    bool Is_sRGB() const;
    bool Is_AdobeRGB() const;
    // Same engine, and the same well-known id or the same bytes (hash and
    // digest); two empty objects on one engine are the same.
    bool IsSameAs(const VYRColorManagementProfile& other) const;
    std::string GetDescription() const;
    bool IsRGBColorSpaceProfile() const;
    bool IsInputClassProfile() const;
    bool IsDisplayClassProfile() const;
    bool IsOutputClassProfile() const;
    // The profile's code points where known: built-in sRGB, the named
    // profiles, code-point profiles and any profile whose bytes carry a
    // 'cicp' tag. False for others (Adobe RGB, ProPhoto, adopted handles).
    bool GetCodePoints(VYRCodePoints* codePoints) const;
    // Whether the code points say PQ or HLG: the profile's curves then clip
    // what lies above the reference white.
    bool IsHDR() const;

    // The folded lookup2 hash of bytes: -2 for none, else 5..2^31-1 (or
    // -2147483643 for the one lookup2 value 0x80000000).
    static int32_t ComputeHash(const void* bytes, uint32_t length);

    // Internal steps.
    bool Done();
    bool Init();
    bool Reset();
    void SetID(VYRColorManagementProfileID id) { profileID = id; }
    // Sets the hash alone; the object's identity keeps the digest of the
    // bytes it opened.
    void SetHash(int32_t value) { hash = value; }
    // The hash and the digest of these bytes.
    void SetHash(const void* bytes, uint32_t length);

private:
    bool OpenBytes(const void* bytes, uint32_t length, bool requireValidFlag);
    void CopyFrom(const VYRColorManagementProfile& other);
    bool HeaderSignatureIs(int which, uint32_t signature) const;
    bool SetIdentity(const void* bytes, uint32_t length);
    bool CreateLibraryProfile(VYRColorManagementProfileID id);
    bool TakeOwnBytes(const unsigned char* bytes, uint32_t length, VYRColorManagementProfileID id);

    friend struct VYRProfileIdentityAccess;

    void* cmsHandle;
    VYRICCProfile iccProfile;
    VYRColorManagementProfileID profileID;
    VYRColorManagementAPI_ID apiID;
    bool ownsHandle;
    int32_t hash;
    // SHA-256 of the bytes `hash` covers (zero when there are none): with the
    // hash it decides IsSameAs, Is_sRGB, Is_AdobeRGB and the transform
    // cache's key, so that bytes searched to hash like another profile are
    // not taken for it.
    unsigned char contentDigest[32];
};

// Classifies metadata without opening anything: sRGB, Adobe RGB, ICC or None.
VYR_COLOR_API VYRColorManagementProfileID GetICCProfileIDFromExif(VYRExif* exif);
