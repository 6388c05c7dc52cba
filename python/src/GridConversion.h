// Converts a grid of pixels into another through one transform of the
// library, rows split over threads, a few rows at a time through scratch
// images in the transform's own pixel layout.
//
// Two layouts serve every conversion. RGB to RGB on Little CMS goes through
// one-plane B,G,R,X images converted in place (the engine's packed path, and
// the layout Fill3DLut fills); everything else (gray on either side, the ICM
// engine) through planar images, one plane per colour. An alpha sample is
// carried beside the colours and written to the output as it was.
#pragma once

#include <mutex>
#include <string>

#include "python/src/PixelGrid.h"
#include "transform/VYRColorManagementTransform.h"

namespace vyr_python {

struct ConversionLayout {
    int bits = 8;        // 8 or 16 bits per sample
    int inColours = 3;   // 1 (gray), 3 (RGB) or 4 (CMYK)
    int outColours = 3;
    bool quad = false;   // one-plane B,G,R,X images rather than planar ones

    // The same engine transform serves both alpha and no alpha, so alpha is
    // no part of the layout.
    bool operator<(const ConversionLayout& o) const {
        if (bits != o.bits) return bits < o.bits;
        if (inColours != o.inColours) return inColours < o.inColours;
        if (outColours != o.outColours) return outColours < o.outColours;
        return quad < o.quad;
    }
    // "RGB 8-bit pixels into GRAY ones", for messages.
    std::string Describe() const;
};

// The pixel types of a layout's two sides, as images without memory that
// live as long as the process: the transform cache keeps the images it was
// asked with as its transforms' defaults.
const VYRImage& SourceTypeOf(const ConversionLayout& layout);
const VYRImage& DestinationTypeOf(const ConversionLayout& layout);

// Converts one pixel of zeros through `transform`: whether it converts
// images of this layout (a transform built for another layout, or one an
// engine builds but then does not convert, refuses).
bool ConvertsLayout(VYRColorManagementTransform& transform, const ConversionLayout& layout);

// Converts `in` into `out` (same height and width; in.channels is
// layout.inColours, plus one with alpha; out.channels likewise with
// outColours and the same alpha). `in` and `out` are either the same pixels
// or do not overlap. Up to `threads` threads each take a band of rows; with
// `turns` their calls into the transform take turns under it (transforms
// that may not convert on several threads at once). False with the cause
// (the library's trace where it left one) in `error`.
bool ConvertGrid(VYRColorManagementTransform& transform, const ConversionLayout& layout, const PixelGrid& in,
                 const PixelGrid& out, int threads, std::mutex* turns, std::string& error);

}  // namespace vyr_python
