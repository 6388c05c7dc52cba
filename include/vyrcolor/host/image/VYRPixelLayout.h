// Where each colour component sits in an interleaved pixel. This is the one
// place that fixes the memory layout of the pixel formats; every path that
// reads or writes interleaved pixels (engines, image tools, LUT filling, file
// I/O) asks here.
//
//   PixelFormat_RGB   B,G,R      (the Windows DIB order)
//   PixelFormat_BGR   R,G,B
//   PixelFormat_XRGB  B,G,R,X    (Little CMS reads it as TYPE_BGRA)
//   PixelFormat_XBGR  X,R,G,B
//   PixelFormat_Gray  one sample
//
// Planar images hold red, green, blue (and the extra component) in planes
// 0, 1, 2 (and 3); a planar gray image holds gray (and extra) in planes 0 (and 1).
//
// PixelFormat_CMYK (C,M,Y,K, or four planes in that order) has no layout
// here: it is no RGB pixel, and the RGB-only paths (the image tools, LUT
// filling) refuse it by finding none.
#pragma once

#include "host/HostExport.h"
#include "host/image/VYRPixelType.h"

struct VYRInterleavedLayout {
    int samples;  // samples per pixel
    int red;      // sample positions within the pixel; gray puts all three at 0
    int green;
    int blue;
    int extra;    // -1 when the format has no extra component
};

// False for a pixel format without an interleaved layout. A null `layout`
// is allowed: the result alone tells whether the format has one.
VYR_HOST_API bool VYRGetInterleavedLayout(VYRPixelFormat format, VYRInterleavedLayout* layout);
