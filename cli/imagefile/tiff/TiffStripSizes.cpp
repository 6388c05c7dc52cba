/*
 * Compares the byte count the file lists for each strip or tile with the bytes its pixels need,
 * and stops at the first that falls short.
 */
#include "cli/imagefile/tiff/TiffStripSizes.h"

#include <algorithm>

namespace vyr_imagefile {

bool CheckTiffStripSizes(TIFF* tif, const TiffLayout& layout, std::string& error) {
    if (layout.compression != COMPRESSION_NONE) return true;
    const uint32_t count = layout.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    // Separate planes list their strips plane after plane, so the row position starts again at
    // each plane.
    const uint32_t perPlane =
        layout.planar == PLANARCONFIG_SEPARATE && layout.samples > 1 ? count / layout.samples : count;
    const tmsize_t tileBytes = layout.tiled ? TIFFTileSize(tif) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        // A tile is stored whole; the last strip of a plane holds the rows
        // left, the others RowsPerStrip rows.
        uint32_t rows = layout.rowsPerStrip;
        if (!layout.tiled && perPlane > 0) {
            // With 10 rows and 4 per strip, strip 2 starts at row 8 and holds 2. A strip starting
            // past the height needs no rows, which also keeps the subtraction from wrapping.
            const uint64_t first = uint64_t(i % perPlane) * layout.rowsPerStrip;
            rows = first >= layout.height ? 0 : uint32_t(std::min<uint64_t>(layout.rowsPerStrip, layout.height - first));
        }
        const uint64_t needed = layout.tiled ? uint64_t(tileBytes) : uint64_t(TIFFVStripSize64(tif, rows));
        const uint64_t held = TIFFGetStrileByteCount(tif, i);
        if (held >= needed) continue;
        // The message quotes the tag, or libtiff's default for it, rather than the layout's value.
        uint32_t declared = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &declared);
        error = "TIFF: a corrupt file: " + std::string(layout.tiled ? "tile " : "strip ") + std::to_string(i + 1) +
                " of " + std::to_string(count) + " holds " + std::to_string(held) + " bytes where its " +
                (layout.tiled ? "pixels take " : std::to_string(rows) + " rows take ") + std::to_string(needed) +
                (layout.tiled ? std::string()
                              : " (RowsPerStrip " + std::to_string(declared) + " does not match the strips)");
        return false;
    }
    return true;
}

}  // namespace vyr_imagefile
