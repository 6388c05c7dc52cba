// The proof command: what a print will look like, on the display. The image
// is rendered to the printer with --intent (perceptual unless asked), the
// printer's colours are shown on the display profile (--display, default
// sRGB) with --display-intent (relative colorimetric, or absolute to see the
// paper's white), and with --gamut-warning what the printer cannot hold is
// painted in the alarm gray. It is convert's road with a soft-proofing
// transform, as tificc -t I -p P -m 1 [-g] builds it.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands/Commands.h"

namespace vyr_cli {

namespace {

// A wrong command line: the message, and the exit status 2.
int Wrong(const std::string& what) {
    Fail("proof: " + what);
    return 2;
}

}  // namespace

int RunProof(int argc, char** argv) {
    Options options;
    std::vector<char*> rest;
    std::string display = "srgb";
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--printer") {
            if (!value(options.printer)) return Wrong("--printer needs a value");
        } else if (arg == "--display") {
            if (!value(display)) return Wrong("--display needs a value");
        } else if (arg == "--display-intent") {
            if (!value(v) || (v != "relative" && v != "absolute"))
                return Wrong("--display-intent takes relative or absolute");
            options.displayIntent = v == "relative" ? 1 : 3;
        } else if (arg == "--gamut-warning") {
            options.proofGamutCheck = true;
        } else if (arg == "--to" || arg == "--out-dir" || arg == "--ink-limit") {
            return Wrong(arg + " is convert's; a proof is shown on --display D");
        } else {
            rest.push_back(argv[i]);
        }
    }
    std::string error;
    if (!ParseOptions(int(rest.size()), rest.data(), options, error)) return Wrong(error);
    if (options.printer.empty()) return Wrong("--printer P names the printer's profile");
    if (options.positional.size() != 2) return Wrong("give one input and one output file");
    options.to = display;
    options.toGiven = true;
    return RunConvert(options);
}

}  // namespace vyr_cli
