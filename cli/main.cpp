// vyrcolor-cli: the library from the command line. See Usage() below.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/CliCommands.h"
#include "cli/CliPictures.h"

namespace {

void Usage(FILE* out) {
    std::fputs(
        "usage:\n"
        "  vyrcolor-cli                         run the built-in sample (writes into ./vyrcolor-sample)\n"
        "  vyrcolor-cli sample [--out DIR]      the same, into DIR\n"
        "  vyrcolor-cli info FILE...            describe profiles, or the profile an image declares\n"
        "  vyrcolor-cli convert IN OUT [--to P] [--from P] [--engine lcms|icm] [--intent I]\n"
        "                      [--gamut-warning W.png]\n"
        "                                       convert an image file (PNG, TIFF, JPEG; 8 or 16 bit);\n"
        "                                       W.png: the source with what P cannot hold in magenta\n"
        "  vyrcolor-cli lut OUT.cube [--from P] [--to P] [--grid N] [--engine lcms|icm] [--intent I]\n"
        "                                       sample a transform into a 3D LUT (.cube)\n"
        "  vyrcolor-cli plot gamut OUT.svg|OUT.png P... [--image FILE] [--from P] [--view xy|ab]\n"
        "                                       draw the profiles' gamuts (CIE xy, or CIELAB a*b* slices),\n"
        "                                       with an image's colours and the share outside each\n"
        "  vyrcolor-cli compare A B [--map OUT.png] [--metric de2000|de76] [--from P] [--fail-above X]\n"
        "                                       colour difference per pixel; exit 1 when its 99th\n"
        "                                       percentile is above X\n"
        "profiles P: srgb, adobergb or an ICC profile file; --to defaults to srgb.\n"
        "--from is used when the image declares no profile (default: built-in sRGB).\n"
        "intents I: perceptual (default), relative, saturation, absolute.\n",
        out);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vyr_cli;
    const std::string command = argc > 1 ? argv[1] : "sample";
    if (command == "-h" || command == "--help" || command == "help") {
        Usage(stdout);
        return 0;
    }
    if (command == "plot") return RunPlot(argc - 2, argv + 2);
    if (command == "compare") return RunCompare(argc - 2, argv + 2);
    Options options;
    std::string error;
    if (!ParseOptions(argc > 2 ? argc - 2 : 0, argv + 2, options, error)) {
        std::fprintf(stderr, "vyrcolor-cli: %s\n", error.c_str());
        Usage(stderr);
        return 2;
    }
    if (command == "sample") return RunSample(options);
    if (command == "info" && !options.positional.empty()) return RunInfo(options);
    if (command == "convert" && options.positional.size() == 2) return RunConvert(options);
    if (command == "lut" && options.positional.size() == 1) return RunLut(options);
    Usage(stderr);
    return 2;
}
