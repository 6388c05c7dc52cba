/*
 * Reads what an ICC profile says of itself. ReadProfileFacts takes the header fields straight from
 * their fixed byte offsets and the texts, tags and white point through a Little CMS handle opened
 * on the same bytes. DescriptionOf opens the bytes only for their description, for use in
 * messages. Both replace Little CMS's process-wide error handler with a silent one before they
 * open anything.
 */
#include "cli/source/ProfileFacts.h"

#include <lcms2.h>

#include <cstdio>
#include <cstring>

namespace vyr_cli {

namespace {

// ICC numbers are big-endian. Each high byte is widened before its shift, so a top byte of 0x80 or
// more does not shift into the sign bit of an int.
uint32_t Big32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A four-character signature as text, trailing blanks dropped.
// "" for a zero field.
std::string Signature(uint32_t value) {
    // 0x52474220 gives "RGB " and then "RGB" once the blank is dropped. Bytes outside printable
    // ASCII become '?', so the text is fit to print.
    std::string text;
    if (value == 0) return text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((value >> shift) & 0xFF);
        text += c >= 0x20 && c < 0x7F ? c : '?';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Signed 16.16 fixed point: 0x0000F6D6 is 63190, and 63190 / 65536 is about 0.9642. The cast to
// int32_t is what lets values with the top bit set come out negative.
double S15Fixed16(const unsigned char* p) { return double(int32_t(Big32(p))) / 65536.0; }

const char* ClassName(uint32_t signature) {
    switch (signature) {
        case cmsSigInputClass: return "input device";
        case cmsSigDisplayClass: return "display device";
        case cmsSigOutputClass: return "output device";
        case cmsSigLinkClass: return "device link";
        case cmsSigColorSpaceClass: return "colour space";
        case cmsSigAbstractClass: return "abstract";
        case cmsSigNamedColorClass: return "named colour";
        default: return "unknown class";
    }
}

const char* IntentName(uint32_t intent) {
    switch (intent) {
        case 0: return "perceptual";
        case 1: return "relative colorimetric";
        case 2: return "saturation";
        case 3: return "absolute colorimetric";
        default: return "unknown intent";
    }
}

std::string InfoText(cmsHPROFILE profile, cmsInfoType which) {
    // Longer texts are cut to fit this buffer, its ending zero included.
    char text[1024] = "";
    if (!cmsGetProfileInfoASCII(profile, which, "en", "US", text, sizeof text)) return std::string();
    return text;
}

// Little CMS keeps its error handler process-wide; the tool reports failures
// itself from the results, so the engine's messages are silenced.
void SilenceLittleCms() { cmsSetLogErrorHandler([](cmsContext, cmsUInt32Number, const char*) {}); }

}  // namespace

bool ReadProfileFacts(const unsigned char* bytes, std::size_t size, ProfileFacts& facts, std::string& error) {
    facts = ProfileFacts();
    // 128 header bytes and the 4-byte tag count. The header reads below end at byte 99, so this
    // one check covers them all.
    if (!bytes || size < 132) {
        error = "too short for an ICC profile";
        return false;
    }
    if (std::memcmp(bytes + 36, "acsp", 4) != 0) {
        error = "no ICC profile signature ('acsp')";
        return false;
    }
    SilenceLittleCms();
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes, cmsUInt32Number(size));
    if (!profile) {
        error = "Little CMS does not open it as an ICC profile";
        return false;
    }
    facts.size = size;
    const uint32_t version = Big32(bytes + 8);
    char text[64];
    // The major version is the first byte and the next two numbers are half a byte each:
    // 0x04300000 prints as 4.3.0.
    std::snprintf(text, sizeof text, "%u.%u.%u", version >> 24, (version >> 20) & 0xF, (version >> 16) & 0xF);
    facts.version = text;
    facts.deviceClass = Signature(Big32(bytes + 12));
    facts.deviceClassName = ClassName(Big32(bytes + 12));
    facts.colorSpace = Signature(Big32(bytes + 16));
    facts.connectionSpace = Signature(Big32(bytes + 20));
    facts.intent = int(Big32(bytes + 64));
    facts.intentName = IntentName(Big32(bytes + 64));
    for (int i = 0; i < 3; ++i) facts.illuminant[i] = S15Fixed16(bytes + 68 + 4 * i);
    facts.creator = Signature(Big32(bytes + 80));
    static const unsigned char zero[16] = {};
    // An id of sixteen zero bytes means none was computed, and profileId stays empty.
    if (std::memcmp(bytes + 84, zero, 16) != 0) {
        for (int i = 0; i < 16; ++i) {
            std::snprintf(text, sizeof text, "%02x", bytes[84 + i]);
            facts.profileId += text;
        }
    }
    // The date is six big-endian 16-bit numbers from byte 24 on: year, month, day, hour, minute,
    // second. Year 0 counts as unset.
    const unsigned year = unsigned(bytes[24]) << 8 | bytes[25];
    if (year) {
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", year, unsigned(bytes[26]) << 8 | bytes[27],
                      unsigned(bytes[28]) << 8 | bytes[29], unsigned(bytes[30]) << 8 | bytes[31],
                      unsigned(bytes[32]) << 8 | bytes[33], unsigned(bytes[34]) << 8 | bytes[35]);
        facts.created = text;
    }

