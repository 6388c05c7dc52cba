#include "cli/source/SourceMetadata.h"

#include <cstdio>

#include "cli/source/ProfileFacts.h"
#include "host/metadata/VYRExifTags.h"
#include "cli/source/SourceProfiles.h"

namespace vyr_cli {

void FillDeclaration(const std::string& path, const vyr_imagefile::ImageFileInfo& info, SourceMetadata& metadata) {
    metadata.path = path;
    FillExif(info, metadata.exif);
    metadata.declaration.SetExif(&metadata.exif);
    metadata.embedsProfile = !info.iccProfile.empty();
    metadata.hasCodePoints = info.hasCodePoints;
    metadata.codePoints = {info.codePoints[0], info.codePoints[1], info.codePoints[2], info.codePoints[3]};
}

void ReadSourceMetadata(const std::string& path, const vyr_imagefile::ImageFileInfo& info, SourceMetadata& metadata) {
    FillDeclaration(path, info, metadata);
    metadata.haveMetadata = ReadImageMetadata(path, metadata.metadata, metadata.metadataProblem);
    if (metadata.haveMetadata) FillExifFromMetadata(metadata.metadata, metadata.exif);
}

std::string CodePointsText(const VYRCodePoints& cp) {
    return std::to_string(cp.colourPrimaries) + "/" + std::to_string(cp.transferCharacteristics) + "/" +
           std::to_string(cp.matrixCoefficients) + "/" + std::to_string(cp.videoFullRangeFlag);
}

namespace {

// Empty when `profile` suits pixels that are `gray` or not (or is refused
// later for a reason of its own); else its colour space.
const char* Mismatch(const VYRColorManagementProfile& profile, bool gray) {
    bool profileGray = false;
    if (!ConversionProblem(profile, "", profileGray).empty() || profileGray == gray) return nullptr;
    return profileGray ? "gray" : "RGB";
}

void PassOver(const std::string& path, const std::string& what, const std::string& why, const std::string& next) {
    std::fprintf(stderr, "vyrcolor-cli: %s: %s %s; trying %s\n", path.c_str(), what.c_str(), why.c_str(), next.c_str());
}

}  // namespace

bool OpenSourceProfile(const SourceMetadata& metadata, const std::string& fallback, bool gray,
                       VYRColorManagementProfile& profile, std::string& error) {
    const char* pixels = gray ? "gray" : "RGB";
    const std::string builtin = gray ? std::string("the ") + kBuiltinGrayDescription : "the built-in sRGB";
    const std::string next = fallback.empty() ? builtin : fallback;
    const VYRPropertyItem* embedded = nullptr;
    const bool embeds = VYRExif_GetPropertyItemReference(&metadata.exif, VYRICCProfilePropertyID(), &embedded);
    std::string embeddedName = "the embedded profile";
    if (embeds && embedded->GetValue()) {
        const unsigned char* bytes = static_cast<const unsigned char*>(embedded->GetValue());
        const std::string description = DescriptionOf(std::vector<unsigned char>(bytes, bytes + embedded->GetValueSize()));
        if (!description.empty()) embeddedName += " \"" + description + "\"";
    }
    // Code points stand after an embedded profile and before an Exif colour
    // space; they describe RGB.
    if (!gray && metadata.hasCodePoints) {
        if (embeds && profile.CreateFromEmbedded(&metadata.exif) && !Mismatch(profile, gray)) return true;
        if (profile.CreateFromCodePoints(metadata.codePoints)) {
            if (embeds)
                PassOver(metadata.path, embeddedName, "does not open on engine " + std::string(EngineName(profile.GetAPI_ID())),
                         "its code points " + CodePointsText(metadata.codePoints));
            return true;
        }
        PassOver(metadata.path, "the code points " + CodePointsText(metadata.codePoints),
                 "are none the library makes a profile of", "what else it declares");
    }
    // Gray pixels take only an embedded profile: an Exif colour space
    // declares an RGB space.
    const bool declared = gray ? embeds && profile.CreateFromEmbedded(&metadata.exif)
                               : profile.CreateFromVYRImage(&metadata.declaration);
    if (declared) {
        const char* other = Mismatch(profile, gray);
        if (!other) return true;
        PassOver(metadata.path, profile.GetID() == ProfileID_ICC ? embeddedName : "the Exif colour space",
                 std::string("is ") + other + " and the pixels are " + pixels, next);
    } else if (embeds) {
        PassOver(metadata.path, embeddedName,
                 std::string("does not open on engine ") + EngineName(profile.GetAPI_ID()), next);
    }
    if (!fallback.empty()) {
        if (!OpenNamedProfile(fallback, profile, error)) return false;
        const char* other = Mismatch(profile, gray);
        if (!other) return true;
        PassOver(metadata.path, "--from profile \"" + Label(profile) + "\"",
                 std::string("is ") + other + " and the pixels are " + pixels, builtin);
    }
    if (gray) return OpenBuiltinGray(profile, error);
    return profile.Create_sRGB() || (error = "built-in sRGB did not open", false);
}

const char* const kSwopProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

bool OpenCmykSourceProfile(const SourceMetadata& metadata, const std::string& fallback,
                           VYRColorManagementProfile& profile, std::string& error) {
    const std::string next = fallback.empty() ? std::string("Ghostscript's SWOP profile") : "--from " + fallback;
    const VYRPropertyItem* embedded = nullptr;
    if (VYRExif_GetPropertyItemReference(&metadata.exif, VYRICCProfilePropertyID(), &embedded)) {
        if (!profile.CreateFromEmbedded(&metadata.exif))
            PassOver(metadata.path, "the embedded profile", std::string("does not open on engine ") +
                                                                 EngineName(profile.GetAPI_ID()), next);
        else if (IsCmykProfile(profile))
            return true;
        else
            PassOver(metadata.path, "the embedded profile \"" + Label(profile) + "\"",
                     "is not CMYK and the pixels are CMYK", next);
    }
    if (!fallback.empty()) {
        if (!OpenNamedProfile(fallback, profile, error)) return false;
        if (IsCmykProfile(profile)) return true;
        error = "--from profile \"" + Label(profile) + "\" is not CMYK and the pixels are CMYK";
        return false;
    }
    if (std::FILE* swop = std::fopen(kSwopProfile, "rb")) {
        std::fclose(swop);
        if (OpenNamedProfile(kSwopProfile, profile, error) && IsCmykProfile(profile)) return true;
    }
    error = "a CMYK image without a CMYK profile of its own: name its printer's profile with --from P "
            "(Ghostscript's SWOP profile, " + std::string(kSwopProfile) +
            " from Debian's libgs-common, is taken when it is installed)";
    return false;
}

}  // namespace vyr_cli
