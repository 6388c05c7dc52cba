// compare: the colour difference between two images, pixel by pixel, in
// CIELAB D50 through Little CMS, with an optional heat map.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "cli/pipeline/DifferencePercentiles.h"
#include "cli/pipeline/StreamedImage.h"
#include "cli/source/LoadedImage.h"
#include "cli/source/ProfileChain.h"
#include "cli/plot/ColourMath.h"
#include "cli/plot/Drawing.h"
#include "cli/source/SourceProfiles.h"
#include "cli/commands/Commands.h"
#include "cli/commands/CommonOptions.h"
#include "cli/report/Report.h"
#include "cli/report/TerminalText.h"

namespace vyr_cli {

using namespace vyr_plot;

namespace {

// The heat map's fixed scale, so that maps of different runs read alike.
struct Band {
    // The lowest difference in the band, itself included; the band ends where the next begins.
    double from;
    const char* label;
    Colour colour;
};
// BandColour needs ascending bounds. The labels repeat the bounds as text, so change both
// together.
const Band kBands[] = {
    {0.0, "below 0.5", {0.10, 0.10, 0.14}},   {0.5, "0.5 to 1", {0.19, 0.30, 0.70}},
    {1.0, "1 to 2", {0.16, 0.62, 0.56}},      {2.0, "2 to 3", {0.55, 0.78, 0.22}},
    {3.0, "3 to 5", {0.99, 0.84, 0.15}},      {5.0, "5 to 10", {0.96, 0.45, 0.10}},
    {10.0, "10 and above", {0.85, 0.10, 0.20}}};
constexpr int kBandCount = int(sizeof kBands / sizeof kBands[0]);

// Climbs while the next band's lower bound is reached: 1.99 stays in "1 to 2", 2.0 moves to "2 to
// 3", and anything from 10 up ends in the last band.
const Colour& BandColour(double e) {
    int b = 0;
    while (b + 1 < kBandCount && e >= kBands[b + 1].from) ++b;
    return kBands[b].colour;
}

// Clamps before scaling, as a value outside 0 to 1 would wrap in eight bits, and rounds to
// nearest: 0.5 gives 127.5, so 128.
uint8_t Byte(double v) { return uint8_t(std::lround(std::min(1.0, std::max(0.0, v)) * 255)); }

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path comes back.
std::string FileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// above1 and above2 are shares from 0 to 1, multiplied by 100 only when shown as text. maxX and
// maxY count image pixels, not heat-map cells.
struct Summary {
    double mean = 0, median = 0, p95 = 0, p99 = 0, max = 0;
    int maxX = 0, maxY = 0;
    double above1 = 0, above2 = 0;
};

// Differences kept for exact percentiles (64 MB); a larger image's are
// counted in DifferencePercentiles' histogram, in the same single pass.
constexpr std::size_t kKeptDifferences = std::size_t(16) << 20;

// The heat map's cells while the differences stream past: large images are
// shown at a whole fraction of their size, each cell the largest difference
// in its block, so that no hot pixel is lost (at most 900 x 900 cells).
struct HeatCells {
    // Both divisions round up, so the edge pixels get a cell too: 4000 x 3000 has factor (4000 +
    // 899) / 900 = 5 and 800 x 600 cells; 901 x 901 has factor 2 and 451 x 451 cells.
    HeatCells(int width, int height)
        : factor(std::max(1, (std::max(width, height) + 899) / 900)),
          wide((width + factor - 1) / factor),
          high((height + factor - 1) / factor),
          cells(std::size_t(wide) * std::size_t(high), 0.0f) {}
    // Takes image coordinates; whole-number division finds the block. With factor 5, pixel (12, 7)
    // falls in cell (2, 1).
    void Add(int x, int y, float v) {
        float& c = cells[std::size_t(y / factor) * std::size_t(wide) + std::size_t(x / factor)];
        c = std::max(c, v);
    }
    // Members are initialised in the order declared: wide and high need factor, and cells needs
    // both, so keep this order.
    int factor, wide, high;
    std::vector<float> cells;
};

// The colour difference of two images' pixels, pixel by pixel.
struct Differences {
    // Handles taken from RunCompare's toLabA and toLabB, which must stay alive for the whole pass.
    cmsHTRANSFORM toLabA, toLabB;
    bool de2000;
};

// Reads both images band by band, works out each band's differences (rows
// shared among threads) and hands them to `visit` in reading order, with
// each row's sum.
bool ForEachDifferenceBand(StreamedImage& a, StreamedImage& b, const Differences& d,
                           const std::function<void(int y, int rows, const float* band, const double* rowSums)>& visit,
                           std::string& error) {
    // The size is taken from `a` alone; the caller must have checked that `b` has the same.
    const int width = a.reader->Width(), height = a.reader->Height();
    const int bandRows = StreamedBandRows(width);
    // Reused for each band, so `visit` must be done with its pointers when it returns.
    std::vector<float> band(std::size_t(width) * std::size_t(bandRows));
    std::vector<double> rowSums(static_cast<std::size_t>(bandRows));
    for (int y = 0; y < height; y += bandRows) {
        // The last band may be shorter: 100 rows in bands of 64 are read as 64 and 36.
        const int rows = std::min(bandRows, height - y);
        // Both images move on by the same number of rows, which keeps row r of the one beside row
        // r of the other.
        if (!ReadStreamedRows(a, rows, error) || !ReadStreamedRows(b, rows, error)) return false;
        ForEachRowBand(rows, [&](int first, int end) {
            // Scratch rows belong to each call of the lambda; what the calls share for writing is
            // split by row, in `band` and `rowSums`.
            std::vector<double> rgbA, rgbB;
            std::vector<cmsCIELab> labA(static_cast<std::size_t>(width)), labB(static_cast<std::size_t>(width));
            for (int r = first; r < end; ++r) {
                StreamedRgbRow(a, r, 0, 1, rgbA);
                StreamedRgbRow(b, r, 0, 1, rgbB);
                cmsDoTransform(d.toLabA, rgbA.data(), labA.data(), cmsUInt32Number(width));
                cmsDoTransform(d.toLabB, rgbB.data(), labB.data(), cmsUInt32Number(width));
                double sum = 0;
                float* out = band.data() + std::size_t(r) * std::size_t(width);
                for (int x = 0; x < width; ++x) {
                    // The three ones are CIEDE2000's weights for lightness, chroma and hue at
                    // their reference value; cmsDeltaE is the plain CIE76 distance.
                    const double e = d.de2000 ? cmsCIE2000DeltaE(&labA[x], &labB[x], 1, 1, 1) : cmsDeltaE(&labA[x], &labB[x]);
                    out[x] = float(e);
                    // Adds the double, not the float stored above, so the mean does not gather
                    // that rounding.
                    sum += e;
                }
                rowSums[std::size_t(r)] = sum;
            }
        });
        visit(y, rows, band.data(), rowSums.data());
    }
    return true;
}

// Draws from finished figures: the cells as a raster, a ring at the largest difference, the
// caption, the legend and the numbers. width and height serve the caption only; the raster is
// sized by the cells.
bool WriteMap(const std::string& path, const HeatCells& heat, int width, int height, const Summary& s,
              const std::string& metricName, const std::string& a, const std::string& b, std::string& error) {
    const int factor = heat.factor, cellsWide = heat.wide, cellsHigh = heat.high;
    const std::vector<float>& cells = heat.cells;
    std::vector<uint8_t> rgba(cells.size() * 4);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Colour& c = BandColour(cells[i]);
        rgba[i * 4] = Byte(c.r), rgba[i * 4 + 1] = Byte(c.g), rgba[i * 4 + 2] = Byte(c.b), rgba[i * 4 + 3] = 255;
    }
    // Whole-number division enlarges small maps by a whole factor: 100 x 50 cells get 320 / 100 =
    // 3 and show as 300 x 150. Above 320 cells it gives 0, which max lifts to 1.
    const double enlarge = std::max(1, 320 / std::max(cellsWide, cellsHigh));
    const double shownWide = cellsWide * enlarge, shownHigh = cellsHigh * enlarge;
    constexpr double kLeft = 20, kTop = 48, kLegend = 230;
    const Colour ink{0.1, 0.1, 0.12}, frame{0.4, 0.4, 0.45};
    // High enough for the taller of two columns: the map with its caption, or the legend with the
    // figures, which takes 48 + 40 + 7 * 24 + 150 = 406 however small the image.
    Drawing d(int(kLeft + shownWide + 24 + kLegend), int(std::max(kTop + shownHigh + 56, kTop + 40 + kBandCount * 24 + 150.0)));
    d.Text({kLeft, 30}, metricName + " from " + FileName(a) + " to " + FileName(b), 15, ink, Anchor::Start, true);
    d.Raster({kLeft, kTop}, shownWide, shownHigh, cellsWide, cellsHigh, std::move(rgba));
    d.Rect({kLeft - 0.5, kTop - 0.5}, shownWide + 1, shownHigh + 1, nullptr, &frame, 1);
    // The largest difference, ringed.
    const Colour ring{1, 1, 1};
    // Dividing by factor turns the pixel into its cell, and 0.5 moves to the cell's middle: with
    // maxX 12, factor 5 and enlarge 1 that is cell 2, drawn at 20 + 2.5 = 22.5.
    const Point worst{kLeft + (s.maxX / factor + 0.5) * enlarge, kTop + (s.maxY / factor + 0.5) * enlarge};
    // A white ring inside a dark one, so that the mark shows on dark and bright bands alike.
    d.Circle(worst, 9, nullptr, &ring, 2);
    d.Circle(worst, 11, nullptr, &ink, 1);
    char line[160];
    // The temporary string behind c_str() lives until the end of this statement, so it must be
    // built inside the call.
    std::snprintf(line, sizeof line, "%dx%d%s; ringed: the largest, %.2f at (%d, %d)", width, height,
                  factor > 1 ? (", each cell the largest of " + std::to_string(factor) + "x" + std::to_string(factor)).c_str() : "",
                  s.max, s.maxX, s.maxY);
    d.Text({kLeft, kTop + shownHigh + 22}, line, 12, ink);

