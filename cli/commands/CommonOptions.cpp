/*
 * Builds the option rows that several commands share. Each function returns a fresh row whose
 * apply function takes the value's text and stores it in Options. A value that is refused leaves
 * its field as it was, fills in the message and returns false, which ends ParseCommandWords.
 * Profile names are stored as plain text, without a check here.
 */
#include "cli/commands/CommonOptions.h"

#include <cerrno>
#include <cstdlib>

namespace vyr_cli {

const char kProfileNotes[] =
    "profiles P: srgb, adobergb, displayp3, rec2020, rec709, prophoto, linear-srgb or an ICC profile file;\n"
    "  HDR ones: rec2100-pq, rec2100-hlg, displayp3-pq, displayp3-hlg (written as PQ or HLG into\n"
    "  .png, .avif, .heic or .jxl); --to defaults to srgb.\n"
    "the source profile: --assign; else the embedded one (unless --ignore-embedded);\n"
    "else a PNG's cICP, sRGB or gAMA/cHRM chunks; else Exif ColorSpace 1 or 2; else the\n"
    "camera rule (ColorSpace 0xFFFF, InteroperabilityIndex R03: Adobe RGB (1998));\n"
    "else --from; else built-in sRGB (gray images: the built-in gamma-2.2 gray).\n"
    "intents I: perceptual (default), relative, saturation, absolute.\n";

// strtoll stops at the first character it cannot use, so *end must be the closing zero: "12x"
// fails. errno is cleared first because strtoll sets it on overflow but does not reset it on
// success. `number` is written only when the text passes.
bool ReadWholeNumber(const std::string& text, long long low, long long high, long long& number) {
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || !end || *end || errno || n < low || n > high) return false;
    number = n;
    return true;
}

OptionRow FromOption() {
    return {"--from", "P", "the source profile when the image declares none",
            [](Options& o, const std::string& v, std::string&) { return o.from = v, true; }};
}

OptionRow AssignOption() {
    return {"--assign", "P", "the source profile, whatever the image declares",
            [](Options& o, const std::string& v, std::string&) { return o.assign = v, true; }};
}

OptionRow IgnoreEmbeddedOption() {
    return {"--ignore-embedded", "", "pass over an embedded profile (the next source is taken)",
            [](Options& o, const std::string&, std::string&) { return o.ignoreEmbedded = true, true; }};
}

OptionRow ToOption() {
    return {"--to", "P", "the destination profile (default srgb)", [](Options& o, const std::string& v, std::string&) {
                o.to = v;
                // Tells an explicit "--to srgb" from the default, which the text in `to` alone
                // cannot.
                o.toGiven = true;
                return true;
            }};
}

OptionRow EngineOption() {
    return {"--engine", "lcms|icm", "the colour engine (default lcms)",
            [](Options& o, const std::string& v, std::string& error) {
                if (v == "lcms") o.engine = API_LCMS;
                else if (v == "icm") o.engine = API_ICM;
                else return error = "--engine takes lcms or icm", false;
                return true;
            }};
}

OptionRow IntentOption() {
    return {"--intent", "I", "the rendering intent: perceptual (default), relative, saturation or absolute",
            [](Options& o, const std::string& v, std::string& error) {
                const char* names[] = {"perceptual", "relative", "saturation", "absolute"};
                // The index in `names` is the number stored, so "relative" and "1" both give 1,
                // while "4" matches nothing. The order of the names must therefore stay.
                for (uint32_t i = 0; i < 4; ++i)
                    if (v == names[i] || v == std::to_string(i)) return o.intent = i, true;
                error = "--intent takes perceptual, relative, saturation or absolute";
                return false;
            }};
}

OptionRow JsonOption() {
    return {"--json", "", "one JSON object per file (an array of them for several) instead of text",
            [](Options& o, const std::string&, std::string&) { return o.json = true, true; }};
}

OptionRow MaxPixelsOption() {
    return {"--max-pixels", "N", "refuse larger images (default 1073741824)",
            [](Options& o, const std::string& v, std::string& error) {
                long long n = 0;
                // Takes 1 to 2^40; without the option, Options keeps 2^30, the 1073741824 of the
                // help text.
                if (!ReadWholeNumber(v, 1, 1LL << 40, n)) return error = "--max-pixels takes a positive whole number", false;
                o.maxPixels = n;
                return true;
            }};
}

}  // namespace vyr_cli
