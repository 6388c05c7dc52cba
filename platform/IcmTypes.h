// Types and values of our Windows-colour-system layer. Written for this
// library; the values are those the platform's callers pass and expect.
#pragma once

#include <cstdint>

namespace vyr_internal {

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

// ---------------------------------------------------------------------------
// The transform side of the layer.

using LPARAM = intptr_t;

// Bitmap formats that TranslateBitmapBits converts. Each stands for one
// interleaved pixel format and sample size of the host's image library and
// has that pixel format's memory layout (host/image/VYRPixelLayout.h); 16-bit
// samples are words in host order.
enum BMFORMAT : DWORD {
    BM_RGBTRIPLETS = 0x0002,  // PixelFormat_RGB, 8-bit
    BM_BGRTRIPLETS = 0x0004,  // PixelFormat_BGR, 8-bit
    BM_xRGBQUADS = 0x0008,    // PixelFormat_XRGB, 8-bit
    BM_16b_RGB = 0x000A,      // PixelFormat_RGB, 16-bit
    BM_xBGRQUADS = 0x0010,    // PixelFormat_XBGR, 8-bit
    BM_GRAY = 0x0209,         // PixelFormat_Gray, 8-bit
    BM_16b_GRAY = 0x0505,     // PixelFormat_Gray, 16-bit
    BM_CMYKQUADS = 0x0020,    // PixelFormat_CMYK, 8-bit C,M,Y,K (the platform has
                              // no 16-bit CMYK bitmap)
};

// Kinds of single colours that TranslateColors converts.
enum COLORTYPE : DWORD {
    COLOR_RGB = 2,  // COLOR::rgb, three 16-bit words 0..65535
};

struct RGBCOLOR {
    WORD red;
    WORD green;
    WORD blue;
};

// One colour of TranslateColors; only the member of its COLORTYPE is read or
// written.
union COLOR {
    RGBCOLOR rgb;
    DWORD reserved[2];
};

// Rendering intents. Defined as macros, token for token as Little CMS defines
// the same names with the same values, so that either header may come first.
#ifndef INTENT_PERCEPTUAL
#define INTENT_PERCEPTUAL 0
#endif
#ifndef INTENT_RELATIVE_COLORIMETRIC
#define INTENT_RELATIVE_COLORIMETRIC 1
#endif
#ifndef INTENT_SATURATION
#define INTENT_SATURATION 2
#endif
#ifndef INTENT_ABSOLUTE_COLORIMETRIC
#define INTENT_ABSOLUTE_COLORIMETRIC 3
#endif

// Quality mode of CreateMultiProfileTransform.
constexpr DWORD BEST_MODE = 3;
// Colour module of CreateMultiProfileTransform: whichever the layer has.
constexpr DWORD INDEX_DONT_CARE = 0;

// Progress callback of TranslateBitmapBits: (rows in all, rows done, callback
// data); a zero result stops the conversion, which then fails.
using PBMCALLBACKFN = BOOL (*)(DWORD total, DWORD done, LPARAM data);

// ---------------------------------------------------------------------------
// This layer's own extension of CreateMultiProfileTransform. The platform
// leaves black-point compensation, the observer's adaptation and the painting
// of a gamut alarm to its callers; this layer, built on Little CMS, takes them
// at creation, per profile as Little CMS's extended transform does.
struct ICMTRANSFORMEXTRAS {
    const BOOL* blackPointCompensation;  // one per profile; null: none
    const double* adaptationStates;      // one per profile; null: full adaptation (1)
    DWORD gamutProfile;    // 1-based index of the profile whose gamut is checked; 0: no check
    DWORD gamutPosition;   // the join of the chain after which it is checked (1..count-1)
    WORD alarm[16];        // the output written for colours outside that gamut
    DWORD engineFlags;     // Little CMS flags of the precalculation
    BOOL tryFloatPipeline; // with the no-optimisation flag among them: first without it, kept
                           // when the library's float-pipeline plug-in takes the transform
};

}  // namespace vyr_internal
