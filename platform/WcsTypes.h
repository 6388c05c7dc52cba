// Types and values of our Windows-colour-system layer. Written for this
// library; the values are those the platform's callers pass and expect.
#pragma once

#include <cstdint>

using BOOL = int;
using DWORD = uint32_t;
using WORD = uint16_t;
using HPROFILE = void*;
using HTRANSFORM = void*;

constexpr DWORD PROFILE_FILENAME = 1;
constexpr DWORD PROFILE_MEMBUFFER = 2;
constexpr DWORD PROFILE_READ = 1;
constexpr DWORD PROFILE_READWRITE = 2;

struct PROFILE {
    DWORD dwType;        // PROFILE_MEMBUFFER: pProfileData holds cbDataSize bytes
    void* pProfileData;
    DWORD cbDataSize;
};

// The 128-byte ICC header with every multi-byte field in host order.
struct PROFILEHEADER {
    DWORD phSize;
    DWORD phCMMType;
    DWORD phVersion;
    DWORD phClass;
    DWORD phDataColorSpace;
    DWORD phConnectionSpace;
    DWORD phDateTime[3];
    DWORD phSignature;
    DWORD phPlatform;
    DWORD phProfileFlags;
    DWORD phManufacturer;
    DWORD phModel;
    DWORD phAttributes[2];
    DWORD phRenderingIntent;
    int32_t phIlluminant[3];  // CIEXYZ, s15.16
    DWORD phCreator;
    uint8_t phReserved[44];
};
static_assert(sizeof(PROFILEHEADER) == 128, "PROFILEHEADER is the 128-byte ICC header");
