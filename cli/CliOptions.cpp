/*
 * Turns the words after the command name into an Options record in one pass from left to right.
 * Words that are not options collect as positional arguments in their order, and a repeated option
 * overwrites its earlier value. Parsing stops at the first bad word, with the reason in `error`
 * and the options before it already stored.
 */
#include <cstdlib>
#include <cstring>

#include "cli/CliCommands.h"

namespace vyr_cli {

namespace {

// Accepts the word or its index, so "relative" and "1" both give 1, while "01" matches nothing.
// `intent` is left alone on failure.
bool ParseIntent(const std::string& text, uint32_t& intent) {
    const char* names[] = {"perceptual", "relative", "saturation", "absolute"};
    for (uint32_t i = 0; i < 4; ++i)
        if (text == names[i] || text == std::to_string(i)) {
            intent = i;
            return true;
        }
    return false;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves the loop's own index onto the value, so the loop does not read that word again as
        // an option. The next word is taken whatever it looks like, even with a leading hyphen.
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
            // Text after the digits, as in "33x", leaves `end` on the x. An empty value parses as
            // 0 and an overflowing one saturates, so the range check rejects both.
            if (!end || *end || n < 2 || n > 129) {
                error = "--grid takes a whole number from 2 to 129";
                return false;
            }
            options.grid = unsigned(n);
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
