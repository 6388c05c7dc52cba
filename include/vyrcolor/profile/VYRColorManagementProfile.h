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
