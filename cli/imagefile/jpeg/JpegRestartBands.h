// Decoding a baseline JPEG in bands of whole restart intervals, each band on
// a thread of its own: every band is a JPEG stream of its own, made of the
// file's tables (its frame header given the band's height), the band's
// restart intervals with their markers numbered from 0, and an end marker.
// libjpeg-turbo decodes each one as it decodes the whole file, since the
// decoder forgets everything at a restart marker but the vertical context
// of subsampled chroma, which fancy upsampling takes from the rows above and
// below: where a component has fewer rows than the image, a band is decoded
// with the unit of intervals above it (whose rows are dropped) and the one
// below it, so that its rows are the ones the whole decode gives.
#pragma once

#include <cstddef>
#include <vector>

#include "cli/imagefile/jpeg/JpegErrors.h"

namespace vyr_imagefile {

// Where a file's restart intervals fall in rows. A unit is the fewest whole
// intervals that cover whole MCU rows.
struct RestartLayout {
    int height = 0;             // the image's rows
    int unitRows = 0;           // pixel rows of a unit (the last unit may have fewer)
    int units = 0;              // units in the image
    int intervalsPerUnit = 0;   // restart intervals of a unit (the last unit may have fewer)
    long long intervals = 0;    // restart intervals in the image
    bool context = false;       // fancy upsampling reaches across a unit's edge

    // The first unit a band of rows from `firstRow` is decoded with, and
    // one past the last.
    int FirstUnit(int firstRow) const;
    int EndUnit(int firstRow, int rows) const;
    int Intervals(int unit) const;
};

// The layout of the file whose header `cinfo` has read, which it decodes
// into rows of `rowBytes` bytes; false when its scan cannot be cut into
// bands (progressive, several scans, no restart intervals, arithmetic
// coding, or units too tall to be worth it).
bool RestartLayoutOf(const jpeg_decompress_struct& cinfo, std::size_t rowBytes, RestartLayout& layout);

// The markers of a file up to and including its scan header (`bytes`, from
// the file's start), as each band's stream begins: the tables, the frame and
// scan headers and the JFIF and Adobe markers, which tell the colour
// transform; no other application marker nor comment. `heightAt` is where
// the frame header's height is in `header`. False for bytes that are no
// such markers.
bool BandStreamHeader(const std::vector<unsigned char>& bytes, std::vector<unsigned char>& header,
                      std::size_t& heightAt);

// What the file's decoder makes of its samples, for the bands' decoders.
struct BandColours {
    J_COLOR_SPACE file = JCS_UNKNOWN;    // the colour space the file's header declares
    J_COLOR_SPACE output = JCS_UNKNOWN;  // and the one decoded into
    JDIMENSION width = 0;
    bool inverted = false;               // samples stored inverted (CMYK with an Adobe marker)
};

// Decodes `stream` (a band's stream, whose first `skip` rows are dropped)
// into `count` rows of `rowBytes` bytes at `rows`, as `colours` says. False
// with a message in `errors`.
bool DecodeBandStream(const std::vector<unsigned char>& stream, const BandColours& colours, int skip, int count,
                      std::size_t rowBytes, unsigned char* rows, JpegErrors& errors);

}  // namespace vyr_imagefile
