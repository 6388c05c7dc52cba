// vyrcolor-cli: the library from the command line. See Usage() below.
#include <lcms2.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands/Commands.h"
#include "cli/source/LoadedImage.h"

namespace {

struct Command {
    const char* name;
    const char* usage;
};

const Command kCommands[] = {
    {"sample",
     "  vyrcolor-cli sample [--out DIR]      run the built-in sample (no command: into ./vyrcolor-sample)\n"},
    {"info",
     "  vyrcolor-cli info FILE... [--json] [--from P] [--assign P] [--ignore-embedded] [--engine lcms|icm]\n"
     "                                       describe ICC profiles, or the profile and metadata of images\n"},
    {"convert",
     "  vyrcolor-cli convert IN OUT [options]\n"
     "  vyrcolor-cli convert IN... --out-dir DIR [options]\n"
     "                                       convert image files (PNG, TIFF, JPEG, WebP, HEIF/HEIC, AVIF,\n"
     "                                       JPEG XL; 8 to 16 bit)\n"
     "    --to P, --from P, --engine lcms|icm, --intent I   the conversion\n"
     "                         (a CMYK printer profile P writes CMYK TIFF or JPEG; PNG holds no CMYK)\n"
     "    --bpc                black-point compensation\n"
     "    --ink-limit N        CMYK output: no pixel's total ink above N percent (1..400)\n"
     "    --assign P           the source profile, whatever the image declares\n"
     "    --ignore-embedded    pass over an embedded profile (the next source is taken)\n"
     "                         (a gray image without --to stays gray, in its own profile;\n"
     "                         one without a gray profile is taken as the built-in gamma-2.2 gray)\n"
     "    --page N             convert page N (from 1) of a multi-page TIFF (default: every page,\n"
     "                         into a multi-page TIFF)\n"
     "    --threads N          converting threads (default: every core)\n"
     "    --compress none|lzw|deflate|zstd   TIFF output (default: the input TIFF's, else deflate)\n"
     "    --png-level 0..9     PNG output's zlib level (default 1)\n"
     "    --quality 1..100     JPEG, WebP, HEIF, AVIF and JPEG XL output's quality (default 92)\n"
     "    --lossless           WebP, HEIF, AVIF and JPEG XL output without loss\n"
     "    --bits 10|12         HEIF and AVIF output's bits from 16-bit sources (default 10)\n"
     "    --hdr clip|tonemap   how a PQ or HLG source becomes SDR (default clip; tonemap: BT.2390 EETF)\n"
     "    --hdr-white N        the HDR cd/m2 of the SDR white: what of a PQ or HLG source becomes the\n"
     "                         destination's white, or where an SDR white goes in HDR output (default 203)\n"
     "    --hdr-peak N         the HDR source's peak for tonemap (default 1000)\n"
     "    --subsampling 444|422|420   JPEG output's chroma (default: the input JPEG's, else 420)\n"
     "    --max-pixels N       refuse larger images (default 1073741824)\n"
     "    --gamut-warning W.png   also write the source with what P cannot hold in magenta\n"
     "    --quiet              no progress bar\n"},
    {"extract",
     "  vyrcolor-cli extract IMAGE OUT.icc   save the profile an image embeds\n"},
    {"proof",
     "  vyrcolor-cli proof IN OUT --printer P [--intent I] [--display-intent relative|absolute]\n"
     "                    [--display D] [--bpc] [--gamut-warning] [--engine lcms|icm] [--from P]\n"
     "                                       soft proof: how the image prints on printer P (rendered\n"
     "                                       with I, default perceptual), shown on display D (default\n"
     "                                       srgb) relative or absolute colorimetrically; with\n"
     "                                       --gamut-warning what P cannot print in gray\n"},
    {"lut",
     "  vyrcolor-cli lut OUT.cube [--from P] [--to P] [--grid N] [--engine lcms|icm] [--intent I]\n"
     "                                       sample a transform into a 3D LUT (.cube)\n"},
    {"plot",
     "  vyrcolor-cli plot gamut OUT.svg|OUT.png P... [--image FILE] [--from P] [--assign P]\n"
     "                    [--ignore-embedded] [--view xy|ab]\n"
     "                                       draw the profiles' gamuts (CIE xy, or CIELAB a*b* slices),\n"
     "                                       with an image's colours and the share outside each\n"},
    {"compare",
     "  vyrcolor-cli compare A B [--map OUT.png] [--metric de2000|de76] [--from P] [--assign P]\n"
     "                    [--ignore-embedded] [--fail-above X]\n"
     "                                       colour difference per pixel; exit 1 when its 99th\n"
     "                                       percentile is above X\n"},
};

const char kNotes[] =
    "profiles P: srgb, adobergb, displayp3, rec2020, rec709, prophoto, linear-srgb or an ICC profile file;\n"
    "  HDR ones: rec2100-pq, rec2100-hlg, displayp3-pq, displayp3-hlg (written as PQ or HLG into\n"
    "  .png, .avif, .heic or .jxl); --to defaults to srgb.\n"
    "the source profile: --assign; else the embedded one (unless --ignore-embedded);\n"
    "else a PNG's cICP, sRGB or gAMA/cHRM chunks; else Exif ColorSpace 1 or 2; else the\n"
    "camera rule (ColorSpace 0xFFFF, InteroperabilityIndex R03: Adobe RGB (1998));\n"
    "else --from; else built-in sRGB (gray images: the built-in gamma-2.2 gray).\n"
    "intents I: perceptual (default), relative, saturation, absolute.\n"
    "vyrcolor-cli --version prints the versions; COMMAND --help one command's usage.\n";

void Usage(FILE* out, const char* only = nullptr) {
    std::fputs("usage:\n", out);
    for (const Command& c : kCommands)
        if (!only || std::strcmp(only, c.name) == 0) std::fputs(c.usage, out);
    std::fputs(kNotes, out);
}

bool IsCommand(const std::string& name) {
    for (const Command& c : kCommands)
        if (name == c.name) return true;
    return false;
}

void Version() {
    // cmsGetEncodedCMMversion gives the Little CMS that is loaded: 2140 for 2.14.
    const int lcms = cmsGetEncodedCMMversion();
    std::printf("vyrcolor-cli %s (vyrcolor %s)\nLittle CMS %d.%d", VYR_VERSION, VYR_VERSION, lcms / 1000,
                (lcms % 1000) / 10);
    if (lcms % 10) std::printf(".%d", lcms % 10);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vyr_cli;
    const std::string command = argc > 1 ? argv[1] : "sample";
    if (command == "-h" || command == "--help" || command == "help") {
        Usage(stdout, argc > 2 && IsCommand(argv[2]) ? argv[2] : nullptr);
        return 0;
    }
    if (command == "--version" || command == "version") {
        Version();
        return 0;
    }
    if (!IsCommand(command)) {
        std::fprintf(stderr, "vyrcolor-cli: unknown command %s\n", command.c_str());
        Usage(stderr);
        return 2;
    }
    if (command == "plot" || command == "compare" || command == "proof") {
        for (int i = 2; i < argc; ++i)
            if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
                Usage(stdout, command.c_str());
                return 0;
            }
    }
    if (command == "plot") return RunPlot(argc - 2, argv + 2);
    if (command == "compare") return RunCompare(argc - 2, argv + 2);
    if (command == "proof") return RunProof(argc - 2, argv + 2);
    Options options;
    std::string error;
    if (!ParseOptions(argc > 2 ? argc - 2 : 0, argv + 2, options, error)) {
        std::fprintf(stderr, "vyrcolor-cli %s: %s\n", command.c_str(), error.c_str());
        Usage(stderr, command.c_str());
        return 2;
    }
    if (options.help) {
        Usage(stdout, command.c_str());
        return 0;
    }
    if (command == "sample") return RunSample(options);
    if (command == "info" && !options.positional.empty()) return RunInfo(options);
    if (command == "convert" &&
        (options.convertDir.empty() ? options.positional.size() == 2 : !options.positional.empty()))
        return RunConvert(options);
    if (command == "lut" && options.positional.size() == 1) return RunLut(options);
    if (command == "extract" && options.positional.size() == 2) return RunExtract(options);
    std::fprintf(stderr, "vyrcolor-cli %s: wrong number of files\n", command.c_str());
    Usage(stderr, command.c_str());
    return 2;
}
