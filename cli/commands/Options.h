// The values a command line gives a command. Every command fills the part
// its option table names (cli/commands/<command>/); the rest keeps the
// defaults below.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/source/ProfileChain.h"
#include "profile/VYRColorManagementProfile.h"

namespace vyr_cli {

struct Options {
    std::vector<std::string> positional;
    std::string from;            // source profile when the image declares none
    std::string assign;          // --assign: the source profile, whatever the image declares
    bool ignoreEmbedded = false; // --ignore-embedded: the chain goes on as if no profile were embedded
    std::string to = "srgb";     // destination profile
    bool toGiven = false;        // --to is on the command line
    VYRColorManagementAPI_ID engine = API_LCMS;
    uint32_t intent = 0;
    unsigned grid = 33;
    std::string outDir = "vyrcolor-sample";  // --out: the sample's folder
    // convert
    std::string convertDir;      // --out-dir: convert every input into this folder
    unsigned threads = 0;        // 0: every processor this process may use
    int tiffCompression = -1;    // libtiff's number; -1 keeps the input's
    int pngLevel = 1;
    int jpegQuality = 92;        // --quality: JPEG and lossy WebP
    bool lossless = false;       // --lossless: WebP, HEIF, AVIF without loss
    int heifBits = 10;           // --bits: 10 or 12, the bits of a HEIF or AVIF written from 16-bit sources
    int jpegSubsampling = 0;     // 444, 422, 420; 0 keeps the input's
    long long maxPixels = 1LL << 30;
    bool quiet = false;
    bool json = false;           // --json: one JSON object per file instead of text
    std::string gamutWarning;    // convert: where to write the gamut-warning picture
    int page = 0;                // convert: --page, the one TIFF page to convert (from 1); 0 for every page
    bool blackPoint = false;     // convert: --bpc, black-point compensation
    unsigned inkLimit = 0;       // convert: --ink-limit, total ink of CMYK output in percent; 0 none
    // proof: the printer simulated (a profile; empty: no proof), the intent
    // that shows it on the display (`to`), and the printer's gamut painted
    // in the alarm colour
    std::string printer;
    uint32_t displayIntent = 1;
    bool proofGamutCheck = false;
    std::string hdr = "clip";    // convert: how an HDR (PQ, HLG) source becomes SDR: clip or tonemap
    double hdrWhite = 203.0;     // convert: the HDR light, in cd/m^2, that becomes the destination's white
    double hdrPeak = 1000.0;     // convert: the HDR source's peak, in cd/m^2, for --hdr tonemap
    // plot: the image whose colours are shown, and the diagram
    std::string image;
    std::string view = "xy";
    // compare: the heat map, the metric, and the 99th percentile that fails
    std::string map;
    std::string metric = "de2000";
    double failAbove = -1;
};

// What the options say of the source profile, for the profile chain.
SourceRequest SourceRequestOf(const Options& options);

}  // namespace vyr_cli
