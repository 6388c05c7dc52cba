// plot gamut: profiles' gamuts in the CIE 1931 xy diagram or in CIELAB a*b*
// slices, with an image's colours as a density cloud.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cli/pipeline/StreamedImage.h"
#include "cli/source/LoadedImage.h"
#include "cli/source/ProfileChain.h"
#include "cli/plot/ColourMath.h"
#include "cli/plot/Drawing.h"
#include "cli/plot/GamutOutline.h"
#include "cli/source/SourceProfiles.h"
#include "host/image/VYRImage.h"
#include "cli/commands/Commands.h"
#include "cli/commands/CommonOptions.h"
#include "cli/report/Report.h"
#include "cli/report/TerminalText.h"

namespace vyr_cli {

using namespace vyr_plot;

namespace {

// Draws the gamuts of the named profiles, in the xy diagram or as three a*b* slices, and reports
// their primaries and white points. RunPlot opens the profiles first, then lets SampleImage reduce
// an optional image to CIELAB values, which are judged against each profile and drawn as a cloud.
// DrawXy and DrawAb lay out their own axes and share DrawCloud and DrawLegend. A profile's index
// in the plotted list ties together its colour, its slices and its legend row, so that order must
// stay the same throughout. The profiles are opened on Little CMS, since their handles go straight
// to its functions.
const Colour kPalette[] = {{0.84, 0.15, 0.16}, {0.12, 0.47, 0.71}, {0.17, 0.63, 0.17}, {1.00, 0.50, 0.05},
                           {0.58, 0.40, 0.74}, {0.09, 0.75, 0.81}, {0.55, 0.34, 0.29}, {0.89, 0.47, 0.76}};
const Colour kInk{0.1, 0.1, 0.12};
const Colour kGrid{0.85, 0.85, 0.87};
const Colour kCloud{0.15, 0.15, 0.25};

// The palette has eight colours and starts over after them, so a ninth profile, index 8, is drawn
// in the colour of the first.
Colour PaletteColour(std::size_t i) { return kPalette[i % (sizeof kPalette / sizeof kPalette[0])]; }

// The second value is passed even when the format uses only one, which printf allows: extra
// arguments are ignored. Text beyond 63 characters is cut off, so this is for short labels.
std::string Format(const char* format, double a, double b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

struct Plotted {
    std::string name;   // as given on the command line
    std::string label;  // its description
    VYRColorManagementProfile profile{API_LCMS};
    XyGamut xy;
    double outsideShare = -1;  // of the image's sample; -1 without an image
};

struct ImageSample {
    std::string path, profileLabel;
    SourceChoice choice;  // which source profile, and why
    std::vector<cmsCIELab> lab;
    std::vector<Chromaticity> xy;  // under the source profile's own white
};

// Up to about 250 000 pixels on an even grid, sampled while the image is
// read band by band: memory is a band, whatever the image's size.
bool SampleImage(const std::string& path, const SourceRequest& request, ImageSample& sample, cmsHPROFILE& sourceHandle,
                 VYRColorManagementProfile& source, std::string& error) {
    StreamedImage image;
    if (!OpenStreamedImage(path, vyr_imagefile::kMaxImagePixels, image, error)) return false;
    if (!OpenSourceProfile(image.declared.source, request, source, sample.choice, error)) return false;
    // The handle comes from source, which belongs to the caller, so it can still be used after
    // this function returns for as long as that object lives.
    sourceHandle = static_cast<cmsHPROFILE>(source.GetCMSProfile());
    LcmsTransform toLab = RgbToLab(sourceHandle);
    if (!toLab) {
        error = path + ": Little CMS cannot convert the image's profile to CIELAB";
        return false;
    }
    const int width = image.reader->Width(), height = image.reader->Height();
    const double pixels = double(width) * height;
    // The step is rounded up, which keeps the sample near or below the target. 6000x4000 pixels
    // are 96 times 250,000, the root is 9.8 and the step 10, giving 600x400 or 240,000 samples.
    // Small images get step 1 and are sampled whole.
    const int step = std::max(1, int(std::ceil(std::sqrt(pixels / 250000.0))));
    const int bandRows = StreamedBandRows(width);
    std::vector<double> rgb;
    for (int y0 = 0; y0 < height; y0 += bandRows) {
        const int rows = std::min(bandRows, height - y0);
        // The call takes a number of rows and no position, so the bands have to be read in order
        // from the top, even one in which no row is sampled.
        if (!ReadStreamedRows(image, rows, error)) return false;
        for (int y = y0; y < y0 + rows; ++y) {
            // Sampling starts half a step in, which centres the grid on the image: step 10 takes
            // rows 5, 15, 25 and so on, and step 1 takes them all. The columns use the same offset
            // and step.
            if (y < step / 2 || (y - step / 2) % step != 0) continue;
            StreamedRgbRow(image, y - y0, step / 2, step, rgb);
            const std::size_t n = rgb.size() / 3, start = sample.lab.size();
            // The list is grown before Little CMS writes into it, and the address is taken
            // afterwards because growing may move the storage.
            sample.lab.resize(start + n);
            cmsDoTransform(toLab.get(), rgb.data(), &sample.lab[start], cmsUInt32Number(n));
        }
    }
    // CIELAB values here are relative to D50. They go back to XYZ and then to the source's own
    // white before becoming chromaticities; otherwise a neutral of an sRGB image would sit near
    // 0.346, 0.359 and not at the D65 point near 0.313, 0.329.
    const NativeWhite native(sourceHandle);
    for (const cmsCIELab& lab : sample.lab) {
        cmsCIEXYZ xyz;
        cmsLab2XYZ(cmsD50_XYZ(), &xyz, &lab);
        sample.xy.push_back(ToChromaticity(native.FromD50(xyz)));
    }
    sample.path = path;
    sample.profileLabel = Label(source);
    return true;
}

// A density cloud: points binned into cells of `cell` pixels, each cell
// darker the more points fall in it; one raster, so that the SVG stays small.
void DrawCloud(Drawing& d, const std::vector<Point>& points, double left, double top, double width, double height,
               double cell) {
    // Partial cells are rounded up to whole ones: 640 pixels at 3 per cell make 214 columns. The
    // raster is therefore drawn 642 wide, which keeps the cells at their true size.
    const int columns = int(std::ceil(width / cell)), rows = int(std::ceil(height / cell));
    std::vector<int> counts(std::size_t(columns) * rows, 0);
    for (const Point& p : points) {
        const int cx = int((p.x - left) / cell), cy = int((p.y - top) / cell);
        // Points left of or above the area are tested by coordinate and not by cell, because the
        // cast rounds towards zero and would put a point half a cell outside into cell 0.
        if (p.x < left || p.y < top || cx >= columns || cy >= rows) continue;
        ++counts[std::size_t(cy) * columns + cx];
    }
    const int most = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
    // With no point in the area there is nothing to draw, and the scale below would divide by the
    // logarithm of 1, which is 0.
    if (most == 0) return;
    std::vector<uint8_t> rgba(counts.size() * 4, 0);
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (!counts[i]) continue;
        rgba[i * 4] = uint8_t(kCloud.r * 255), rgba[i * 4 + 1] = uint8_t(kCloud.g * 255);
        rgba[i * 4 + 2] = uint8_t(kCloud.b * 255);
        // The logarithm keeps thin parts visible beside dense ones. If the fullest cell has 1000
        // points, a cell with one point gets an opacity of about 0.2 and the fullest about 0.9;
        // empty cells stay fully transparent.
        rgba[i * 4 + 3] = uint8_t(std::lround(255 * (0.12 + 0.78 * std::log1p(counts[i]) / std::log1p(most))));
    }
    d.Raster({left, top}, columns * cell, rows * cell, columns, rows, std::move(rgba), true);
}

// Takes the text baseline of the first row and moves down 20 pixels for each profile, so the
// image's row follows the last one. The canvas heights in DrawXy and DrawAb allow for the same 20
// pixels a row.
void DrawLegend(Drawing& d, double x, double y, const std::vector<Plotted>& plotted, const ImageSample* sample,
                bool dashedOnTables) {
    for (std::size_t i = 0; i < plotted.size(); ++i, y += 20) {
        const Plotted& p = plotted[i];
        // Dashes match the outline only in the xy view, which dashes table profiles. The slices
        // are drawn solid for every profile, so DrawAb passes false.
        d.Line({{x, y - 4}, {x + 24, y - 4}}, PaletteColour(i), 2.5, dashedOnTables && !p.xy.matrixShaper);
        std::string text = p.label;
        // The share is -1 when no image was sampled, and then the label stands alone.
        if (p.outsideShare >= 0) text += Format(" \xE2\x80\x94 %.2f%% of the image outside", p.outsideShare * 100);
        d.Text({x + 32, y}, text, 12, kInk);
    }
    if (sample) {
        Colour shade = kCloud;
        shade.a = 0.6;
        d.Rect({x + 6, y - 10}, 12, 12, &shade, nullptr);
        // For a path without a slash the search gives npos, and adding 1 wraps it to 0, so the
        // whole name is kept; "a/b.png" becomes "b.png".
        d.Text({x + 32, y}, "image " + sample->path.substr(sample->path.find_last_of('/') + 1) + " (" +
                                sample->profileLabel + ", " + std::to_string(sample->lab.size()) + " pixels)",
               12, kInk);
    }
}

Drawing DrawXy(const std::vector<Plotted>& plotted, const ImageSample* sample) {
    constexpr double kScale = 800, kLeft = 64, kTop = 44, kXMax = 0.8, kYMax = 0.9;
    const int legendRows = int(plotted.size()) + (sample ? 1 : 0);
    // The plot area is 640 by 720 pixels at 800 per unit, so the canvas is 728 wide and 820 high
    // plus 20 for each legend row; two profiles without an image give 860.
    Drawing d(int(kLeft + kXMax * kScale + 24), int(kTop + kYMax * kScale + 56 + legendRows * 20));
    // Chromaticity y grows upwards and pixel rows downwards, hence the subtraction from the top
    // value. The point 1/3, 1/3 lands at about 330.7, 497.3.
    auto at = [&](double x, double y) { return Point{kLeft + x * kScale, kTop + (kYMax - y) * kScale}; };
    d.Text({kLeft, 28}, "CIE 1931 xy chromaticity (2\xC2\xB0 observer)", 16, kInk, Anchor::Start, true);
    // Counting in whole steps and dividing keeps the last line at 0.8, where adding 0.1 again and
    // again could miss it.
    for (int i = 0; i <= 8; ++i) {
        const double v = i / 10.0;
        d.Line({at(v, 0), at(v, kYMax)}, kGrid, 1);
        d.Text({at(v, 0).x, at(v, 0).y + 18}, Format("%.1f", v), 12, kInk, Anchor::Middle);
    }
    for (int i = 0; i <= 9; ++i) {
        const double v = i / 10.0;
        d.Line({at(0, v), at(kXMax, v)}, kGrid, 1);
        d.Text({at(0, v).x - 8, at(0, v).y + 4}, Format("%.1f", v), 12, kInk, Anchor::End);
    }
    d.Text({at(kXMax / 2, 0).x, at(0, 0).y + 38}, "x", 14, kInk, Anchor::Middle, true);
    d.Text({kLeft - 40, at(0, kYMax / 2).y}, "y", 14, kInk, Anchor::Middle, true);

    std::vector<Point> horseshoe;
    for (const LocusPoint& p : SmoothSpectralLocus(8)) horseshoe.push_back(at(p.x, p.y));
    const Colour inside{0.97, 0.97, 0.98}, edge{0.25, 0.25, 0.3};
    // The filled horseshoe goes down before the cloud and the outlines, which it would otherwise
    // cover.
    d.Polygon(horseshoe, &inside, &edge, 1.5);
    const std::vector<LocusPoint> locus = SpectralLocus();
    // The direction at a point is taken from its two neighbours, so the first and last points
    // cannot have a tick.
    for (std::size_t i = 1; i + 1 < locus.size(); ++i) {
        const LocusPoint& p = locus[i];
        // Only every 20 nm from 460 to 620 is labelled, as the locus bunches up towards both ends
        // and the numbers would overlap.
        if (p.nanometres < 460 || p.nanometres > 620 || p.nanometres % 20 != 0) continue;
        // Ticked and labelled along the curve's normal, on the side away
        // from the equal-energy white (on screen, y runs down).
        double nx = locus[i + 1].y - locus[i - 1].y, ny = -(locus[i + 1].x - locus[i - 1].x);
        // The product with the direction from white to the point is negative when the normal
        // points inwards, and then it is turned round.
        if (nx * (p.x - 1.0 / 3) + ny * (p.y - 1.0 / 3) < 0) nx = -nx, ny = -ny;
        if (p.x + nx * 0.03 < 0.01) nx = -nx, ny = -ny;  // inside rather than over the y axis's labels
        const double length = std::hypot(nx, ny);
        nx /= length, ny /= length;
        const Point on = at(p.x, p.y);
        d.Line({on, {on.x + nx * 6, on.y - ny * 6}}, edge, 1);
        // The label sits 12 pixels along the normal, and 4 more bring the text's middle to that
        // height. Below the curve it is pushed down by up to 6 further, so that the letters clear
        // the tick: for a normal straight down the baseline is 22 pixels under the point.
        const Point label = {on.x + nx * 12, on.y - ny * 12 + 4 - std::min(0.0, ny) * 6};
        // The anchor follows the normal so that the text runs away from the curve: it ends at the
        // tick on the left, starts there on the right and is centred where the normal is nearly
        // vertical.
        d.Text(label, std::to_string(p.nanometres), 11, edge,
               nx < -0.4 ? Anchor::End : nx > 0.4 ? Anchor::Start : Anchor::Middle);
    }
    if (sample) {
        std::vector<Point> points;
        points.reserve(sample->xy.size());
        for (const Chromaticity& c : sample->xy) points.push_back(at(c.x, c.y));
        DrawCloud(d, points, kLeft, kTop, kXMax * kScale, kYMax * kScale, 3);
    }
    for (std::size_t i = 0; i < plotted.size(); ++i) {
        const XyGamut& g = plotted[i].xy;
        std::vector<Point> outline;
        for (const Chromaticity& c : g.outline) outline.push_back(at(c.x, c.y));
        const Colour colour = PaletteColour(i);
        // Matrix profiles get a solid line, others a dashed one, as the note in the corner says.
        d.Polygon(outline, nullptr, &colour, 2, !g.matrixShaper);
        const Point w = at(g.white.x, g.white.y);
        d.Circle(w, 4, nullptr, &colour, 1.5);
    }
    // The first baseline is at 828 and the last one 12 pixels above the lower edge, whatever the
    // number of rows; changing this offset means changing the canvas height too.
    DrawLegend(d, kLeft, kTop + kYMax * kScale + 64, plotted, sample, true);
    d.Text({double(d.Width() - 24), kTop + 18}, "circles: white points", 11, edge, Anchor::End);
    d.Text({double(d.Width() - 24), kTop + 34}, "solid: primaries' triangle; dashed: table outline", 11, edge,
           Anchor::End);
    return d;
}

Drawing DrawAb(const std::vector<Plotted>& plotted, const ImageSample* sample, const double levels[3],
               const std::vector<std::vector<std::vector<AbPoint>>>& slices) {
    // The largest a* or b* of all the outlines sets one scale for the three panels, so that they
    // can be compared. The image's pixels have no say in it, and DrawCloud drops those that fall
    // outside.
    double reach = 0;
    for (const auto& profile : slices)
        for (const auto& slice : profile)
            for (const AbPoint& p : slice) reach = std::max({reach, std::fabs(p.a), std::fabs(p.b)});
    // The reach plus a margin of 5 is rounded up to a multiple of 25 and held between 75 and 250:
    // a reach of 101 gives 106 and then 125.
    const double range = std::min(250.0, std::max(75.0, std::ceil((reach + 5) / 25) * 25));
    constexpr double kPanel = 340, kGap = 56, kLeft = 56, kTop = 70;
    const int legendRows = int(plotted.size()) + (sample ? 1 : 0);
    Drawing d(int(kLeft + 3 * kPanel + 2 * kGap + 20), int(kTop + kPanel + 60 + legendRows * 20 + 10));
    d.Text({kLeft, 28}, "CIELAB a*b* slices (D50), each profile's largest chroma per hue", 16, kInk, Anchor::Start,
           true);
    const Colour edge{0.25, 0.25, 0.3};
    for (int s = 0; s < 3; ++s) {
        // Panels are 340 wide with gaps of 56, so they start at 56, 452 and 848. The mapping below
        // puts a* and b* of 0 at a panel's centre, with b* growing upwards.
        const double left = kLeft + s * (kPanel + kGap);
        auto at = [&](double a, double b) {
            return Point{left + (a + range) / (2 * range) * kPanel, kTop + (range - b) / (2 * range) * kPanel};
        };
        d.Text({left + kPanel / 2, kTop - 10}, Format("L* = %.0f", levels[s]), 14, kInk, Anchor::Middle, true);
        const double tick = range > 150 ? 100 : 50;
        // The first tick is the lowest multiple of the spacing within the range, so zero is among
        // them. A range of 125 has ticks from -100 to 100 in steps of 50; a range of 175 has -100,
        // 0 and 100.
        for (double v = -std::floor(range / tick) * tick; v <= range; v += tick) {
            d.Line({at(v, -range), at(v, range)}, kGrid, 1);
            d.Line({at(-range, v), at(range, v)}, kGrid, 1);
            d.Text({at(v, -range).x, at(v, -range).y + 16}, Format("%.0f", v), 11, kInk, Anchor::Middle);
            d.Text({at(-range, v).x - 6, at(-range, v).y + 4}, Format("%.0f", v), 11, kInk, Anchor::End);
        }
        d.Line({at(0, -range), at(0, range)}, edge, 1);
        d.Line({at(-range, 0), at(range, 0)}, edge, 1);
        d.Rect(at(-range, range), kPanel, kPanel, nullptr, &edge, 1);
        d.Text({left + kPanel / 2, kTop + kPanel + 36}, "a*", 13, kInk, Anchor::Middle, true);
        d.Text({left - 40, kTop + kPanel / 2}, "b*", 13, kInk, Anchor::Middle, true);
        if (sample) {
            std::vector<Point> points;
            // A pixel is drawn only if its L* is within 5 of the panel's level, so with levels 25,
            // 50 and 75 one at L* 40 appears in no panel, though it still counts in the share
            // outside.
            for (const cmsCIELab& lab : sample->lab)
                if (std::fabs(lab.L - levels[s]) <= 5) points.push_back(at(lab.a, lab.b));
            DrawCloud(d, points, left, kTop, kPanel, kPanel, 3);
        }
        for (std::size_t i = 0; i < plotted.size(); ++i) {
            std::vector<Point> outline;
            for (const AbPoint& p : slices[i][s]) outline.push_back(at(p.a, p.b));
            const Colour colour = PaletteColour(i);
            d.Polygon(outline, nullptr, &colour, 2);
        }
    }
    DrawLegend(d, kLeft, kTop + kPanel + 68, plotted, sample, false);
    if (sample) d.Text({double(d.Width() - 20), kTop + kPanel + 68}, "image: pixels within 5 of each L*", 11, edge,
                       Anchor::End);
    return d;
}

}  // namespace

// Returns 0 only once the drawing has been written, and the report is printed last, so a run that
// fails on the way prints no result.
int RunPlot(const Options& options) {
    // Drops the word "gamut", which leaves the output file first and the profiles after it.
    // checkWords has made sure of at least three words, so neither the output nor a first profile
    // can be missing.
    const std::vector<std::string> positional(options.positional.begin() + 1, options.positional.end());
    const std::string& imagePath = options.image;
    const std::string& view = options.view;
    const SourceRequest request = SourceRequestOf(options);
    const std::string out = positional[0];
    std::string error;

    // The list gets its full size at once and is not grown later, so the profile objects stay in
    // place while their handles are in use.
    std::vector<Plotted> plotted(positional.size() - 1);
    for (std::size_t i = 0; i < plotted.size(); ++i) {
        Plotted& p = plotted[i];
        p.name = positional[i + 1];
        if (!OpenNamedProfile(p.name, p.profile, error)) return Fail(error);
        if (!XyGamutOf(static_cast<cmsHPROFILE>(p.profile.GetCMSProfile()), p.xy, error))
            return Fail(p.name + ": " + error);
        p.label = Label(p.profile);
    }

    ImageSample sample;
    // Declared here and not in SampleImage, because the source line of the report still needs the
    // opened profile afterwards.
    VYRColorManagementProfile source(API_LCMS);
    cmsHPROFILE sourceHandle = nullptr;
    Report r;
    r.Add("output", out);
    r.Add("view", view);
    if (!imagePath.empty()) {
        if (!SampleImage(imagePath, request, sample, sourceHandle, source, error)) return Fail(error);
        Report image;
        image.Add("file", imagePath);
        image.Add("sourceProfile", sample.profileLabel, TerminalText(SourceLine(imagePath, source, sample.choice)));
        image.Add("profileSource", SourceKindKey(sample.choice.kind));
        image.Add("profileSourceReason", sample.choice.why);
        image.Add("sampledPixels", sample.lab.size());
        r.Nest("image", image);
        // Every profile is judged on the same sample, which makes the shares comparable with one
        // another.
        for (Plotted& p : plotted) {
            GamutJudge judge;
            if (!judge.Open(static_cast<cmsHPROFILE>(p.profile.GetCMSProfile()), error))
                return Fail(p.name + ": " + error);
            std::vector<bool> inside;
            judge.Judge(sample.lab.data(), sample.lab.size(), inside);
            const auto outside = std::count(inside.begin(), inside.end(), false);
            // 600 pixels outside out of 240,000 give 0.0025, shown as 0.25%. An empty sample
            // counts as 0 and not as -1, which would mean that no image was given.
            p.outsideShare = sample.lab.empty() ? 0 : double(outside) / double(sample.lab.size());
        }
    }

    std::vector<Report> profiles;
    for (const Plotted& p : plotted) {
        const auto xy = [](const Chromaticity& c) { return Json::array({c.x, c.y}); };
        char text[160];
        std::snprintf(text, sizeof text, " red %.4f %.4f green %.4f %.4f blue %.4f %.4f white %.4f %.4f", p.xy.red.x,
                      p.xy.red.y, p.xy.green.x, p.xy.green.y, p.xy.blue.x, p.xy.blue.y, p.xy.white.x, p.xy.white.y);
        Report one;
        one.Add("name", p.name, "\n{}: ");
        one.Add("description", p.label, "\"{}\"");
        one.Add("model", p.xy.matrixShaper ? "matrix/TRC" : "table", " ({})");
        // The text for all four points hangs on this first entry; green, blue and white add only
        // their keys, so they are not printed twice.
        one.Add("red", xy(p.xy.red), text);
        one.Add("green", xy(p.xy.green));
        one.Add("blue", xy(p.xy.blue));
        one.Add("white", xy(p.xy.white));
        if (p.outsideShare >= 0) one.Add("outsideShare", p.outsideShare);
        profiles.push_back(one);
    }
    r.List("profiles", profiles);
    // A second pass over the profiles, so that the shares follow the complete list in the text
    // instead of breaking it up.
    for (const Plotted& p : plotted)
        if (p.outsideShare >= 0) {
            char text[64];
            std::snprintf(text, sizeof text, ": %.2f%% of %zu sampled pixels outside ", p.outsideShare * 100,
                          sample.lab.size());
            r.Say("\n" + TerminalText(sample.path + " (" + sample.profileLabel + ")" + text + p.name + " \"" + p.label + "\""));
        }

    // The size is of no account, as one of the two branches replaces the drawing; it only has to
    // exist before them.
    Drawing drawing(1, 1);
    if (view == "xy") {
        drawing = DrawXy(plotted, imagePath.empty() ? nullptr : &sample);
    } else {
        const double levels[3] = {25, 50, 75};
        // Indexed by profile and then by level, the order in which DrawAb reads it. The three
        // levels here and the three panels there have to stay equal in number.
        std::vector<std::vector<std::vector<AbPoint>>> slices(plotted.size(), std::vector<std::vector<AbPoint>>(3));
        for (std::size_t i = 0; i < plotted.size(); ++i)
            for (int s = 0; s < 3; ++s)
                if (!LabSliceOf(static_cast<cmsHPROFILE>(plotted[i].profile.GetCMSProfile()), levels[s], 180,
                                slices[i][s], error))
                    return Fail(plotted[i].name + ": " + error);
        drawing = DrawAb(plotted, imagePath.empty() ? nullptr : &sample, levels, slices);
    }
    // Writing comes before the size and the "wrote" line are added, so the report names a file
    // only after the write has succeeded.
    if (!WriteDrawing(drawing, out, error)) return Fail(error);
    r.Add("width", drawing.Width());
    r.Add("height", drawing.Height());
    r.Say("\nwrote " + TerminalText(out) + " (" + std::to_string(drawing.Width()) + "x" + std::to_string(drawing.Height()) + ", " +
          view + " view)");
    if (options.json) std::fputs(JsonDocuments({r.ToJson()}).c_str(), stdout);
    else std::fputs(r.Text().c_str(), stdout);
    return 0;
}

CommandRow PlotCommandRow() {
    CommandRow c;
    c.name = "plot";
    c.forms = {"gamut OUT.svg|OUT.png P... [options]"};
    c.summary =
        "draw the profiles' gamuts (CIE xy, or CIELAB a*b* slices), with an image's colours and the share\n"
        "outside each";
    c.options = {
        {"--image", "FILE", "show this image's colours, and the share of them outside each profile",
         [](Options& o, const std::string& v, std::string&) { return o.image = v, true; }},
        FromOption(),
        AssignOption(),
        IgnoreEmbeddedOption(),
        JsonOption(),
        {"--view", "xy|ab", "the CIE 1931 xy diagram (default) or CIELAB a*b* slices at L* 25, 50 and 75",
         [](Options& o, const std::string& v, std::string& error) {
             // RunPlot treats every value other than xy as the slices, so a misspelt view has to
             // be turned away here.
             if (v != "xy" && v != "ab") return error = "--view takes xy or ab", false;
             o.view = v;
             return true;
         }},
    };
    // The first word is tested before the count, so an unknown plot is answered with what can be
    // drawn and not with a complaint about missing files. RunPlot counts on both checks when it
    // picks the words apart.
    c.checkWords = [](const Options& o) -> std::string {
        if (o.positional.empty() || o.positional[0] != "gamut") return "plot draws: gamut";
        if (o.positional.size() < 3) return "plot gamut needs an output file and at least one profile";
        return "";
    };
    c.run = RunPlot;
    c.notes = kProfileNotes;
    return c;
}

}  // namespace vyr_cli
