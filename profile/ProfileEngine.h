// The engine calls of a profile object, one place per engine: Little CMS
// (API_LCMS) and our Windows-colour-system layer (API_ICM). Any other engine
// opens nothing and answers every query as for no profile.
#pragma once

#include <cstdint>
#include <string>

#include "profile/VYRColorManagementTypes.h"

namespace vyr_internal::profile_engine {

// Opens `length` bytes; null when the engine refuses them. On API_ICM the
// handle is accepted when the platform's validity call succeeds and, with
// `requireValidFlag`, also reports the profile well-formed; a refused handle
// is closed before returning.
void* Open(VYRColorManagementAPI_ID api, const void* bytes, uint32_t length, bool requireValidFlag);

// The validity test of a held handle.
bool IsValid(VYRColorManagementAPI_ID api, void* handle);

// Whether a caller's handle may be adopted: Little CMS takes any non-null
// handle, the platform only one its validity call accepts.
bool CanAdopt(VYRColorManagementAPI_ID api, void* handle);

void Close(VYRColorManagementAPI_ID api, void* handle);

// The header's data colour space and device class signatures; false when the
// engine cannot tell.
bool HeaderSignatures(VYRColorManagementAPI_ID api, void* handle, uint32_t* colorSpace,
                      uint32_t* deviceClass);

// The profile's description on Little CMS; "" everywhere else.
std::string Description(VYRColorManagementAPI_ID api, void* handle);

// The identity of an adopted handle's content: the folded hash and the
// digest of the profile as the engine serialises it, so two handles on the
// same profile share it. When the engine cannot serialise the profile, the
// handle's value stands in for the bytes (fixed while it is held). The hash
// is never -2; false when the digest could not be computed.
bool ContentIdentity(VYRColorManagementAPI_ID api, void* handle, int32_t* hash, unsigned char* digest);

// A new handle, owned by the caller, on the same profile as `handle`; null on failure.
void* Reopen(VYRColorManagementAPI_ID api, void* handle);

}  // namespace vyr_internal::profile_engine
