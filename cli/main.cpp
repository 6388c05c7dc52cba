// vyrcolor-cli: the library from the command line. See Usage() below.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/CliCommands.h"

namespace {

void Usage(FILE* out) {
    std::fputs(
        "usage:\n"
        "  vyrcolor-cli                         run the built-in sample (writes into ./vyrcolor-sample)\n"
        "  vyrcolor-cli sample [--out DIR]      the same, into DIR\n"
        "  vyrcolor-cli info FILE...            describe profiles, or the profile an image declares\n"
        "  vyrcolor-cli convert IN OUT [options]\n"
        "  vyrcolor-cli convert IN... --out-dir DIR [options]\n"
        "                                       convert image files (PNG, TIFF, JPEG; 8 or 16 bit)\n"
        "    --to P, --from P, --engine lcms|icm, --intent I   the conversion\n"
        "    --threads N          converting threads (default: every core)\n"
        "    --compress none|lzw|deflate|zstd   TIFF output (default: the input TIFF's, else deflate)\n"
        "    --png-level 0..9     PNG output's zlib level (default 1)\n"
        "    --quality 1..100     JPEG output's quality (default 92)\n"
        "    --subsampling 444|422|420   JPEG output's chroma (default: the input JPEG's, else 420)\n"
        "    --max-pixels N       refuse larger images (default 1073741824)\n"
        "    --quiet              no progress bar\n"
        "  vyrcolor-cli lut OUT.cube [--from P] [--to P] [--grid N] [--engine lcms|icm] [--intent I]\n"
        "                                       sample a transform into a 3D LUT (.cube)\n"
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
    Options options;
    std::string error;
    if (!ParseOptions(argc > 2 ? argc - 2 : 0, argv + 2, options, error)) {
        std::fprintf(stderr, "vyrcolor-cli: %s\n", error.c_str());
        Usage(stderr);
        return 2;
    }
    if (command == "sample") return RunSample(options);
    if (command == "info" && !options.positional.empty()) return RunInfo(options);
    if (command == "convert" &&
        (options.convertDir.empty() ? options.positional.size() == 2 : !options.positional.empty()))
        return RunConvert(options);
    if (command == "lut" && options.positional.size() == 1) return RunLut(options);
    Usage(stderr);
    return 2;
}
