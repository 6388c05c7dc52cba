// convert's option table, and the conversion options proof shares with it.
#include "cli/commands/convert/ConvertOptions.h"

#include "cli/commands/Commands.h"
#include "cli/commands/CommonOptions.h"

namespace vyr_cli {

namespace {

// An option whose value is a whole number from `low` to `high`, stored by `store`.
OptionRow Number(const char* names, const char* value, const char* help, long long low, long long high,
                  const char* wrong, void (*store)(Options&, long long)) {
    // The lambda copies the bounds and the `store` function pointer, because the row is used after
    // this call has returned. Of `wrong` only the pointer is kept, so the text must outlive the
    // row, as a string literal does.
    return {names, value, help, [=](Options& o, const std::string& v, std::string& error) {
                long long n = 0;
                // The comma expression sets the message and returns false in one statement, and
                // `store` is not reached, so a refused value leaves the options as they were. The
                // bounds also let the casts in the `store` functions keep the value: a page number
                // of at most 65535 fits an int.
                if (!ReadWholeNumber(v, low, high, n)) return error = wrong, false;
                store(o, n);
                return true;
            }};
}

}  // namespace

// Builds the rows afresh on each call, so a caller may move them out of the result. A row's
// function either stores its value in Options and returns true, or fills the error and returns
// false.
std::vector<OptionRow> ConversionOptions() {
    return {
        FromOption(),
        AssignOption(),
        IgnoreEmbeddedOption().WithHelp(
            "pass over an embedded profile (the next source is taken; a gray image without --to stays gray, in "
            "its own profile, one without a gray profile is taken as the built-in gamma-2.2 gray)"),
        EngineOption(),
        IntentOption(),
        {"--bpc", "", "black-point compensation",
         [](Options& o, const std::string&, std::string&) { return o.blackPoint = true, true; }},
        Number("--page", "N",
               "convert page N (from 1) of a multi-page TIFF (default: every page, into a multi-page TIFF)", 1, 65535,
               "--page takes a whole number from 1 to 65535", [](Options& o, long long n) { o.page = int(n); }),
        Number("--threads", "N", "converting threads, 1 to 256 (default: every processor the process may use)", 1, 256,
               "--threads takes a whole number from 1 to 256", [](Options& o, long long n) { o.threads = unsigned(n); }),
        {"--compress", "none|lzw|deflate|zstd", "TIFF output's compression (default: the input TIFF's, else deflate)",
         [](Options& o, const std::string& v, std::string& error) {
             // Maps the word to the number stored in tiffCompression: `--compress lzw` gives 5.
             // The comparison below is exact, so `LZW` matches no entry and ends in the error.
             const struct {
                 const char* name;
                 int number;  // libtiff's
             } kinds[] = {{"none", 1}, {"lzw", 5}, {"deflate", 8}, {"zstd", 50000}};
             for (const auto& kind : kinds)
                 if (v == kind.name) return o.tiffCompression = kind.number, true;
             error = "--compress takes none, lzw, deflate or zstd";
             return false;
         }},
        Number("--png-level", "0..9", "PNG output's zlib level (default 1)", 0, 9,
               "--png-level takes a whole number from 0 to 9", [](Options& o, long long n) { o.pngLevel = int(n); }),
        Number("--quality", "1..100", "JPEG, WebP, HEIF, AVIF and JPEG XL output's quality (default 92)", 1, 100,
               "--quality takes a whole number from 1 to 100", [](Options& o, long long n) { o.jpegQuality = int(n); }),
        {"--lossless", "", "WebP, HEIF, AVIF and JPEG XL output without loss",
         [](Options& o, const std::string&, std::string&) { return o.lossless = true, true; }},
        {"--bits", "10|12", "HEIF and AVIF output's bits from 16-bit sources (default 10)",
         [](Options& o, const std::string& v, std::string& error) {
             // Compared as text, so `010` is refused although it would read as ten. Past this line
             // only two values are left, which is why the next one tests for 10 alone.
             if (v != "10" && v != "12") return error = "--bits takes 10 or 12", false;
             o.heifBits = v == "10" ? 10 : 12;
             return true;
         }},
        {"--hdr", "clip|tonemap", "how a PQ or HLG source becomes SDR (default clip; tonemap: BT.2390 EETF)",
         [](Options& o, const std::string& v, std::string& error) {
             if (v != "clip" && v != "tonemap") return error = "--hdr takes clip or tonemap", false;
             o.hdr = v;
             return true;
         }},
        Number("--hdr-white", "N", "the HDR cd/m2 of the SDR white: what of a PQ or HLG source becomes the destination's white, or "
               "where an SDR white goes in HDR output; 1 to 10000 (default 203)", 1,
               10000, "--hdr-white takes a whole number of cd/m2 from 1 to 10000",
               [](Options& o, long long n) { o.hdrWhite = double(n); }),
        Number("--hdr-peak", "N", "the HDR source's peak for tonemap, 1 to 10000 cd/m2 (default 1000)", 1, 10000,
               "--hdr-peak takes a whole number of cd/m2 from 1 to 10000",
               [](Options& o, long long n) { o.hdrPeak = double(n); }),
        {"--subsampling", "444|422|420", "JPEG output's chroma (default: the input JPEG's, else 420)",
         [](Options& o, const std::string& v, std::string& error) {
             long long n = 0;
             // The range alone would let 430 through, so the three allowed values are tested as
             // well. `n` is looked at only after a successful read.
             if (!ReadWholeNumber(v, 420, 444, n) || (n != 444 && n != 422 && n != 420))
                 return error = "--subsampling takes 444, 422 or 420", false;
             o.jpegSubsampling = int(n);
             return true;
         }},
        MaxPixelsOption(),
        JsonOption(),
        {"-q,--quiet", "", "no progress bar",
         [](Options& o, const std::string&, std::string&) { return o.quiet = true, true; }},
    };
}

CommandRow ConvertCommandRow() {
    CommandRow c;
    c.name = "convert";
    c.forms = {"IN OUT [options]", "IN... --out-dir DIR [options]"};
    c.summary =
        "convert image files (PNG, TIFF, JPEG, WebP, HEIF/HEIC, AVIF, JPEG XL; 8 to 16 bit); a CMYK printer\n"
        "profile as --to writes CMYK TIFF or JPEG (PNG holds no CMYK)";
    c.options = {
        ToOption(),
        {"--out-dir", "DIR", "convert every input into this folder, under its own name",
         [](Options& o, const std::string& v, std::string&) { return o.convertDir = v, true; }},
        {"--ink-limit", "N", "CMYK output: no pixel's total ink above N percent (1..400)",
         [](Options& o, const std::string& v, std::string& error) {
             long long n = 0;
             // 400 percent is the most that four inks can reach at 100 percent each. Zero and
             // negative numbers are refused here, so the cast to unsigned below keeps the value.
             if (!ReadWholeNumber(v, 1, 400, n))
                 return error = "--ink-limit takes a whole number of percent from 1 to 400", false;
             o.inkLimit = unsigned(n);
             return true;
         }},
        {"--gamut-warning", "W.png", "also write the source with what the destination cannot hold in magenta",
         [](Options& o, const std::string& v, std::string&) { return o.gamutWarning = v, true; }},
    };
    // Has to come after the assignment to c.options, which replaces the whole list. The returned
    // vector is a temporary that lives until the loop ends, so its rows can be moved instead of
    // copied.
    for (OptionRow& option : ConversionOptions()) c.options.push_back(std::move(option));
    c.checkWords = [](const Options& o) -> std::string {
        // Without --out-dir the two words are input and output, so one or three are refused; an
        // empty --out-dir value counts as none given.
        if (o.convertDir.empty() && o.positional.size() != 2) return "give one input and one output file (or --out-dir DIR)";
        if (o.positional.empty()) return "give the files to convert into --out-dir";
        // In `a.png b.png` the second word is the output unless --out-dir is set, and then both
        // are inputs that would share one warning picture; hence the test of convertDir.
        if (!o.gamutWarning.empty() && o.positional.size() > 1 && !o.convertDir.empty())
            return "--gamut-warning takes one input file";
        return "";
    };
    c.run = RunConvert;
    c.notes = kProfileNotes;
    return c;
}

}  // namespace vyr_cli