    const double x = kLeft + shownWide + 24;
    d.Text({x, kTop + 14}, metricName + " (fixed scale)", 13, ink, Anchor::Start, true);
    for (int i = 0; i < kBandCount; ++i) {
        const double y = kTop + 30 + i * 24;
        d.Rect({x, y}, 28, 18, &kBands[i].colour, &frame, 0.5);
        d.Text({x + 38, y + 14}, kBands[i].label, 12, ink);
    }
    double y = kTop + 30 + kBandCount * 24 + 24;
    const std::pair<const char*, double> rows[] = {{"mean", s.mean}, {"median", s.median}, {"95th percentile", s.p95},
                                                   {"99th percentile", s.p99}, {"maximum", s.max}};
    for (const auto& row : rows) {
        std::snprintf(line, sizeof line, "%s %.2f", row.first, row.second);
        d.Text({x, y}, line, 12, ink);
        y += 18;
    }
    std::snprintf(line, sizeof line, "above 1: %.2f%%, above 2: %.2f%%", s.above1 * 100, s.above2 * 100);
    d.Text({x, y}, line, 12, ink);
    return WriteDrawing(d, path, error);
}

}  // namespace

// Opens both images, checks their sizes, makes a transform to CIELAB for each, gathers the figures
// in one pass and reports them. Returns 1 on a failure or when the 99th percentile is above the
// limit, else 0. options.positional must hold two paths.
int RunCompare(const Options& options) {
    const std::vector<std::string>& positional = options.positional;
    const std::string& map = options.map;
    const std::string& metric = options.metric;
    const double failAbove = options.failAbove;
    const SourceRequest request = SourceRequestOf(options);
    const std::string& pathA = positional[0];
    const std::string& pathB = positional[1];
    std::string error;
    // Both images are read band by band: memory is a band of each and the
    // figures' tables, whatever the images' size.
    StreamedImage a, b;
    // compare has no --max-pixels in its table, so the image library's own bound is passed instead
    // of options.maxPixels.
    if (!OpenStreamedImage(pathA, vyr_imagefile::kMaxImagePixels, a, error) ||
        !OpenStreamedImage(pathB, vyr_imagefile::kMaxImagePixels, b, error))
        return Fail(error);
    const int width = a.reader->Width(), height = a.reader->Height();
    // Pixels are matched by position without scaling, and the pass reads both images by the size
    // of the first, so unequal sizes must stop here.
    if (width != b.reader->Width() || height != b.reader->Height()) {
        char text[128];
        std::snprintf(text, sizeof text, "the images differ in size (%dx%d and %dx%d); compare takes images of one size",
                      width, height, b.reader->Width(), b.reader->Height());
        return Fail(pathA + " and " + pathB + ": " + text);
    }
    VYRColorManagementProfile profileA(API_LCMS), profileB(API_LCMS);
    // One request serves both images: --assign or --from applies to each, yet what each declares
    // can still lead to different profiles.
    SourceChoice choiceA, choiceB;
    if (!OpenSourceProfile(a.declared.source, request, profileA, choiceA, error) ||
        !OpenSourceProfile(b.declared.source, request, profileB, choiceB, error))
        return Fail(error);
    // Each image goes through its own profile, so the same picture stored in two colour spaces is
    // compared by colour and not by its stored numbers.
    LcmsTransform toLabA = RgbToLab(static_cast<cmsHPROFILE>(profileA.GetCMSProfile()));
    LcmsTransform toLabB = RgbToLab(static_cast<cmsHPROFILE>(profileB.GetCMSProfile()));
    if (!toLabA || !toLabB) return Fail("Little CMS cannot convert these images' profiles to CIELAB");

    // An empty image must end here: the pixel count is a divisor for the mean and the shares
    // below.
    if (width <= 0 || height <= 0) return Fail(pathA + ": the image has no pixels");
    const bool de2000 = metric == "de2000";
    // Widened before multiplying: 60000 x 60000 is 3.6 billion, more than a 32-bit int holds.
    const std::size_t count = std::size_t(width) * std::size_t(height);
    const Differences differences{toLabA.get(), toLabB.get(), de2000};
    // The figures in one pass in reading order, so that they do not depend
    // on how the rows were shared out.
    Summary s;
    double sum = 0;
    std::size_t above1 = 0, above2 = 0;
    // Below any difference, so the first pixel sets the place even when the images are equal and
    // the largest difference is 0.
    float worst = -1;
    HeatCells cells(width, height);
    // Up to 16 M differences are kept for exact percentiles; beyond, a
    // histogram of fine bins gives them, so that each image is read once.
    DifferencePercentiles percentiles(count, kKeptDifferences);
    const auto pass = [&](int y0, int rows, const float* band, const double* rowSums) {
        for (int r = 0; r < rows; ++r) {
            const int y = y0 + r;
            sum += rowSums[r];
            const float* row = band + std::size_t(r) * std::size_t(width);
            for (int x = 0; x < width; ++x) {
                // Each comparison adds 0 or 1; a difference of exactly 1 is not above 1.
                above1 += row[x] > 1;
                above2 += row[x] > 2;
                // Only a strictly larger value replaces the place, so among equals the first in
                // reading order is reported.
                if (row[x] > worst) worst = row[x], s.maxX = x, s.maxY = y;
                cells.Add(x, y, row[x]);
            }
            percentiles.Add(row, std::size_t(width));
        }
    };
    if (!ForEachDifferenceBand(a, b, differences, pass, error)) return Fail(error);
    s.max = worst;
    s.mean = sum / double(count);
    s.above1 = double(above1) / double(count);
    s.above2 = double(above2) / double(count);
    const double levels[3] = {0.5, 0.95, 0.99};
    // Paired with `levels` by index, so both lists must keep the same order.
    double* const figures[3] = {&s.median, &s.p95, &s.p99};
    for (int i = 0; i < 3; ++i) *figures[i] = percentiles.Percentile(levels[i]);
    // The two bytes are the Greek capital delta in UTF-8. The literal is split because the E after
    // \x94 would otherwise be read as one more hex digit.
    const std::string metricName = de2000 ? "\xCE\x94" "E2000" : "\xCE\x94" "E76";
    const auto source = [](const std::string& path, const VYRColorManagementProfile& profile,
                           const SourceChoice& choice) {
        Report r;
        r.Add("file", path);
        r.Add("sourceProfile", Label(profile), "\n  " + TerminalText(SourceLine(path, profile, choice)));
        r.Add("profileSource", SourceKindKey(choice.kind));
        r.Add("profileSourceReason", choice.why);
        return r;
    };
    const auto figure = [](const char* name, double value) {
        char text[64];
        std::snprintf(text, sizeof text, "\n  %s %.4f", name, value);
        return std::string(text);
    };
    // failAbove stays -1 when the option is not given, which turns the check off. A percentile
    // equal to the limit passes.
    const bool failed = failAbove >= 0 && s.p99 > failAbove;
    Report r;
    // The third arguments are pieces of one sentence, in the manner of "A (profile) against B
    // (profile), 800x600 pixels", so these calls must keep their order.
    r.Add("a", pathA, "{} (" + TerminalText(Label(profileA)) + ")");
    r.Add("b", pathB, " against {} (" + TerminalText(Label(profileB)) + ")");
    r.Add("width", width, ", {}x");
    r.Add("height", height, "{} pixels");
    r.Add("metric", metric, ", " + metricName + " in CIELAB D50:");
    r.Nest("sourceA", source(pathA, profileA, choiceA));
    r.Nest("sourceB", source(pathB, profileB, choiceB));
    r.Add("mean", s.mean, figure("mean", s.mean));
    r.Add("median", s.median, figure("median", s.median));
    r.Add("p95", s.p95, figure("p95", s.p95));
    r.Add("p99", s.p99, figure("p99", s.p99));
    r.Add("max", s.max, figure("max", s.max));
    r.Add("maxX", s.maxX, " at {},");
    r.Add("maxY", s.maxY, "{}");
    // The value added is the share, such as 0.25; its text form reads 25.0000%.
    r.Add("above1", s.above1, figure("above 1:", s.above1 * 100) + "%");
    r.Add("above2", s.above2, figure("above 2:", s.above2 * 100) + "%");
    // Written before anything is printed, so a map that cannot be written gives the error alone
    // and no report.
    if (!map.empty()) {
        if (!WriteMap(map, cells, width, height, s, metricName, pathA, pathB, error)) return Fail(error);
        r.Add("map", map, "\nwrote {}");
    }
    if (failAbove >= 0) {
        r.Add("failAbove", failAbove);
        r.Add("failed", failed);
    }
    if (options.json) std::fputs(JsonDocuments({r.ToJson()}).c_str(), stdout);
    else std::fputs(r.Text().c_str(), stdout);
    // The report is already on standard output; this line goes to standard error, so JSON output
    // stays whole while the status says 1.
    if (failed) {
        std::fprintf(stderr, "vyrcolor-cli: the 99th percentile %.4f is above %g\n", s.p99, failAbove);
        return 1;
    }
    return 0;
}

