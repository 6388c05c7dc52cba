// The built-in sample: a chart converted on both engines and written out.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cli/commands/Commands.h"
#include "cli/report/Report.h"
#include "cli/commands/CommonOptions.h"
#include "cli/source/LoadedImage.h"
#include "cli/source/ProfileChain.h"
#include "cli/source/SourceProfiles.h"
#include "cli/pipeline/WholeImageConversion.h"
#include "cli/commands/lut/CubeLut.h"
#include "cli/imagefile/ImageFile.h"
#include "host/image/VYRImage.h"
#include "host/metadata/VYRExif.h"

namespace vyr_cli {

namespace {

// A 512x256 16-bit sRGB chart: hue across; down, from white at the top to
// full colour in the middle and to black at the bottom.
void MakeChart(VYRImage& image) {
    const int w = image.GetWidth(), h = image.GetHeight();
    for (int y = 0; y < h; ++y) {
        // Each channel has its own buffer with rows GetRowByteSize() bytes apart, so the offset is
        // added to a byte pointer before the cast to 16-bit samples.
        uint16_t* planes[3];
        for (int p = 0; p < 3; ++p)
            planes[p] = reinterpret_cast<uint16_t*>(static_cast<unsigned char*>(image.GetChannelBufferAddress(p)) +
                                                    std::size_t(y) * image.GetRowByteSize());
        // With 256 rows the divisor is 254: row 127 gives t = 0.5 and row 254 gives 1. Row 255
        // would pass 1, and without the clamp 2 - t * 2 would go negative and wrap in the unsigned
        // sample.
        const double t = std::fmin(1.0, double(y) / (h - 2));  // row h/2 - 1 is full colour
        for (int x = 0; x < w; ++x) {
            const double hue = 6.0 * x / w;
            double rgb[3];
            for (int c = 0; c < 3; ++c) {
                // The channels share one ramp, shifted along a hue circle of length 6. At x = 0 k
                // is 0, 4 and 2, and |k - 3| - 1 gives 2, 0 and 0, clamped to 1, 0, 0: red. At x =
                // 256 of 512 hue is 3 and the result is 0, 1, 1: cyan.
                double k = std::fmod(hue + (c == 0 ? 0 : c == 1 ? 4 : 2), 6.0);
                rgb[c] = std::fmax(0.0, std::fmin(1.0, std::fabs(k - 3.0) - 1.0));
            }
            for (int c = 0; c < 3; ++c) {
                // The upper half blends white towards the hue, the lower half scales the hue down
                // to black. Both give rgb[c] at t = 0.5, so they meet without a step. A channel of
                // 0 at t = 0.25 becomes 0.5, stored as 32768.
                const double v = t < 0.5 ? 1 - (1 - rgb[c]) * (t * 2) : rgb[c] * (2 - t * 2);
                planes[c][x] = uint16_t(std::lround(std::fmin(1.0, v) * 65535.0));
            }
        }
    }
}

// Reads one sample of a 16-bit plane without a bounds check, so callers keep plane, x and y inside
// the image.
int Sample16(const VYRImage& image, int plane, int x, int y) {
    return reinterpret_cast<const uint16_t*>(static_cast<const unsigned char*>(image.GetChannelBufferAddress(plane)) +
                                             std::size_t(y) * image.GetRowByteSize())[x];
}

}  // namespace

// Writes the chart, converts it on each engine, compares the results and writes a LUT, collecting
// the report in r and printing it at the end. A Fail return on the way skips that printing, and
// files written by then stay in the folder.
int RunSample(const Options& options) {
    std::string error;
    // The result of mkdir is not looked at, so a folder left by an earlier run is reused; if none
    // could be made, writing the chart below fails with its message.
    const std::string dir = options.outDir;
    ::mkdir(dir.c_str(), 0755);
    Report r;
    r.Add("folder", dir, "vyrcolor built-in sample, writing into {}/\n");
    std::vector<Report> engines, written;
    for (VYRColorManagementAPI_ID api : {API_LCMS, API_ICM}) {
        VYRColorManagementProfile srgb(api), adobe(api);
        if (!srgb.Create_sRGB() || !adobe.Create_AdobeRGB()) return Fail("the built-in profiles did not open");
        char name[8];
        std::snprintf(name, sizeof name, "%-4s", EngineName(api));
        Report engine;
        engine.Add("engine", EngineName(api));
        engine.Add("srgb", Describe(srgb), "\nengine " + std::string(name) + " built-in sRGB:      {}");
        engine.Add("adobergb", Describe(adobe), "\nengine " + std::string(name) + " built-in Adobe RGB: {}");
        engines.push_back(engine);
    }

    VYRMemoryImage chart(512, 256, VYRPixelType(3, PixelSize_16U, PixelFormat_RGB));
    // MakeChart writes through the plane addresses unchecked, so a null buffer has to be caught
    // here.
    if (!chart.GetChannelBufferAddress(0)) return Fail("out of memory");
    MakeChart(chart);
    VYRColorManagementProfile srgb(API_LCMS);
    srgb.Create_sRGB();
    const std::string chartPath = dir + "/chart-srgb.png";
    if (!vyr_imagefile::WriteImageFile(chartPath, chart, ProfileBytes(srgb), error)) return Fail(chartPath + ": " + error);
    r.List("engines", engines);
    written.push_back(Report().Add("file", chartPath, "\n\nwrote {} (512x256, 16 bit, sRGB embedded)"));

    // Read it back as a host would, and convert it on both engines.
    LoadedImage loaded;
    if (!LoadImage(chartPath, loaded, error)) return Fail(error);
    const VYRImage& source = loaded.image;
    // Slot 0 is API_LCMS and slot 1 API_ICM, in the order of the loop below. The failure branch
    // moves index on too, which keeps slot and engine matched.
    VYRMemoryImage converted[2] = {VYRMemoryImage(512, 256, source), VYRMemoryImage(512, 256, source)};
    bool done[2] = {false, false};
    int index = 0;
    for (VYRColorManagementAPI_ID api : {API_LCMS, API_ICM}) {
        VYRColorManagementProfile from(api), to(api);
        SourceChoice choice;
        if (!OpenSourceProfile(loaded.source, SourceRequest(), from, choice, error) ||
            !OpenNamedProfile("adobergb", to, error))
            return Fail(error);
        // A failed conversion on API_LCMS ends the sample, since converted[0] is read below for
        // the red patch. On API_ICM it becomes a problem entry and the rest goes on, with done[1]
        // left false.
        if (!ConvertImage(from, source, to, converted[index], 0, error)) {
            if (api == API_LCMS) return Fail(error);
            r.Add(std::string("problem") + EngineName(api), error, "\nengine " + std::string(EngineName(api)) + ": {}");
            ++index;
            continue;
        }
        const std::string path = dir + "/chart-adobergb-" + EngineName(api) + ".png";
        if (!vyr_imagefile::WriteImageFile(path, converted[index], ProfileBytes(to), error)) return Fail(path + ": " + error);
        written.push_back(Report().Add("file", path, "\nwrote {} (converted to Adobe RGB (1998) on engine " +
                                                         std::string(EngineName(api)) + ")"));
        done[index++] = true;
    }
    if (done[0] && done[1]) {
        int worst = 0;
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 512; ++x)
                    worst = std::max(worst, std::abs(Sample16(converted[0], p, x, y) - Sample16(converted[1], p, x, y)));
        r.Add("largestEngineDifference", worst, "\nlargest difference between the engines: {} of 65535");
    }
    // In this row t = 127 / 254 = 0.5, so MakeChart stored 65535, 0, 0 at x = 0. A chart of
    // another height would need another row here.
    const int middle = 127;  // full colour; x 0 is pure red
    const Json red = Json::array({Sample16(source, 0, 0, middle), Sample16(source, 1, 0, middle), Sample16(source, 2, 0, middle)});
    const Json inAdobe = Json::array({Sample16(converted[0], 0, 0, middle), Sample16(converted[0], 1, 0, middle),
                                      Sample16(converted[0], 2, 0, middle)});
    r.Add("srgbRed", red, "\nsRGB red (" + ValueText(red[0]) + ", " + ValueText(red[1]) + ", " + ValueText(red[2]) + ")");
    r.Add("srgbRedInAdobeRgb", inAdobe,
          " in Adobe RGB (1998): (" + ValueText(inAdobe[0]) + ", " + ValueText(inAdobe[1]) + ", " + ValueText(inAdobe[2]) + ")");

