/*
 * Opens colour profiles by name, from a file or from generated bytes, and judges whether a profile
 * can take part in a conversion. The openers fill a profile object whose engine the caller has
 * already chosen, and return false with a message when it cannot be opened there. The checks work
 * the other way round: ProfileBytes takes the bytes back out of an open profile, ReadProfileFacts
 * parses them, and colour space and device class decide. An empty string from a check means the
 * profile is usable, which is why the yes-or-no helpers test for emptiness before they trust the
 * colour count or gray flag.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <lcms2.h>

#include "cli/source/SourceProfiles.h"
#include "cli/source/ProfileFacts.h"
#include "cli/imagefile/InputFile.h"
#include "host/icc/BuiltinProfiles.h"
#include "host/imageio/VYRImageIO.h"
#include "host/metadata/VYRColorSpaceFromExif.h"
#include "host/metadata/VYRExifTags.h"
#include "host/image/VYRImage.h"
#include "host/metadata/VYRExif.h"

namespace vyr_cli {

namespace {

// The profiles the tool knows by name: the two built-ins, the library's
// named profiles, and the HDR ones the library makes from code points
// (ITU-R BT.2100: BT.2020 primaries, PQ or HLG; Display P3 with PQ or HLG).
struct NamedProfile {
    // Compared exactly, case included: "srgb" and "sRGB" match an entry, while "SRGB" is taken as
    // a file path.
    const char* name;
    const char* otherSpelling;
    const char* label;
    // Called on the caller's profile object; null sends the entry through CreateFromCodePoints
    // instead.
    bool (VYRColorManagementProfile::*create)();
    VYRCodePoints codePoints;  // when `create` is null
};

// In the code points the first number follows the primaries (9 for BT.2020, 12 for Display P3) and
// the second the curve (16 for PQ, 18 for HLG).
const NamedProfile kNamedProfiles[] = {
    {"srgb", "sRGB", "built-in sRGB", &VYRColorManagementProfile::Create_sRGB, {}},
    {"adobergb", "AdobeRGB", "built-in Adobe RGB (1998)", &VYRColorManagementProfile::Create_AdobeRGB, {}},
    {"displayp3", "DisplayP3", "built-in Display P3", &VYRColorManagementProfile::Create_DisplayP3, {}},
    {"rec2020", "Rec2020", "built-in Rec. ITU-R BT.2020", &VYRColorManagementProfile::Create_Rec2020, {}},
    {"rec709", "Rec709", "built-in Rec. ITU-R BT.709", &VYRColorManagementProfile::Create_Rec709, {}},
    {"prophoto", "ProPhoto", "built-in ProPhoto RGB", &VYRColorManagementProfile::Create_ProPhoto, {}},
    {"linear-srgb", "LinearSRGB", "built-in linear sRGB", &VYRColorManagementProfile::Create_LinearSRGB, {}},
    {"rec2100-pq", "Rec2100PQ", "built-in BT.2100 PQ", nullptr, {9, 16, 0, 1}},
    {"rec2100-hlg", "Rec2100HLG", "built-in BT.2100 HLG", nullptr, {9, 18, 0, 1}},
    {"displayp3-pq", "DisplayP3PQ", "built-in Display P3 PQ", nullptr, {12, 16, 0, 1}},
    {"displayp3-hlg", "DisplayP3HLG", "built-in Display P3 HLG", nullptr, {12, 18, 0, 1}},
};

}  // namespace

// Kept by hand beside kNamedProfiles, with the first spelling of each entry; a profile added to
// the table must be added here too, or usage lines will not show it.
const char* const kProfileNames =
    "srgb, adobergb, displayp3, rec2020, rec709, prophoto, linear-srgb, rec2100-pq, rec2100-hlg, displayp3-pq, "
    "displayp3-hlg";

const char* ProfileIdName(VYRColorManagementProfileID id) {
    switch (id) {
        case ProfileID_sRGB: return "sRGB";
        case ProfileID_AdobeRGB: return "AdobeRGB";
        case ProfileID_File: return "file";
        case ProfileID_ICC: return "icc";
        case ProfileID_DisplayP3: return "DisplayP3";
        case ProfileID_Rec2020: return "Rec2020";
        case ProfileID_Rec709: return "Rec709";
        case ProfileID_ProPhoto: return "ProPhoto";
        case ProfileID_LinearSRGB: return "LinearSRGB";
        case ProfileID_CodePoints: return "codepoints";
        default: return "none";
    }
}

// Known names win over files, so a file called "srgb" has to be given with a path, such as
// "./srgb".
bool OpenNamedProfile(const std::string& name, VYRColorManagementProfile& profile, std::string& error) {
    const char* engine = EngineName(profile.GetAPI_ID());
    // A match returns at once, even when the engine refuses, and is not retried as a file. The
    // right side of the || runs only on failure: the comma operator stores the message, then
    // yields false.
    for (const NamedProfile& named : kNamedProfiles)
        if (name == named.name || name == named.otherSpelling)
            return (named.create ? (profile.*named.create)() : profile.CreateFromCodePoints(named.codePoints)) ||
                   (error = std::string(named.label) + ": engine " + engine + " does not open it", false);
    // The file is read once, under the tool's rule for inputs and the
    // profile size limit, and opened from those bytes as CreateFromFile
    // opens what it reads; why the engine refuses is told from the same bytes.
    std::vector<unsigned char> bytes;
    if (!vyr_imagefile::ReadProfileFile(name, bytes, error)) return false;
    // The record only points into `bytes`, so the vector must stay alive and keep its size until
    // the engine call returns.
    VYRICCProfile record{uint32_t(bytes.size()), bytes.data()};
    if (!bytes.empty() && profile.CreateFromVYRICCProfile(&record)) {
        profile.SetID(ProfileID_File);
        return true;
    }
    ProfileFacts facts;
    std::string cause;
    // Separates two failures: bytes that do not parse as a profile, and a readable profile that
    // this engine will not take.
    if (!ReadProfileFacts(bytes.data(), bytes.size(), facts, cause)) {
        error = "profile " + name + ": not an ICC profile (" + cause + ")";
        return false;
    }
    error = "profile " + name + (facts.description.empty() ? "" : " (\"" + facts.description + "\")") + ": a " +
            facts.colorSpace + " " + facts.deviceClassName + " profile that engine " + engine + " does not open";
    return false;
}

namespace {

// Why `profile` cannot take part as the `role`, or empty; `gray` tells which
// colour space it has. Gray profiles count only with `grayToo`.
std::string ProfileProblem(const VYRColorManagementProfile& profile, const char* role, bool grayToo, bool& gray) {
    // `gray` is written only on success; when a problem is returned it keeps the caller's value.
    ProfileFacts facts;
    std::string cause;
    const std::vector<unsigned char> bytes = ProfileBytes(profile);
    if (!ReadProfileFacts(bytes.data(), bytes.size(), facts, cause))
        return std::string(role) + " profile " + Label(profile) + ": " + cause;
    const std::string name = std::string(role) + " profile \"" + Label(profile) + "\"";
    // Tested before the colour space, so that an RGB device link is refused too: link, abstract
    // and named-colour profiles do not describe one device's colours, which a source or
    // destination must.
    if (facts.deviceClass == "link" || facts.deviceClass == "abst" || facts.deviceClass == "nmcl")
        return name + " is a " + facts.deviceClassName + " profile; the tool converts between device profiles";
    if (facts.colorSpace != "RGB" && !(grayToo && facts.colorSpace == "GRAY"))
        return name + " is a " + facts.colorSpace + " " + facts.deviceClassName +
               (grayToo ? " profile; the tool converts RGB and gray images with RGB and gray profiles"
                        : " profile; the tool converts RGB images with RGB profiles");
    // Only RGB, or GRAY under `grayToo`, gets this far, so false means RGB.
    gray = facts.colorSpace == "GRAY";
    return std::string();
}

}  // namespace

std::string ConversionProblem(const VYRColorManagementProfile& profile, const char* role, bool& gray) {
    return ProfileProblem(profile, role, true, gray);
}

std::string RgbConversionProblem(const VYRColorManagementProfile& profile, const char* role) {
    // Needed for the call only: without `grayToo` a gray profile is refused, so this stays false.
    bool gray = false;
    return ProfileProblem(profile, role, false, gray);
}

std::string PrintConversionProblem(const VYRColorManagementProfile& profile, const char* role, int& colours) {
    ProfileFacts facts;
    std::string cause;
    const std::vector<unsigned char> bytes = ProfileBytes(profile);
    if (!ReadProfileFacts(bytes.data(), bytes.size(), facts, cause))
        return std::string(role) + " profile " + Label(profile) + ": " + cause;
    // CMYK is accepted here because ProfileProblem refuses it; everything else goes on to that
    // check.
    if (facts.colorSpace == "CMYK" && facts.deviceClass != "link" && facts.deviceClass != "abst" &&
        facts.deviceClass != "nmcl") {
        colours = 4;
        return std::string();
    }
    bool gray = false;
    const std::string problem = ProfileProblem(profile, role, true, gray);
    // An RGB or gray profile fails on its class, and that message is kept. For another space, such
    // as Lab, the message is built anew, since ProfileProblem's wording leaves out CMYK.
    if (!problem.empty())
        return facts.colorSpace == "RGB" || facts.colorSpace == "GRAY"
                   ? problem
                   : std::string(role) + " profile \"" + Label(profile) + "\" is a " + facts.colorSpace + " " +
                         facts.deviceClassName + " profile; the tool converts gray, RGB and CMYK images";
    colours = gray ? 1 : 3;
    return std::string();
}

bool IsCmykProfile(const VYRColorManagementProfile& profile) {
    int colours = 0;
    // The role is empty because the message is dropped. A CMYK device link gives false, as it
    // cannot take part in a conversion.
    return PrintConversionProblem(profile, "", colours).empty() && colours == 4;
}

const char* EngineName(VYRColorManagementAPI_ID api) { return api == API_LCMS ? "lcms" : "icm"; }

bool IsGrayProfile(const VYRColorManagementProfile& profile) {
    bool gray = false;
    return ConversionProblem(profile, "", gray).empty() && gray;
}

// Also written into the profile's description tag, so changing this text changes the bytes
// embedded in images.
const char* const kBuiltinGrayDescription = "built-in gray, gamma 2.2";

namespace {

// The built-in gray's bytes, made once with Little CMS: a version 4 display
// profile, D50 white, the curve y = x^2.2, without a profile id.
const std::vector<unsigned char>& BuiltinGrayBytes() {
    // A failure is cached as well: the vector then stays empty for the rest of the run, which
    // OpenBuiltinGray tests for.
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> out;
        cmsContext context = cmsCreateContext(nullptr, nullptr);
        if (!context) return out;
        cmsToneCurve* curve = cmsBuildGamma(context, 2.2);
        cmsHPROFILE gray = curve ? cmsCreateGrayProfileTHR(context, cmsD50_xyY(), curve) : nullptr;
        cmsMLU* description = cmsMLUalloc(context, 1);
        if (gray && description && cmsMLUsetASCII(description, "en", "US", kBuiltinGrayDescription) &&
            cmsWriteTag(gray, cmsSigProfileDescriptionTag, description)) {
            // The first save, without a buffer, only reports the size needed; the second fills the
            // buffer. 128 bytes is the length of an ICC header.
            cmsUInt32Number size = 0;
            if (cmsSaveProfileToMem(gray, nullptr, &size) && size >= 128) {
                out.resize(size);
                if (!cmsSaveProfileToMem(gray, out.data(), &size)) out.clear();
            }
            // A fixed creation date (2024-01-01, header bytes 24..35), so that
            // every run embeds the same bytes.
            static const unsigned char kDate[12] = {0x07, 0xE8, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
            // The date is six big-endian 16-bit numbers: 0x07E8 is 7 x 256 + 232 = 2024, then
            // month 1, day 1 and a zero time. Patching after the save works because there is no
            // profile id, a checksum that would no longer match. The size is tested again since a
            // failed second save empties `out`.
            if (out.size() >= 128) std::memcpy(out.data() + 24, kDate, sizeof kDate);
        }
        // Little CMS keeps its own copies of the tags, so the description and curve are still ours
        // to free. The context goes last, because the other objects were allocated in it.
        if (description) cmsMLUfree(description);
        if (gray) cmsCloseProfile(gray);
        if (curve) cmsFreeToneCurve(curve);
        cmsDeleteContext(context);
        return out;
    }();
    return bytes;
}

}  // namespace

bool OpenBuiltinGray(VYRColorManagementProfile& profile, std::string& error) {
    // A copy, because the record takes a writable pointer and the cached bytes are shared by later
    // calls.
    std::vector<unsigned char> bytes = BuiltinGrayBytes();
    VYRICCProfile record{uint32_t(bytes.size()), bytes.data()};
    if (!bytes.empty() && profile.CreateFromVYRICCProfile(&record)) return true;
    error = std::string(kBuiltinGrayDescription) + ": engine " + EngineName(profile.GetAPI_ID()) +
            " does not open it";
    return false;
}

std::vector<unsigned char> LabProfileBytes() {
    // Null selects the D50 white point. The profile is built anew on each call, and a failure at
    // any step returns no bytes.
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    std::vector<unsigned char> bytes;
    cmsUInt32Number size = 0;
    if (lab && cmsSaveProfileToMem(lab, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(lab, bytes.data(), &size)) bytes.clear();
    }
    if (lab) cmsCloseProfile(lab);
    return bytes;
}

bool OpenLabProfile(VYRColorManagementProfile& profile, std::string& error) {
    std::vector<unsigned char> bytes = LabProfileBytes();
    VYRICCProfile record{uint32_t(bytes.size()), bytes.data()};
    if (!bytes.empty() && profile.CreateFromVYRICCProfile(&record)) return true;
    error = std::string("Little CMS's Lab profile: engine ") + EngineName(profile.GetAPI_ID()) + " does not open it";
    return false;
}

std::vector<unsigned char> EmbeddedBytes(const VYRExif& exif) {
    // Held bytes win over a declared colour space. The pointer still belongs to the metadata, so
    // the bytes are copied out.
    const VYRICCProfile held = VYRExif_GetICCProfileNoCopy(&exif);
    if (held.data && held.size) return std::vector<unsigned char>(held.data, held.data + held.size);
    switch (GetColorSpaceFromExif(&exif)) {
        case 0: return std::vector<unsigned char>(sRGB_ICC, sRGB_ICC + kSRGBProfileBytes);
        case 1: return std::vector<unsigned char>(AdobeRGB_ICC, AdobeRGB_ICC + kAdobeRGBProfileBytes);
        default: return {};
    }
}

std::vector<unsigned char> ProfileBytes(const VYRColorManagementProfile& profile) {
    // A scratch record: no image's metadata is changed. Reading it back through EmbeddedBytes
    // gives full bytes even when the profile was recorded only as a well-known colour space.
    VYRExif exif;
    if (profile.SetToVYRExif(&exif)) return EmbeddedBytes(exif);
    // Raw profiles and adopted handles are not written into metadata: embed
    // the profile's own bytes.
    const VYRICCProfile& record = profile.GetVYRICCProfile();
    if (record.data && record.size) return std::vector<unsigned char>(record.data, record.data + record.size);
    return {};
}

std::string Label(const VYRColorManagementProfile& profile) {
    std::string description = profile.GetDescription();
    // The second try reads the description from the bytes, for when the engine gives none. The
    // hash comes last, so a message always has something to call the profile.
    if (description.empty()) description = DescriptionOf(ProfileBytes(profile));
    if (!description.empty()) return description;
    if (profile.Is_sRGB()) return "built-in sRGB";
    if (profile.Is_AdobeRGB()) return "built-in Adobe RGB (1998)";
    return "profile with hash " + std::to_string(profile.GetHash());
}

std::string Describe(const VYRColorManagementProfile& p) {
    const char* cls = p.IsDisplayClassProfile() ? "display"
                      : p.IsInputClassProfile() ? "input"
                      : p.IsOutputClassProfile() ? "output"
                                                 : "other";
    const char* id = ProfileIdName(p.GetID());
    const std::string description = Label(p);
    char line[512];
    // Output beyond 511 characters is cut, so a very long description costs the fields after it.
    // The notes on built-in bytes appear only when the id does not already say so, as for an sRGB
    // profile opened with id "file".
    std::snprintf(line, sizeof line, "\"%s\", class %s, colour space %s, id %s, hash %d%s%s",
                  description.c_str(), cls, p.IsRGBColorSpaceProfile() ? "RGB" : "not RGB", id, p.GetHash(),
                  p.Is_sRGB() && p.GetID() != ProfileID_sRGB ? " (the built-in sRGB bytes)" : "",
                  p.Is_AdobeRGB() && p.GetID() != ProfileID_AdobeRGB ? " (the built-in Adobe RGB bytes)" : "");
    return line;
}

}  // namespace vyr_cli
