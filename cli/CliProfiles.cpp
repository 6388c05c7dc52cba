/*
 * Gets colour profiles from names or from what an image file declares, and turns an open profile
 * back into bytes or a line of text. The image's own declaration comes before the caller's
 * fallback, which goes through the same name lookup as a command-line profile. The two built-in
 * profiles are recognised first throughout, ahead of files and stored bytes.
 */
#include <cstdio>

#include "cli/CliCommands.h"
#include "host/icc/BuiltinProfiles.h"

namespace vyr_cli {

// Only these exact spellings reach the built-ins; "SRGB" is taken as a file path. A file that is
// really called srgb can be reached as ./srgb.
bool OpenNamedProfile(const std::string& name, VYRColorManagementProfile& profile, std::string& error) {
    // The comma expression sets the message and yields false, so `error` is written only when
    // opening fails.
    if (name == "srgb" || name == "sRGB") return profile.Create_sRGB() || (error = "built-in sRGB did not open", false);
    if (name == "adobergb" || name == "AdobeRGB")
        return profile.Create_AdobeRGB() || (error = "built-in Adobe RGB did not open", false);
    if (profile.CreateFromFile(name.c_str())) return true;
    error = name + ": not an ICC profile that this engine opens";
    return false;
}

bool OpenImageProfile(const VYRImageFileInfo& info, const std::string& fallback,
                      VYRColorManagementProfile& profile, std::string& error) {
    if (!info.iccProfile.empty()) {
        // The record points at the bytes in `info` without copying them; the cast is there because
        // its data pointer is not const.
        VYRICCProfile record{uint32_t(info.iccProfile.size()), const_cast<unsigned char*>(info.iccProfile.data())};
        if (profile.CreateFromVYRICCProfile(&record)) return true;
        // A broken embedded profile is a warning, not a failure: the search goes on to the Exif
        // colour space, then the fallback, then sRGB.
        std::fprintf(stderr, "vyrcolor-cli: the embedded profile does not open; trying the next source\n");
    }
    if (info.exifColorSpace == 1) return profile.Create_sRGB();
    if (info.exifColorSpace == 2) return profile.Create_AdobeRGB();
    if (!fallback.empty()) return OpenNamedProfile(fallback, profile, error);
    return profile.Create_sRGB() || (error = "built-in sRGB did not open", false);
}

std::vector<unsigned char> ProfileBytes(const VYRColorManagementProfile& profile) {
    // A profile that counts as a built-in yields the built-in bytes, even if it was opened from a
    // file. An empty result means there is nothing to embed.
    if (profile.Is_sRGB()) return std::vector<unsigned char>(sRGB_ICC, sRGB_ICC + kSRGBProfileBytes);
    if (profile.Is_AdobeRGB())
        return std::vector<unsigned char>(AdobeRGB_ICC, AdobeRGB_ICC + kAdobeRGBProfileBytes);
    const VYRICCProfile& record = profile.GetVYRICCProfile();
    if (record.data && record.size) return std::vector<unsigned char>(record.data, record.data + record.size);
    return {};
}

std::string Describe(const VYRColorManagementProfile& p) {
    const char* cls = p.IsDisplayClassProfile() ? "display"
                      : p.IsInputClassProfile() ? "input"
                      : p.IsOutputClassProfile() ? "output"
                                                 : "other";
    const char* id = "none";
    switch (p.GetID()) {
        case ProfileID_sRGB: id = "sRGB"; break;
        case ProfileID_AdobeRGB: id = "AdobeRGB"; break;
        case ProfileID_File: id = "file"; break;
        case ProfileID_ICC: id = "icc"; break;
        default: break;
    }
    std::string description = p.GetDescription();
    char line[512];
    // A line over 511 characters is cut, so a very long description can push out the fields after
    // it. The closing notes appear when a profile matches a built-in but was opened another way,
    // for example from a file.
    std::snprintf(line, sizeof line, "\"%s\", class %s, colour space %s, id %s, hash %d%s%s",
                  description.c_str(), cls, p.IsRGBColorSpaceProfile() ? "RGB" : "not RGB", id, p.GetHash(),
                  p.Is_sRGB() && p.GetID() != ProfileID_sRGB ? " (the built-in sRGB bytes)" : "",
                  p.Is_AdobeRGB() && p.GetID() != ProfileID_AdobeRGB ? " (the built-in Adobe RGB bytes)" : "");
    return line;
}

}  // namespace vyr_cli
