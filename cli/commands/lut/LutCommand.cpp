// lut: a transform between two profiles sampled into a .cube file.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cli/commands/Commands.h"
#include "cli/commands/CommonOptions.h"
#include "cli/commands/lut/CubeLut.h"
#include "cli/output/SafeOutputFile.h"
#include "cli/report/Report.h"
#include "cli/source/SourceProfiles.h"
#include "host/image/VYRPixelLayout.h"
#include "transform/VYRColorManagementTransform.h"

namespace vyr_cli {

// Samples the conversion between two profiles on a cubic grid and writes the nodes as text to a
// .cube file. RunLut opens both profiles, with sRGB as the default source, and refuses either one
// if RgbConversionProblem objects. WriteCubeLut then builds a 16-bit transform, has it fill a
// table in memory and prints that table through WriteOutputFile. Both profiles are made on the
// same engine, which matters because WriteCubeLut asks only the source which engine to use. The
// report is printed after the file has been written, so a failure leaves no result behind on the
// output.
int RunLut(const Options& options) {
    VYRColorManagementProfile from(options.engine), to(options.engine);
    std::string error;
    if (!OpenNamedProfile(options.from.empty() ? "srgb" : options.from, from, error)) return Fail(error);
    if (!OpenNamedProfile(options.to, to, error)) return Fail(error);
    for (const std::string& problem : {RgbConversionProblem(from, "source"), RgbConversionProblem(to, "destination")})
        if (!problem.empty()) return Fail(options.positional[0] + ": " + problem);
    if (!WriteCubeLut(options.positional[0], from, to, options.grid, options.intent, error)) return Fail(error);
    Report r;
    r.Add("output", options.positional[0], "{}: ");
    r.Add("grid", options.grid, "{}^3 LUT");
    r.Add("sourceProfile", Label(from), " from {}");
    r.Add("destinationProfile", Label(to), " to {}");
    r.Add("engine", EngineName(options.engine), ", engine {}");
    std::fputs(options.json ? JsonDocuments({r.ToJson()}).c_str() : r.Text().c_str(), stdout);
    return 0;
}

namespace {

struct TransformDeleter {
    void operator()(VYRColorManagementTransform* t) const { delete t; }
};
using TransformPtr = std::unique_ptr<VYRColorManagementTransform, TransformDeleter>;

}  // namespace

// The caller must have limited the grid: at 129 nodes and 4 samples the table holds 8,586,756
// values, about 17 MB, and the pitches fit easily in an unsigned. On failure the result is false
// and error says why.
bool WriteCubeLut(const std::string& path, const VYRColorManagementProfile& from,
                  const VYRColorManagementProfile& to, unsigned grid, uint32_t intent, std::string& error) {
    // Little CMS converts one-plane 16-bit XRGB pixels (read as B,G,R,X);
    // the other engine converts one-plane 16-bit RGB ones (B,G,R).
    const bool lcms = from.GetAPI_ID() == API_LCMS;
    const VYRPixelFormat format = lcms ? PixelFormat_XRGB : PixelFormat_RGB;
    const unsigned samples = lcms ? 4 : 3;
    const unsigned pixelBytes = samples * 2;
    // Pitches are in bytes. For 33 nodes on Little CMS a node takes 8 bytes, a row 264 and a slice
    // 8712.
    const unsigned rowPitch = grid * pixelBytes, slicePitch = grid * rowPitch;
    // The cast on the first factor makes the whole product a size_t.
    std::vector<uint16_t> table(std::size_t(grid) * grid * grid * samples, 0);
    VYRPixelType type(1, PixelSize_16U, format);
    TransformPtr transform(VYRColorManagementTransform::GetNewInstance(from.GetAPI_ID()));
    // One pixel type describes both sides, so the results lie in the table in the same sample
    // order as the input.
    if (!transform || !transform->Create(&from, &type, &to, &type, intent)) {
        error = "the engine cannot build a transform between these profiles";
        return false;
    }
    if (!transform->Fill3DLut(grid, format, PixelSize_16U, rowPitch, slicePitch, table.data())) {
        error = "sampling the transform failed";
        return false;
    }
    // Red runs on the fastest axis of the table, as .cube files want.
    VYRInterleavedLayout layout;
    // The layout gives the place of each colour within a node. With samples stored as B,G,R red is
    // at index 2, so the values below are picked by name and not in stored order.
    VYRGetInterleavedLayout(format, &layout);
    return WriteOutputFile(
        path,
        [&](FILE* f, std::string&) {
            std::fprintf(f, "TITLE \"%s to %s\"\nLUT_3D_SIZE %u\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n",
                         Label(from).c_str(), Label(to).c_str(), grid);
            // The nodes are written in the order they are stored. The loop ends at the first
            // stream error, as the largest grid has over two million lines left to format.
            for (std::size_t n = 0; n < std::size_t(grid) * grid * grid && !std::ferror(f); ++n) {
                const uint16_t* node = &table[n * samples];
                // Dividing by 65535 maps full scale to exactly 1, in line with the domain in the
                // header; 32768 is written as 0.500008.
                std::fprintf(f, "%.6f %.6f %.6f\n", node[layout.red] / 65535.0, node[layout.green] / 65535.0,
                             node[layout.blue] / 65535.0);
            }
            return true;
        },
        error);
}

CommandRow LutCommandRow() {
    CommandRow c;
    c.name = "lut";
    c.forms = {"OUT.cube [options]"};
    c.summary = "sample a transform into a 3D LUT (.cube)";
    c.options = {FromOption().WithHelp("the source profile (default srgb)"), ToOption(),
                 {"--grid", "N", "the LUT's nodes along each axis, 2 to 129 (default 33)",
                  [](Options& o, const std::string& v, std::string& error) {
                      long long n = 0;
                      // The comma sets the message and then returns false. Two nodes are the least
                      // that leave an interval to interpolate in, and the range makes the cast to
                      // unsigned below lossless.
                      if (!ReadWholeNumber(v, 2, 129, n)) return error = "--grid takes a whole number from 2 to 129", false;
                      o.grid = unsigned(n);
                      return true;
                  }},
                 EngineOption(), IntentOption(), JsonOption()};
    // RunLut reads the first word without testing for it, so it relies on this check.
    c.checkWords = [](const Options& o) { return o.positional.size() != 1 ? "give one output file, OUT.cube" : ""; };
    c.run = RunLut;
    c.notes = kProfileNotes;
    return c;
}

}  // namespace vyr_cli
