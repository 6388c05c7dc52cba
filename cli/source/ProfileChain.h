// The one profile chain: which profile an image's pixels are in, decided in
// one place for every command (info, convert, compare, plot --image and the
// gamut warning) from what the file declares (SourceMetadata.h).
//
// RGB pixels: --assign; else the embedded profile (unless --ignore-embedded);
// else colour code points (a PNG's cICP chunk); else a PNG's
// sRGB chunk; else its gAMA/cHRM chunks; else Exif ColorSpace 1 (sRGB) or 2
// (Adobe RGB (1998)); else the camera rule (ColorSpace 0xFFFF with
// InteroperabilityIndex R03: Adobe RGB (1998)); else --from; else built-in
// sRGB (untagged).
// Gray pixels: --assign; else the embedded profile; else a PNG's sRGB chunk
// (gray on the sRGB curve) or gAMA (gray on that gamma); else --from; else
// the built-in gray. An Exif colour space declares an RGB space and is not
// read for gray pixels.
// CMYK pixels: --assign; else the embedded profile; else --from; each of
// them CMYK; else Ghostscript's SWOP profile when it is installed.
// An embedded profile that is left out, does not open on the engine, or is
// gray for RGB pixels (or RGB for gray ones) is passed over with a warning
// on standard error naming the file, the profile and the next source; so is
// a --from of the other colour space.
#pragma once

#include <string>
#include <vector>

#include "cli/source/SourceMetadata.h"
#include "profile/VYRColorManagementProfile.h"

namespace vyr_cli {

// What the command line says of the source profile.
struct SourceRequest {
    std::string from;             // --from: for an image that declares no profile
    std::string assign;           // --assign: instead of whatever the image declares
    bool ignoreEmbedded = false;  // --ignore-embedded: the chain goes on as if none were embedded
    bool quiet = false;           // the warnings are kept in the choice only
};

enum class SourceKind {
    Assigned,        // --assign
    Embedded,        // the embedded profile
    CodePoints,      // colour code points (cICP, nclx)
    PngSrgb,         // a PNG sRGB chunk
    PngGamma,        // a PNG's gAMA and/or cHRM chunks
    ExifColorSpace,  // Exif ColorSpace 1 or 2
    CameraRule,      // Exif ColorSpace 0xFFFF with InteroperabilityIndex R03
    From,            // --from
    Untagged,        // nothing declared: built-in sRGB or the built-in gray
    Lab,             // CIELab samples: Little CMS's Lab profile (D50)
};

struct SourceChoice {
    SourceKind kind = SourceKind::Untagged;
    // For a person: "embedded profile", "code points 9/16/0/1", "Exif
    // ColorSpace 1 (sRGB)", "the camera rule (...)", "--from", "untagged:
    // assumed sRGB", ...
    std::string why;
    // The warnings about the sources passed over, in order, each one line
    // without the tool's name.
    std::vector<std::string> warnings;
};

// A short name for scripts (info --json's profileSource): "embedded", "Exif",
// "DCF" (the camera rule), "PNG-sRGB", "PNG-gAMA", "assigned", "codePoints",
// "fallback" (--from or the built-in profile).
const char* SourceKindKey(SourceKind kind);

// Opens the source profile of `source`'s pixels on `profile`'s engine as
// the chain above decides, and says which and why in `choice`. False, with
// the cause, only when --assign or --from names a profile that does not open
// (or --assign one of the other colour space), or a built-in one does not.
bool OpenSourceProfile(const SourceMetadata& source, const SourceRequest& request, VYRColorManagementProfile& profile,
                       SourceChoice& choice, std::string& error);

// One line for a person: `PATH: source "LABEL" (WHY)`.
std::string SourceLine(const std::string& path, const VYRColorManagementProfile& profile, const SourceChoice& choice);

}  // namespace vyr_cli
