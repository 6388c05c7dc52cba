// The profile calls of our Windows-colour-system layer, built on Little CMS.
// An HPROFILE is a handle of this layer; it keeps its own copy of the profile
// bytes, so it never refers to the caller's buffer once OpenColorProfileA has
// returned.
#pragma once

#include "platform/IcmTypes.h"

namespace vyr_internal {

// Opens a profile held in memory (dwType PROFILE_MEMBUFFER). Null for any other
// profile type, a null or empty buffer, or bytes that are not an ICC profile.
HPROFILE OpenColorProfileA(const PROFILE* profile, DWORD desiredAccess, DWORD shareMode,
                           DWORD creationMode);
// Nonzero when the handle is one of this layer's open profiles; *valid is set
// to whether the profile is well-formed (TRUE for every profile that opened).
BOOL IsColorProfileValid(HPROFILE profile, BOOL* valid);
// Fills *header with the profile's 128-byte header, fields in host order.
BOOL GetColorProfileHeader(HPROFILE profile, PROFILEHEADER* header);
// Closes a handle from OpenColorProfileA; zero for an unknown handle.
BOOL CloseColorProfile(HPROFILE profile);

// The Little CMS profile behind a handle of this layer (for the transform
// calls of the same layer); null for an unknown handle.
void* IcmLittleCmsProfile(HPROFILE profile);

// The profile bytes a handle of this layer keeps (valid while it is open);
// zero for an unknown handle.
BOOL IcmGetProfileBytes(HPROFILE profile, const void** data, DWORD* size);

// This layer's own: an open profile handle on a CMYK-to-CMYK device link
// that limits the total ink (C+M+Y+K) to `percent` (1..400), as Little CMS
// makes it; close it with CloseColorProfile. Null for a limit out of range.
HPROFILE IcmCreateInkLimitingProfile(DWORD percent);

}  // namespace vyr_internal
