// The proof command: what a print will look like, on the display. The image
// is rendered to the printer with --intent (perceptual unless asked), the
// printer's colours are shown on the display profile (--display, default
// sRGB) with --display-intent (relative colorimetric, or absolute to see the
// paper's white), and with --gamut-warning what the printer cannot hold is
// painted in the alarm gray. It is convert's road with a soft-proofing
// transform, as tificc -t I -p P -m 1 [-g] builds it.
#include "cli/commands/Commands.h"
#include "cli/commands/CommonOptions.h"
#include "cli/commands/convert/ConvertOptions.h"

namespace vyr_cli {

int RunProof(const Options& given) {
    Options options = given;
    // The proof is shown on the display profile, which takes --to's place.
    options.toGiven = true;
    return RunConvert(options);
}

CommandRow ProofCommandRow() {
    CommandRow c;
    c.name = "proof";
    c.forms = {"IN OUT --printer P [options]"};
    c.summary =
        "soft proof: how the image prints on printer P (rendered with --intent, default perceptual), shown on\n"
        "the display D (default srgb) relative or absolute colorimetrically; with --gamut-warning what P\n"
        "cannot print in gray";
    c.options = {
        {"--printer", "P", "the printer's profile (RGB or CMYK) the proof simulates",
         [](Options& o, const std::string& v, std::string&) { return o.printer = v, true; }},
        {"--display", "D", "the display profile the proof is shown on (default srgb)",
         [](Options& o, const std::string& v, std::string&) { return o.to = v, true; }},
        {"--display-intent", "relative|absolute",
         "how the printer's colours are shown: relative (default) or absolute colorimetric (the paper's white)",
         [](Options& o, const std::string& v, std::string& error) {
             if (v != "relative" && v != "absolute") return error = "--display-intent takes relative or absolute", false;
             o.displayIntent = v == "relative" ? 1 : 3;
             return true;
         }},
        {"--gamut-warning", "", "paint what the printer cannot print in gray",
         [](Options& o, const std::string&, std::string&) { return o.proofGamutCheck = true, true; }},
    };
    for (OptionRow& option : ConversionOptions()) c.options.push_back(std::move(option));
    c.checkWords = [](const Options& o) -> std::string {
        if (o.printer.empty()) return "--printer P names the printer's profile";
        if (o.positional.size() != 2) return "give one input and one output file";
        return "";
    };
    c.run = RunProof;
    for (const char* name : {"--to", "--out-dir", "--ink-limit"})
        c.refusals.push_back({name, "is convert's; a proof is shown on --display D"});
    c.notes = kProfileNotes;
    return c;
}

}  // namespace vyr_cli
