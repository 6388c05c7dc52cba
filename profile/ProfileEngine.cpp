/*
 * Routes each profile operation to Little CMS or to the platform colour calls by engine id, so
 * callers hold an opaque handle and must pass the id it was opened with. Open makes handles and
 * Close releases them; Reopen serialises a held handle and feeds the bytes back through Open.
 * ContentIdentity computes its hash and digest over one and the same run of bytes. Nothing is
 * remembered here between calls.
 */
#include "profile/ProfileEngine.h"

#include <lcms2.h>

#include "host/utils/NativeAllocator.h"
#include "lcms/LittleCmsContext.h"
#include "platform/IcmProfile.h"
#include "profile/ProfileIdentity.h"
#include "profile/VYRColorManagementProfile.h"

namespace vyr_internal::profile_engine {
namespace {

// Owns a working buffer from the host allocator.
struct HostBuffer {
    void* data = nullptr;
    ~HostBuffer() { vyrFree(data); }
};

// Serialises a Little CMS profile into `out`; false when it cannot.
bool SerializeLittleCms(cmsHPROFILE profile, HostBuffer& out, cmsUInt32Number& size) {
    size = 0;
    // The first call, with a null buffer, only reports the size needed; the second fills a buffer
    // of that size. If the second fails, the buffer stays in `out`, whose destructor frees it.
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) return false;
    out.data = vyrAllocate(size);
    return out.data && cmsSaveProfileToMem(profile, out.data, &size);
}

// Little CMS clamps a profile's declared size to the buffer it is given, so
// it would open a truncated file. A profile opens only when its header is
// there whole, says it is a profile ('acsp') and declares a size the bytes hold.
bool HeaderFits(const void* bytes, uint32_t length) {
    if (length < 128) return false;
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    // ICC header numbers are big-endian: bytes 00 00 0C 00 declare 3072. The casts keep a first
    // byte of 0x80 or more from shifting into the sign of an int.
    const uint32_t declared = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    // Bytes beyond the declared size are accepted; a declared size beyond the bytes is not.
    return declared >= 128 && declared <= length && b[36] == 'a' && b[37] == 'c' && b[38] == 's' && b[39] == 'p';
}

}  // namespace

void* Open(VYRColorManagementAPI_ID api, const void* bytes, uint32_t length, bool requireValidFlag) {
    if (!bytes || length == 0) return nullptr;
    if (api == API_LCMS) return HeaderFits(bytes, length)
                   ? cmsOpenProfileFromMemTHR(VYRLittleCmsContext(), bytes, length)
                   : nullptr;
    if (api != API_ICM) return nullptr;
    PROFILE profile{PROFILE_MEMBUFFER, const_cast<void*>(bytes), length};
    HPROFILE handle = OpenColorProfileA(&profile, PROFILE_READWRITE, 0, 0);
    if (!handle) return nullptr;
    BOOL wellFormed = 0;
    BOOL answered = IsColorProfileValid(handle, &wellFormed);
    // Unless the flag is required, the success of the call is enough. The Little CMS branch above
    // does not use the flag.
    if (answered && (!requireValidFlag || wellFormed)) return handle;
    CloseColorProfile(handle);
    return nullptr;
}

bool IsValid(VYRColorManagementAPI_ID api, void* handle) {
    if (!handle) return false;
    // There is no engine test for Little CMS: a non-null handle counts as valid, so a closed
    // handle must be set to null by its holder.
    if (api == API_LCMS) return true;
    if (api != API_ICM) return false;
    BOOL wellFormed = 0;
    return IsColorProfileValid(handle, &wellFormed) != 0;
}

bool CanAdopt(VYRColorManagementAPI_ID api, void* handle) { return IsValid(api, handle); }

void Close(VYRColorManagementAPI_ID api, void* handle) {
    if (!handle) return;
    if (api == API_LCMS) cmsCloseProfile(handle);
    else if (api == API_ICM) CloseColorProfile(handle);
}

bool HeaderSignatures(VYRColorManagementAPI_ID api, void* handle, uint32_t* colorSpace,
                      uint32_t* deviceClass) {
    if (api == API_LCMS) {
        *colorSpace = uint32_t(cmsGetColorSpace(handle));
        *deviceClass = uint32_t(cmsGetDeviceClass(handle));
        return true;
    }
    if (api != API_ICM) return false;
    PROFILEHEADER header;
    if (!GetColorProfileHeader(handle, &header)) return false;
    *colorSpace = header.phDataColorSpace;
    *deviceClass = header.phClass;
    return true;
}

std::string Description(VYRColorManagementAPI_ID api, void* handle) {
    if (api != API_LCMS) return std::string();
    cmsUInt32Number size = cmsGetProfileInfoASCII(handle, cmsInfoDescription, "en", "US", nullptr, 0);
    if (size == 0) return std::string();
    std::string text(size, '\0');
    cmsGetProfileInfoASCII(handle, cmsInfoDescription, "en", "US", &text[0], size);
    // The reported size includes the terminating null, so the text is cut there: "sRGB" is
    // reported as 5 and returned as 4 characters.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return text;
}

bool ContentIdentity(VYRColorManagementAPI_ID api, void* handle, int32_t* hash, unsigned char* digest) {
    // The fallback covers the bytes of the handle variable itself (8 on a 64-bit build), not what
    // it points to. `serialised` lives at this level because `data` may point into it until the
    // digest is done.
    const void* data = &handle;
    std::size_t size = sizeof handle;
    HostBuffer serialised;
    if (api == API_LCMS) {
        cmsUInt32Number bytes = 0;
        if (SerializeLittleCms(handle, serialised, bytes)) {
            data = serialised.data;
            size = bytes;
        }
    } else if (api == API_ICM) {
        const void* held = nullptr;
        DWORD bytes = 0;
        if (IcmGetProfileBytes(handle, &held, &bytes) && held && bytes) {
            data = held;
            size = bytes;
        }
    }
    *hash = VYRColorManagementProfile::ComputeHash(data, uint32_t(size));
    return VYRComputeProfileDigest(data, size, digest);
}

void* Reopen(VYRColorManagementAPI_ID api, void* handle) {
    if (api == API_LCMS) {
        HostBuffer bytes;
        cmsUInt32Number size = 0;
        if (!SerializeLittleCms(handle, bytes, size)) return nullptr;
        // Little CMS copies a memory block it opens for reading, so `bytes` can be freed on
        // return.
        return Open(api, bytes.data, size, false);
    }
    if (api == API_ICM) {
        const void* data = nullptr;
        DWORD size = 0;
        if (!IcmGetProfileBytes(handle, &data, &size)) return nullptr;
        return Open(api, data, size, false);
    }
    return nullptr;
}

}  // namespace vyr_internal::profile_engine
