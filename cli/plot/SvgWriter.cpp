// The drawing as SVG 1.1 text, which every browser opens.
#include <cstdio>
#include <string>

#include "cli/plot/Drawing.h"

namespace vyr_plot {

namespace {

// The length of the UTF-8 sequence that starts `text` at `at`: 1 to 4
// bytes, or 0 when the bytes there are not one (a stray continuation byte,
// an overlong or truncated sequence, a surrogate, a value above U+10FFFF).
std::size_t Utf8Length(const std::string& text, std::size_t at) {
    // Past the end this reads 0, which fails every continuation test below, so a truncated
    // sequence needs no length check of its own.
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned b0 = byte(at);
    if (b0 < 0x80) return 1;
    std::size_t length;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    // C0 and C1 could only begin overlong forms, so two-byte leads start at C2. The narrowed
    // second-byte ranges do the rest: from A0 after E0 and 90 after F0 against overlong forms, up
    // to 9F after ED against surrogates, up to 8F after F4 for the U+10FFFF limit.
    if (b0 >= 0xC2 && b0 <= 0xDF) length = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) length = 3, low = b0 == 0xE0 ? 0xA0 : 0x80, high = b0 == 0xED ? 0x9F : 0xBF;
    else if (b0 >= 0xF0 && b0 <= 0xF4) length = 4, low = b0 == 0xF0 ? 0x90 : 0x80, high = b0 == 0xF4 ? 0x8F : 0xBF;
    else return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    // The later bytes need only the bits 10 on top. E2 82 AC passes with length 3.
    for (std::size_t i = 2; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    return length;
}

// Text as XML character data or an attribute value: the five special
// characters escaped, control characters other than tab and newline left out
// (XML 1.0 admits none), and each byte that is not part of valid UTF-8
// replaced by U+FFFD, so that a description in Latin-1 still gives a
// well-formed file.
std::string Escape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8Length(text, i);
        // Only one byte is skipped, so reading resumes at the very next one: E9 74 gives U+FFFD
        // and then "t".
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        // Longer sequences hold no character that needs escaping and are copied whole.
        if (length > 1) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        const char c = text[i++];
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            // A carriage return is dropped here as well, so CRLF line ends become plain LF.
            default:
                // XML 1.0 admits no control characters other than tab and newlines.
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') out += c;
        }
    }
    return out;
}

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    std::string s = text;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A small negative such as -0.001 prints as -0.00 and is trimmed to -0.
    return s == "-0" ? "0" : s;
}

// As Cairo narrows a colour: to 16 bits, rounded, then the high byte.
int Byte(double v) { return v <= 0 ? 0 : v >= 1 ? 255 : int(v * 65535.0 + 0.5) >> 8; }

// Starts with a space so that it can follow any attribute. "none" has to be written out, since SVG
// fills shapes in black by default. Alpha goes into a separate opacity attribute because rgb() has
// no place for it.
std::string Paint(const char* what, bool on, const Colour& c) {
    if (!on) return std::string(" ") + what + "=\"none\"";
    char text[96];
    std::snprintf(text, sizeof text, " %s=\"rgb(%d,%d,%d)\"", what, Byte(c.r), Byte(c.g), Byte(c.b));
    std::string s = text;
    if (c.a < 1) s += std::string(" ") + what + "-opacity=\"" + Number(c.a) + "\"";
    return s;
}

// Dashes scale with the line: a width of 1.5 gives dashes of 6 and gaps of 4.5.
std::string Strokes(const Item& item) {
    std::string s = Paint("fill", item.filled, item.fill) + Paint("stroke", item.stroked, item.stroke);
    if (item.stroked) {
        s += " stroke-width=\"" + Number(item.strokeWidth) + "\" stroke-linejoin=\"round\"";
        if (item.dashed)
            s += " stroke-dasharray=\"" + Number(item.strokeWidth * 4) + "," + Number(item.strokeWidth * 3) + "\"";
    }
    return s;
}

// Three bytes become four digits of six bits each, and '=' fills the places of missing bytes. The
// single byte 4D makes v = 4D0000, digits 19 and 16, hence "TQ==".
std::string Base64(const std::vector<unsigned char>& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // The exact final size, rounded up to whole groups: 4 bytes need 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const unsigned v = unsigned(bytes[i]) << 16 | (i + 1 < bytes.size() ? unsigned(bytes[i + 1]) << 8 : 0u) |
                           (i + 2 < bytes.size() ? unsigned(bytes[i + 2]) : 0u);
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}