    facts.description = InfoText(profile, cmsInfoDescription);
    facts.copyright = InfoText(profile, cmsInfoCopyright);
    const cmsInt32Number count = cmsGetTagCount(profile);
    for (cmsInt32Number i = 0; i < count; ++i) facts.tags.push_back(Signature(cmsGetTagSignature(profile, cmsUInt32Number(i))));
    // The pointer belongs to the open profile, so the values are copied out before
    // cmsCloseProfile.
    if (const cmsCIEXYZ* white = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigMediaWhitePointTag))) {
        facts.hasWhitePoint = true;
        facts.whitePoint[0] = white->X, facts.whitePoint[1] = white->Y, facts.whitePoint[2] = white->Z;
    }
    for (const char* table : {"A2B0", "A2B1", "A2B2", "B2A0", "B2A1", "B2A2", "D2B0", "D2B1", "D2B2", "D2B3",
                              "B2D0", "B2D1", "B2D2", "B2D3"}) {
        // The four letters of the name are the tag's signature, read as a big-endian number. The
        // tables are therefore listed in this loop's order, not the profile's.
        const cmsTagSignature sig = cmsTagSignature(Big32(reinterpret_cast<const unsigned char*>(table)));
        if (cmsIsTag(profile, sig)) facts.tables.push_back(table);
    }
    // The order of the tests matters. Tables outrank curves, and gray is tested before the last
    // matrix test because cmsIsMatrixShaper also accepts a gray profile with a TRC, which would
    // then be called matrix/TRC.
    if (facts.deviceClass == "nmcl") facts.model = "named colours";
    else if (!facts.tables.empty()) facts.model = cmsIsMatrixShaper(profile) ? "table and matrix/TRC" : "table";
    else if (facts.colorSpace == "GRAY" && cmsIsTag(profile, cmsSigGrayTRCTag)) facts.model = "gray TRC";
    else if (cmsIsMatrixShaper(profile)) facts.model = "matrix/TRC";
    else facts.model = "none";
    // The failing returns above all come before a handle exists, so this is the one close needed.
    cmsCloseProfile(profile);
    return true;
}

std::string DescriptionOf(const std::vector<unsigned char>& bytes) {
    if (bytes.empty()) return std::string();
    SilenceLittleCms();
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    // Bytes that do not open give the same empty text as a profile without a description, and
    // callers then leave the name out.
    if (!profile) return std::string();
    std::string description = InfoText(profile, cmsInfoDescription);
    cmsCloseProfile(profile);
    return description;
}

}  // namespace vyr_cli
