// A drawing described once and written either as SVG text or as a PNG
// through Cairo, so that both show the same picture. Coordinates are pixels,
// x to the right and y down, from the top left corner.
#pragma once

#include <cstdio>

#include <cstdint>
#include <string>
#include <vector>

namespace vyr_plot {

struct Colour {
    double r = 0, g = 0, b = 0, a = 1;  // 0..1, not premultiplied
};

struct Point {
    double x = 0, y = 0;
};

enum class Anchor { Start, Middle, End };

struct Item {
    enum Kind { Path, Circle, Rect, Text, Raster } kind = Path;
    // Path: the points, joined, closed when `closed`. Circle: centre `at`,
    // `radius`. Rect and Raster: top left `at`, `width` x `height`.
    std::vector<Point> points;
    bool closed = false;
    Point at;
    double radius = 0, width = 0, height = 0;
    bool filled = false, stroked = false;
    Colour fill, stroke;
    double strokeWidth = 1;
    bool dashed = false;
    // Text: `text` (UTF-8) with its baseline at `at`, anchored at its start,
    // middle or end; turned by `rotation` degrees clockwise about `at`.
    std::string text;
    double fontSize = 12;
    bool bold = false;
    Anchor anchor = Anchor::Start;
    double rotation = 0;
    // Raster: rasterWidth x rasterHeight pixels, 8-bit RGBA rows (not
    // premultiplied), scaled into the rectangle: as sharp cells, or smoothly
    // (bilinear) when `smooth`.
    int rasterWidth = 0, rasterHeight = 0;
    std::vector<uint8_t> rgba;
    bool smooth = false;
};

class Drawing {
public:
    Drawing(int width, int height, Colour background = {1, 1, 1, 1})
        : m_width(width), m_height(height), m_background(background) {}

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const Colour& Background() const { return m_background; }
    const std::vector<Item>& Items() const { return m_items; }

    void Line(std::vector<Point> points, Colour colour, double width, bool dashed = false);
    void Polygon(std::vector<Point> points, const Colour* fill, const Colour* stroke, double strokeWidth = 1,
                 bool dashed = false);
    void Circle(Point centre, double radius, const Colour* fill, const Colour* stroke, double strokeWidth = 1);
    void Rect(Point topLeft, double width, double height, const Colour* fill, const Colour* stroke,
              double strokeWidth = 1);
    void Text(Point baseline, const std::string& text, double size, Colour colour, Anchor anchor = Anchor::Start,
              bool bold = false, double rotation = 0);
    void Raster(Point topLeft, double width, double height, int pixelsWide, int pixelsHigh,
                std::vector<uint8_t> rgba, bool smooth = false);

private:
    int m_width, m_height;
    Colour m_background;
    std::vector<Item> m_items;
};

// Writes the drawing as SVG text into `out`: every text XML-escaped and
// valid UTF-8 (a byte that is not is replaced by U+FFFD). False, with
// `error`, only when the drawing cannot be formed; write errors of `out` are
// its caller's to find.
bool WriteSvg(const Drawing& drawing, std::FILE* out, std::string& error);
// Renders the drawing through Cairo, anti-aliased, into a PNG of the
// drawing's size written into `out`.
bool WritePng(const Drawing& drawing, std::FILE* out, std::string& error);
// SVG for a name ending in .svg, PNG for .png (any case); anything else is an
// error. The file is written through the output room: an existing file at
// `path` is replaced only by a complete picture.
bool WriteDrawing(const Drawing& drawing, const std::string& path, std::string& error);
// Encodes 8-bit RGBA rows (not premultiplied) as PNG bytes through Cairo.
bool EncodePng(int width, int height, const std::vector<uint8_t>& rgba, std::vector<unsigned char>& png);

}  // namespace vyr_plot