CommandRow CompareCommandRow() {
    CommandRow c;
    c.name = "compare";
    c.forms = {"A B [options]"};
    c.summary = "colour difference per pixel; exit 1 when its 99th percentile is above --fail-above X";
    c.options = {
        {"--map", "OUT.png|OUT.svg", "also draw the differences as a heat map",
         [](Options& o, const std::string& v, std::string&) { return o.map = v, true; }},
        {"--metric", "de2000|de76", "the colour difference: CIEDE2000 (default) or CIE76",
         [](Options& o, const std::string& v, std::string& error) {
             if (v != "de2000" && v != "de76") return error = "--metric takes de2000 or de76", false;
             o.metric = v;
             return true;
         }},
        FromOption(),
        AssignOption(),
        IgnoreEmbeddedOption(),
        JsonOption(),
        {"--fail-above", "X", "exit 1 when the 99th percentile of the differences is above X",
         [](Options& o, const std::string& v, std::string& error) {
             char* end = nullptr;
             const double x = std::strtod(v.c_str(), &end);
             // Written as !(x >= 0) because strtod also reads "nan", which x < 0 would let
             // through.
             if (v.empty() || !end || *end || !(x >= 0))
                 return error = "--fail-above takes a colour difference of 0 or more", false;
             o.failAbove = x;
             return true;
         }},
    };
    // RunCompare takes positional[0] and positional[1] without a check of its own, so it relies on
    // this count.
    c.checkWords = [](const Options& o) { return o.positional.size() != 2 ? "compare takes two images" : ""; };
    c.run = RunCompare;
    c.notes = kProfileNotes;
    return c;
}

}  // namespace vyr_cli
