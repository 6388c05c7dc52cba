// TEMPORARY placeholder so the tree links until the real platform profile
// calls land: DELETE this file when platform/WcsProfile.cpp exists.
#include "platform/WcsProfile.h"
HPROFILE OpenColorProfileA(const PROFILE*, DWORD, DWORD, DWORD) { return nullptr; }
BOOL IsColorProfileValid(HPROFILE, BOOL*) { return 0; }
BOOL GetColorProfileHeader(HPROFILE, PROFILEHEADER*) { return 0; }
BOOL CloseColorProfile(HPROFILE) { return 0; }
void* WcsLittleCmsProfile(HPROFILE) { return nullptr; }
BOOL WcsGetProfileBytes(HPROFILE, const void**, DWORD*) { return 0; }