    VYRColorManagementProfile from(API_LCMS), to(API_LCMS);
    from.Create_sRGB();
    to.Create_AdobeRGB();
    const std::string cube = dir + "/srgb-to-adobergb.cube";
    if (!WriteCubeLut(cube, from, to, options.grid, 0, error)) return Fail(error);
    written.push_back(Report().Add("file", cube, "\nwrote {} (" + std::to_string(options.grid) + "^3 LUT)"));
    r.List("written", written);
    // Either string is a temporary that lives until fputs returns, so c_str() stays valid for the
    // call.
    std::fputs(options.json ? JsonDocuments({r.ToJson()}).c_str() : r.Text().c_str(), stdout);
    return 0;
}

CommandRow SampleCommandRow() {
    CommandRow c;
    c.name = "sample";
    c.forms = {"[options]"};
    c.summary = "run the built-in sample (vyrcolor-cli without a command: into ./vyrcolor-sample)";
    c.options = {{"--out", "DIR", "the folder the sample writes into (default vyrcolor-sample)",
                  [](Options& o, const std::string& v, std::string&) { return o.outDir = v, true; }},
                 JsonOption()};
    // An empty string accepts the command line; other text is the reason for refusing it.
    c.checkWords = [](const Options& o) { return o.positional.empty() ? "" : "sample takes no files"; };
    c.run = RunSample;
    return c;
}

}  // namespace vyr_cli
