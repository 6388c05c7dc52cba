// The drawing rendered through Cairo into a PNG: anti-aliased shapes, text in
// DejaVu Sans (or the fontconfig fallback for sans-serif).
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/plot/Drawing.h"

namespace vyr_plot {

namespace {

struct SurfaceCloser {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextCloser {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceCloser>;
using Context = std::unique_ptr<cairo_t, ContextCloser>;

// Cairo's ARGB32: native-endian 32-bit words of premultiplied alpha.
Surface RgbaSurface(int width, int height, const std::vector<uint8_t>& rgba) {
    // The byte count must match the size exactly, since the loop below indexes the samples without
    // further checks.
    if (width <= 0 || height <= 0 || rgba.size() != std::size_t(width) * std::size_t(height) * 4) return nullptr;
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    // Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards,
    // so that it does not go on using stale contents.
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + std::size_t(y) * stride);
        const uint8_t* in = &rgba[std::size_t(y) * width * 4];
        for (int x = 0; x < width; ++x, in += 4) {
            const unsigned a = in[3];
            // Rounds to the nearest value: 200 at alpha 128 gives (25600 + 127) / 255 = 100. The
            // result never exceeds alpha, as premultiplied colour requires, since 255 gives back
            // alpha itself.
            auto pre = [a](unsigned v) { return (v * a + 127) / 255; };
            // Shifting into a whole word, rather than storing bytes, puts the channels where Cairo
            // expects them on either byte order.
            row[x] = uint32_t(a) << 24 | pre(in[0]) << 16 | pre(in[1]) << 8 | pre(in[2]);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

void SetColour(cairo_t* cr, const Colour& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Paints the current path and always leaves the context with none, so that the next item starts
// afresh.
void FillAndStroke(cairo_t* cr, const Item& item) {
    if (item.filled) {
        SetColour(cr, item.fill);
        // A plain fill consumes the path, so it is kept when the outline still has to be stroked.
        if (item.stroked) cairo_fill_preserve(cr);
        else cairo_fill(cr);
    }
    if (item.stroked) {
        SetColour(cr, item.stroke);
        cairo_set_line_width(cr, item.strokeWidth);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        if (item.dashed) {
            // The pattern grows with the line: a width of 2 gives dashes of 8 and gaps of 6.
            const double dash[2] = {item.strokeWidth * 4, item.strokeWidth * 3};
            cairo_set_dash(cr, dash, 2, 0);
        } else {
            // The dash pattern stays in the context between items, so a solid line has to clear
            // what a dashed one before it set.
            cairo_set_dash(cr, nullptr, 0, 0);
        }
        cairo_stroke(cr);
    }
    // Drops the path of an item that is neither filled nor stroked, which would otherwise be
    // painted with the next one.
    cairo_new_path(cr);
}

void Draw(cairo_t* cr, const Item& item) {
    switch (item.kind) {
        case Item::Path:
            if (item.points.empty()) return;
            cairo_move_to(cr, item.points[0].x, item.points[0].y);
            for (std::size_t i = 1; i < item.points.size(); ++i) cairo_line_to(cr, item.points[i].x, item.points[i].y);
            if (item.closed) cairo_close_path(cr);
            FillAndStroke(cr, item);
            return;
        case Item::Circle:
            // Showing text leaves a current point behind, and cairo_arc would join it to the
            // circle with a straight line; a new sub-path prevents that.
            cairo_new_sub_path(cr);
            cairo_arc(cr, item.at.x, item.at.y, item.radius, 0, 2 * M_PI);
            FillAndStroke(cr, item);
            return;
        case Item::Rect:
            cairo_rectangle(cr, item.at.x, item.at.y, item.width, item.height);
            FillAndStroke(cr, item);
            return;
        case Item::Text: {
            cairo_save(cr);
            cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                                   item.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, item.fontSize);
            cairo_text_extents_t extents;
            cairo_text_extents(cr, item.text.c_str(), &extents);
            // The advance width, not the inked box, decides the alignment: text advancing by 40
            // starts 20 before its anchor point when centred and 40 before it when anchored at its
            // end.
            const double shift = item.anchor == Anchor::Middle ? extents.x_advance / 2
                                 : item.anchor == Anchor::End  ? extents.x_advance
                                                               : 0;
            // The origin moves to the anchor before the rotation, so the text turns about that
            // point and the shift runs along the turned baseline. With y pointing down, positive
            // angles turn clockwise.
            cairo_translate(cr, item.at.x, item.at.y);
            cairo_rotate(cr, item.rotation * M_PI / 180.0);
            cairo_move_to(cr, -shift, 0);
            SetColour(cr, item.fill);
            cairo_show_text(cr, item.text.c_str());
            cairo_restore(cr);
            return;
        }
        case Item::Raster: {
            // Pixels whose count does not fit the raster's size give no surface, and the item is
            // left out without an error. This also keeps a zero size from reaching the divisions
            // below.
            Surface image = RgbaSurface(item.rasterWidth, item.rasterHeight, item.rgba);
            if (!image) return;
            cairo_save(cr);
            cairo_translate(cr, item.at.x, item.at.y);
            // From here on one unit is one raster pixel: 100 pixels across a width of 50 give a
            // scale of 0.5. Scaling after the translation leaves the position unscaled.
            cairo_scale(cr, item.width / item.rasterWidth, item.height / item.rasterHeight);
            cairo_set_source_surface(cr, image.get(), 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), item.smooth ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
            // Smoothing reads no pixels from beyond the raster's edges.
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            // The rectangle bounds the fill to the raster itself; with padding on, a larger area
            // would be covered with the edge pixels' colours.
            cairo_rectangle(cr, 0, 0, item.rasterWidth, item.rasterHeight);
            cairo_fill(cr);
            cairo_restore(cr);
            return;
        }
    }
}

// Cairo hands over the encoded PNG in pieces, so each one is added after the last; the closure is
// the vector EncodePng passes in.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<unsigned char>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

namespace {

// A short write is reported as an error, which makes Cairo stop encoding.
cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
    return std::fwrite(data, 1, length, static_cast<std::FILE*>(closure)) == length ? CAIRO_STATUS_SUCCESS
                                                                                  : CAIRO_STATUS_WRITE_ERROR;
}

// Paints the background and then the items in order, so later ones cover earlier ones. True does
// not prove that the bytes reached the file, since a write error also ends in true.
bool RenderPng(const Drawing& drawing, std::FILE* file, std::string& error) {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, drawing.Width(), drawing.Height()));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        error = "Cairo cannot make a picture of this size";
        return false;
    }
    Context cr(cairo_create(surface.get()));
    cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_GOOD);
    SetColour(cr.get(), drawing.Background());
    cairo_paint(cr.get());
    for (const Item& item : drawing.Items()) Draw(cr.get(), item);
    // A Cairo context keeps its first error and ignores later drawing, so one check after all the
    // items is enough.
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
        error = std::string("drawing failed: ") + cairo_status_to_string(cairo_status(cr.get()));
        return false;
    }
    cairo_surface_flush(surface.get());
    // A write error is the caller's to report, from its stream.
    const cairo_status_t written = cairo_surface_write_to_png_stream(surface.get(), WriteToFile, file);
    if (written != CAIRO_STATUS_SUCCESS && written != CAIRO_STATUS_WRITE_ERROR) {
        error = std::string("cannot encode the picture: ") + cairo_status_to_string(written);
        return false;
    }
    return true;
}

}  // namespace

bool WritePng(const Drawing& drawing, std::FILE* file, std::string& error) {
    // The rendering is a function of its own so that its surface and context are destroyed on
    // return, before the reset below, which must not run while Cairo objects are alive.
    const bool written = RenderPng(drawing, file, error);
    // With no Cairo object left, Cairo's font caches and fontconfig's
    // configuration are let go instead of staying until the process ends;
    // the next drawing loads them again.
    cairo_debug_reset_static_data();
    // Must follow Cairo's reset, because Cairo's font caches hold fontconfig objects until then.
    FcFini();
    return written;
}

// Returns false with png untouched when the samples do not fit the size; a failure during encoding
// can leave part of a picture in it.
bool EncodePng(int width, int height, const std::vector<uint8_t>& rgba, std::vector<unsigned char>& png) {
    Surface surface = RgbaSurface(width, height, rgba);
    if (!surface) return false;
    png.clear();
    return cairo_surface_write_to_png_stream(surface.get(), AppendBytes, &png) == CAIRO_STATUS_SUCCESS;
}

}  // namespace vyr_plot
