// The profile calls of our Windows-colour-system layer, built on Little CMS.
//
// An HPROFILE is the address of a IcmProfileRecord: the layer's own copy of the
// profile bytes, the Little CMS profile opened from that copy and the header
// parsed into host order. Every live record is listed in a locked registry, and
// each call looks its handle up there before touching it, so a null, garbage or
// already-closed handle is answered with 0 without ever being dereferenced.
#include "platform/IcmProfile.h"

#include <lcms2.h>

#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "host/utils/NativeAllocator.h"
#include "lcms/LittleCmsContext.h"

namespace vyr_internal {

namespace {

constexpr DWORD kHeaderBytes = 128;
constexpr DWORD kAcspSignature = 0x61637370;  // 'acsp'

struct IcmProfileRecord {
    VYR_HOST_ALLOCATED

    unsigned char* bytes = nullptr;  // host allocator
    DWORD size = 0;
    cmsHPROFILE lcms = nullptr;
    PROFILEHEADER header{};
};

using HandleSet = std::set<const void*, std::less<const void*>, VYRHostAllocator<const void*>>;

// The live handles. Built at first use and never destroyed, so that a handle
// closed late in the process's exit still finds it.
struct Registry {
    std::mutex mutex;
    HandleSet handles;
};

Registry& Handles() {
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry* registry = new (storage) Registry();
    return *registry;
}

// The record behind a live handle, or null; the caller holds the registry lock.
IcmProfileRecord* FindLocked(Registry& registry, HPROFILE profile) {
    if (!profile || registry.handles.find(profile) == registry.handles.end()) return nullptr;
    return static_cast<IcmProfileRecord*>(profile);
}

uint32_t ReadBE32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The 128-byte big-endian ICC header, every 32-bit field in host order (the
// date's six 16-bit numbers are kept as three big-endian words read as 32-bit
// numbers, as the header record lays them out).
PROFILEHEADER ParseHeader(const unsigned char* p) {
    PROFILEHEADER h{};
    h.phSize = ReadBE32(p + 0);
    h.phCMMType = ReadBE32(p + 4);
    h.phVersion = ReadBE32(p + 8);
    h.phClass = ReadBE32(p + 12);
    h.phDataColorSpace = ReadBE32(p + 16);
    h.phConnectionSpace = ReadBE32(p + 20);
    for (int i = 0; i < 3; ++i) h.phDateTime[i] = ReadBE32(p + 24 + 4 * i);
    h.phSignature = ReadBE32(p + 36);
    h.phPlatform = ReadBE32(p + 40);
    h.phProfileFlags = ReadBE32(p + 44);
    h.phManufacturer = ReadBE32(p + 48);
    h.phModel = ReadBE32(p + 52);
    h.phAttributes[0] = ReadBE32(p + 56);
    h.phAttributes[1] = ReadBE32(p + 60);
    h.phRenderingIntent = ReadBE32(p + 64);
    for (int i = 0; i < 3; ++i) h.phIlluminant[i] = static_cast<int32_t>(ReadBE32(p + 68 + 4 * i));
    h.phCreator = ReadBE32(p + 80);
    std::memcpy(h.phReserved, p + 84, sizeof h.phReserved);
    return h;
}

void DestroyRecord(IcmProfileRecord* record) {
    if (record->lcms) cmsCloseProfile(record->lcms);
    vyrFree(record->bytes);
    delete record;
}

}  // namespace

HPROFILE OpenColorProfileA(const PROFILE* profile, DWORD /*desiredAccess*/, DWORD /*shareMode*/,
                           DWORD /*creationMode*/) {
    if (!profile || profile->dwType != PROFILE_MEMBUFFER || !profile->pProfileData ||
        profile->cbDataSize < kHeaderBytes)
        return nullptr;
    const auto* caller = static_cast<const unsigned char*>(profile->pProfileData);
    const PROFILEHEADER header = ParseHeader(caller);
    // The profile is the header's size field of bytes; a buffer shorter than
    // that holds a cut profile.
    if (header.phSize < kHeaderBytes || header.phSize > profile->cbDataSize ||
        header.phSignature != kAcspSignature)
        return nullptr;

    IcmProfileRecord* record = new IcmProfileRecord;
    if (!record) return nullptr;
    record->bytes = static_cast<unsigned char*>(vyrAllocate(header.phSize));
    if (!record->bytes) {
        DestroyRecord(record);
        return nullptr;
    }
    std::memcpy(record->bytes, caller, header.phSize);
    record->size = header.phSize;
    record->header = header;

    // Opened in the library's context, whose handler drops what Little CMS
    // cannot read: the failure itself is told by the null handle.
    record->lcms = cmsOpenProfileFromMemTHR(VYRLittleCmsContext(), record->bytes, record->size);
    if (!record->lcms) {
        DestroyRecord(record);
        return nullptr;
    }

    Registry& registry = Handles();
    try {
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.handles.insert(record);
    } catch (const std::bad_alloc&) {
        DestroyRecord(record);
        return nullptr;
    }
    return record;
}

BOOL IsColorProfileValid(HPROFILE profile, BOOL* valid) {
    Registry& registry = Handles();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const bool live = FindLocked(registry, profile) != nullptr;
    // Every profile that opened passed the header and engine checks.
    if (valid) *valid = live ? 1 : 0;
    return live ? 1 : 0;
}

BOOL GetColorProfileHeader(HPROFILE profile, PROFILEHEADER* header) {
    if (!header) return 0;
    Registry& registry = Handles();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const IcmProfileRecord* record = FindLocked(registry, profile);
    if (!record) return 0;
    *header = record->header;
    return 1;
}

BOOL CloseColorProfile(HPROFILE profile) {
    Registry& registry = Handles();
    IcmProfileRecord* record;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        record = FindLocked(registry, profile);
        if (!record) return 0;
        registry.handles.erase(profile);
    }
    DestroyRecord(record);
    return 1;
}

void* IcmLittleCmsProfile(HPROFILE profile) {
    Registry& registry = Handles();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const IcmProfileRecord* record = FindLocked(registry, profile);
    return record ? record->lcms : nullptr;
}

BOOL IcmGetProfileBytes(HPROFILE profile, const void** data, DWORD* size) {
    if (!data || !size) return 0;
    Registry& registry = Handles();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const IcmProfileRecord* record = FindLocked(registry, profile);
    if (!record) return 0;
    *data = record->bytes;
    *size = record->size;
    return 1;
}

}  // namespace vyr_internal
