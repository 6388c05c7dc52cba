// The commands of vyrcolor-cli, the options they take and what they share.
#pragma once

#include <string>
#include <cstdint>
#include <functional>
#include <vector>

#include "profile/VYRColorManagementProfile.h"

namespace vyr_cli {

struct Options {
    std::vector<std::string> positional;
    std::string from;            // source profile when the image declares none
    std::string to = "srgb";     // destination profile
    bool toGiven = false;        // --to is on the command line
    VYRColorManagementAPI_ID engine = API_LCMS;
    uint32_t intent = 0;
    unsigned grid = 33;
    std::string outDir = "vyrcolor-sample";  // --out: the sample's folder
    // convert
    std::string convertDir;      // --out-dir: convert every input into this folder
    unsigned threads = 0;        // 0: every core
    int tiffCompression = -1;    // libtiff's number; -1 keeps the input's
    int pngLevel = 1;
    int jpegQuality = 92;        // --quality: JPEG and lossy WebP
    bool lossless = false;       // --lossless: WebP, HEIF, AVIF without loss
    int heifBits = 10;           // --bits: 10 or 12, the bits of a HEIF or AVIF written from 16-bit samples
    int jpegSubsampling = 0;     // 444, 422, 420; 0 keeps the input's
    long long maxPixels = 1LL << 30;
    bool quiet = false;
    bool json = false;           // info: one JSON document instead of text
    bool help = false;           // --help: the command's usage, nothing done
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
};

// Parses the options after the command name; false with a message on error.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

// Prints "vyrcolor-cli: WHAT" on standard error; returns the exit status 1.
int Fail(const std::string& what);

int RunInfo(const Options& options);
// What info says of each file in options.positional: with options.json one
// JSON object per file into `documents` (RunInfo prints them as one array),
// else its text on standard output. A file it cannot describe is told to
// `report` ("PATH: why") instead. The exit status info gives.
int DescribeFiles(const Options& options, std::vector<std::string>& documents,
                  const std::function<void(const std::string&)>& report);
int RunConvert(const Options& options);
int RunLut(const Options& options);
// vyrcolor-cli proof IN OUT --printer P [--intent I] [--display-intent relative|absolute] [--display D]
//                   [--bpc] [--gamut-warning] [convert's other options]
// `argv` holds the words after "proof".
int RunProof(int argc, char** argv);
int RunSample(const Options& options);
// vyrcolor-cli plot gamut OUT.svg|OUT.png PROFILE... [--image FILE] [--from P] [--view xy|ab]
// `argv` holds the words after "plot".
int RunPlot(int argc, char** argv);
// vyrcolor-cli compare A B [--map OUT.png|OUT.svg] [--metric de2000|de76] [--from P] [--fail-above X]
// `argv` holds the words after "compare".
int RunCompare(int argc, char** argv);

}  // namespace vyr_cli
