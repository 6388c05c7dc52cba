#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/commands/Commands.h"

namespace vyr_cli {

namespace {

bool ParseIntent(const std::string& text, uint32_t& intent) {
    const char* names[] = {"perceptual", "relative", "saturation", "absolute"};
    for (uint32_t i = 0; i < 4; ++i)
        if (text == names[i] || text == std::to_string(i)) {
            intent = i;
            return true;
        }
    return false;
}

// A whole number from `low` to `high`.
bool ParseNumber(const std::string& text, long long low, long long high, long long& number) {
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || !end || *end || errno || n < low || n > high) return false;
    number = n;
    return true;
}

bool ParseCompression(const std::string& text, int& compression) {
    const struct {
        const char* name;
        int number;
    } kinds[] = {{"none", 1}, {"lzw", 5}, {"deflate", 8}, {"zstd", 50000}};
    for (const auto& kind : kinds)
        if (text == kind.name) {
            compression = kind.number;
            return true;
        }
    return false;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--from") {
            if (!value(options.from)) return false;
        } else if (arg == "--to") {
            if (!value(options.to)) return false;
            options.toGiven = true;
        } else if (arg == "--gamut-warning") {
            if (!value(options.gamutWarning)) return false;
        } else if (arg == "--out") {
            if (!value(options.outDir)) return false;
        } else if (arg == "--engine") {
            if (!value(v)) return false;
            if (v == "lcms") options.engine = API_LCMS;
            else if (v == "icm") options.engine = API_ICM;
            else {
                error = "--engine takes lcms or icm";
                return false;
            }
        } else if (arg == "--intent") {
            if (!value(v)) return false;
            if (!ParseIntent(v, options.intent)) {
                error = "--intent takes perceptual, relative, saturation or absolute";
                return false;
            }
        } else if (arg == "--grid") {
            if (!value(v)) return false;
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            if (!end || *end || n < 2 || n > 129) {
                error = "--grid takes a whole number from 2 to 129";
                return false;
            }
            options.grid = unsigned(n);
        } else if (arg == "--out-dir") {
            if (!value(options.convertDir)) return false;
        } else if (arg == "--bpc") {
            options.blackPoint = true;
        } else if (arg == "--ink-limit") {
            if (!value(v)) return false;
            long long n = 0;
            if (!ParseNumber(v, 1, 400, n)) return (error = "--ink-limit takes a whole number of percent from 1 to 400", false);
            options.inkLimit = unsigned(n);
        } else if (arg == "--quiet" || arg == "-q") {
            options.quiet = true;
        } else if (arg == "--compress") {
            if (!value(v)) return false;
            if (!ParseCompression(v, options.tiffCompression)) {
                error = "--compress takes none, lzw, deflate or zstd";
                return false;
            }
        } else if (arg == "--bits") {
            if (!value(v)) return false;
            if (v != "10" && v != "12") return (error = "--bits takes 10 or 12", false);
            options.heifBits = v == "10" ? 10 : 12;
        } else if (arg == "--lossless") {
            options.lossless = true;
        } else if (arg == "--hdr") {
            if (!value(options.hdr)) return false;
            if (options.hdr != "clip" && options.hdr != "tonemap") return (error = "--hdr takes clip or tonemap", false);
        } else if (arg == "--hdr-white" || arg == "--hdr-peak") {
            if (!value(v)) return false;
            long long n = 0;
            if (!ParseNumber(v, 1, 10000, n))
                return (error = arg + " takes a whole number of cd/m2 from 1 to 10000", false);
            (arg == "--hdr-white" ? options.hdrWhite : options.hdrPeak) = double(n);
        } else if (arg == "--threads" || arg == "--png-level" || arg == "--quality" || arg == "--subsampling" ||
                   arg == "--max-pixels" || arg == "--page") {
            if (!value(v)) return false;
            long long n = 0;
            if (arg == "--page") {
                if (!ParseNumber(v, 1, 65535, n)) return (error = "--page takes a whole number from 1 to 65535", false);
                options.page = int(n);
            } else if (arg == "--threads") {
                if (!ParseNumber(v, 1, 256, n)) return (error = "--threads takes a whole number from 1 to 256", false);
                options.threads = unsigned(n);
            } else if (arg == "--png-level") {
                if (!ParseNumber(v, 0, 9, n)) return (error = "--png-level takes a whole number from 0 to 9", false);
                options.pngLevel = int(n);
            } else if (arg == "--quality") {
                if (!ParseNumber(v, 1, 100, n)) return (error = "--quality takes a whole number from 1 to 100", false);
                options.jpegQuality = int(n);
            } else if (arg == "--subsampling") {
                if (!ParseNumber(v, 420, 444, n) || (n != 444 && n != 422 && n != 420))
                    return (error = "--subsampling takes 444, 422 or 420", false);
                options.jpegSubsampling = int(n);
            } else {
                if (!ParseNumber(v, 1, 1LL << 40, n)) return (error = "--max-pixels takes a positive whole number", false);
                options.maxPixels = n;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else {
            options.positional.push_back(arg);
        }
    }
    return true;
}

}  // namespace vyr_cli
