/*
 * Records shapes, text and rasters as a list of items and writes the finished drawing as SVG or
 * PNG. Each drawing method fills one Item and appends it; nothing is rendered or checked until
 * WriteDrawing picks a writer by the file's ending. The PNG writer paints the items in list order,
 * so what is added later lies on top.
 */
#include "cli/plot/Drawing.h"

#include <algorithm>
#include <cctype>

#include "cli/output/SafeOutputFile.h"

namespace vyr_plot {

void Drawing::Line(std::vector<Point> points, Colour colour, double width, bool dashed) {
    Item item;
    item.kind = Item::Path;
    item.points = std::move(points);
    item.stroked = true;
    item.stroke = colour;
    item.strokeWidth = width;
    item.dashed = dashed;
    m_items.push_back(std::move(item));
}

// Null for `fill` or `stroke` leaves that part out; the colours are copied, so the pointers need
// only last for the call. The width and dashes are stored in either case but matter only with a
// stroke.
void Drawing::Polygon(std::vector<Point> points, const Colour* fill, const Colour* stroke, double strokeWidth,
                      bool dashed) {
    Item item;
    item.kind = Item::Path;
    item.points = std::move(points);
    // The closing edge is drawn by the writer, so the first point need not be repeated at the end.
    item.closed = true;
    if (fill) item.filled = true, item.fill = *fill;
    if (stroke) item.stroked = true, item.stroke = *stroke;
    item.strokeWidth = strokeWidth;
    item.dashed = dashed;
    m_items.push_back(std::move(item));
}

void Drawing::Circle(Point centre, double radius, const Colour* fill, const Colour* stroke, double strokeWidth) {
    Item item;
    item.kind = Item::Circle;
    item.at = centre;
    item.radius = radius;
    if (fill) item.filled = true, item.fill = *fill;
    if (stroke) item.stroked = true, item.stroke = *stroke;
    item.strokeWidth = strokeWidth;
    m_items.push_back(std::move(item));
}

void Drawing::Rect(Point topLeft, double width, double height, const Colour* fill, const Colour* stroke,
                   double strokeWidth) {
    Item item;
    item.kind = Item::Rect;
    item.at = topLeft;
    item.width = width;
    item.height = height;
    if (fill) item.filled = true, item.fill = *fill;
    if (stroke) item.stroked = true, item.stroke = *stroke;
    item.strokeWidth = strokeWidth;
    m_items.push_back(std::move(item));
}

void Drawing::Text(Point baseline, const std::string& text, double size, Colour colour, Anchor anchor, bool bold,
                   double rotation) {
    Item item;
    item.kind = Item::Text;
    item.at = baseline;
    item.text = text;
    item.fontSize = size;
    // Text takes its colour from the fill, which is what the PNG writer sets before showing it.
    item.fill = colour;
    item.filled = true;
    item.anchor = anchor;
    item.bold = bold;
    item.rotation = rotation;
    m_items.push_back(std::move(item));
}

void Drawing::Raster(Point topLeft, double width, double height, int pixelsWide, int pixelsHigh,
                     std::vector<uint8_t> rgba, bool smooth) {
    Item item;
    item.kind = Item::Raster;
    item.at = topLeft;
    item.width = width;
    item.height = height;
    item.rasterWidth = pixelsWide;
    item.rasterHeight = pixelsHigh;
    // The samples are four bytes a pixel, pixelsWide * pixelsHigh * 4 in all. The count is not
    // checked here; the PNG writer skips a raster that does not match.
    item.rgba = std::move(rgba);
    item.smooth = smooth;
    m_items.push_back(std::move(item));
}

bool WriteDrawing(const Drawing& drawing, const std::string& path, std::string& error) {
    std::string lower = path;
    // Only this copy is lowered, so "Plot.SVG" is recognized while the file keeps its name as
    // given. The cast to unsigned char matters because tolower is undefined for negative values.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    auto endsWith = [&](const char* ending) {
        const std::string e = ending;
        // The name must be longer than the ending, so a path of just ".svg" is refused; the size
        // test also keeps the subtraction from wrapping round.
        return lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
    };
    const bool svg = endsWith(".svg");
    // Refused before WriteOutputFile is called, so an unknown ending never touches the output.
    if (!svg && !endsWith(".png")) {
        error = path + ": the picture is written as .svg or .png";
        return false;
    }
    return vyr_cli::WriteOutputFile(
        path,
        [&](std::FILE* out, std::string& why) {
            // The writers' messages do not name the file, so the path is put in front here.
            if (!(svg ? WriteSvg(drawing, out, why) : WritePng(drawing, out, why))) {
                why = path + ": " + why;
                return false;
            }
            return true;
        },
        error);
}

}  // namespace vyr_plot