// Appends one item's markup to `out`. False comes only from a raster that cannot be encoded, and
// then nothing of that item has been added; a path without points adds nothing and still counts as
// success.
bool Element(std::string& out, const Item& item) {
    switch (item.kind) {
        case Item::Path: {
            if (item.points.empty()) return true;
            out += "<path d=\"";
            for (std::size_t i = 0; i < item.points.size(); ++i)
                out += (i ? " L" : "M") + Number(item.points[i].x) + "," + Number(item.points[i].y);
            // Z joins the last point to the first, so the points need not repeat it.
            if (item.closed) out += " Z";
            out += "\"" + Strokes(item) + "/>\n";
            return true;
        }
        case Item::Circle:
            out += "<circle cx=\"" + Number(item.at.x) + "\" cy=\"" + Number(item.at.y) + "\" r=\"" +
                   Number(item.radius) + "\"" + Strokes(item) + "/>\n";
            return true;
        case Item::Rect:
            out += "<rect x=\"" + Number(item.at.x) + "\" y=\"" + Number(item.at.y) + "\" width=\"" +
                   Number(item.width) + "\" height=\"" + Number(item.height) + "\"" + Strokes(item) + "/>\n";
            return true;
        case Item::Text: {
            const char* anchor = item.anchor == Anchor::Middle ? "middle" : item.anchor == Anchor::End ? "end" : "start";
            out += "<text x=\"" + Number(item.at.x) + "\" y=\"" + Number(item.at.y) + "\" font-size=\"" +
                   Number(item.fontSize) + "\" text-anchor=\"" + anchor + "\"";
            if (item.bold) out += " font-weight=\"bold\"";
            // SVG's rotate turns clockwise for positive angles, as Item's does. Naming the
            // baseline point as the centre matters, since the default centre is the drawing's
            // origin.
            if (item.rotation != 0)
                out += " transform=\"rotate(" + Number(item.rotation) + " " + Number(item.at.x) + " " +
                       Number(item.at.y) + ")\"";
            // Text is always filled and never stroked, so it takes Paint alone rather than
            // Strokes.
            out += Paint("fill", true, item.fill) + ">" + Escape(item.text) + "</text>\n";
            return true;
        }
        case Item::Raster: {
            std::vector<unsigned char> png;
            // Encoding comes before any output, so a failure leaves no half-written element.
            if (!EncodePng(item.rasterWidth, item.rasterHeight, item.rgba, png)) return false;
            // Without preserveAspectRatio="none" a viewer would keep the pixel grid's proportions
            // instead of stretching it to the rectangle. Sharp cells need the pixelated style; a
            // smooth raster leaves scaling to the viewer's default.
            out += "<image x=\"" + Number(item.at.x) + "\" y=\"" + Number(item.at.y) + "\" width=\"" +
                   Number(item.width) + "\" height=\"" + Number(item.height) +
                   "\" preserveAspectRatio=\"none\"" +
                   (item.smooth ? std::string() : std::string(" style=\"image-rendering:pixelated\"")) +
                   " xlink:href=\"data:image/png;base64," +
                   Base64(png) + "\"/>\n";
            return true;
        }
    }
    return true;
}

}  // namespace

// The whole text is built in memory and written in one go at the end, so on false nothing has
// reached `file`. The xlink namespace is declared for the href of embedded rasters.
bool WriteSvg(const Drawing& drawing, std::FILE* file, std::string& error) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" "
           "width=\"" + std::to_string(drawing.Width()) + "\" height=\"" + std::to_string(drawing.Height()) +
           "\" viewBox=\"0 0 " + std::to_string(drawing.Width()) + " " + std::to_string(drawing.Height()) +
           "\" font-family=\"DejaVu Sans, Verdana, sans-serif\">\n";
    // SVG paints in document order, so the background goes first and the items follow in the order
    // they were added. Its corner is Item's default of 0, 0.
    Item background;
    background.kind = Item::Rect;
    background.width = drawing.Width();
    background.height = drawing.Height();
    background.filled = true;
    background.fill = drawing.Background();
    // The result can be ignored, as a Rect never fails.
    Element(out, background);
    for (const Item& item : drawing.Items())
        if (!Element(out, item)) {
            error = "an embedded picture could not be encoded";
            return false;
        }
    out += "</svg>\n";
    std::fwrite(out.data(), 1, out.size(), file);
    return true;
}

}  // namespace vyr_plot
