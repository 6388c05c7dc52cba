// Small contiguous TIFF files for the tests that compare with tificc: written
// and read whole with libtiff, no compression.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vyr_test {

struct TiffPixels {
    int width = 0, height = 0;
    int samples = 0;       // per pixel
    int bits = 0;          // 8 or 16
    int photometric = 0;   // PHOTOMETRIC_RGB, _SEPARATED (CMYK) or _MINISBLACK
    std::vector<uint8_t> bytes;  // rows without padding; 16-bit samples in host order
    bool separate = false;       // WriteTiff: one plane a sample (PLANARCONFIG_SEPARATE)
};

// False when libtiff cannot write the file.
bool WriteTiff(const std::string& path, const TiffPixels& pixels);
// False when the file cannot be read as contiguous 8- or 16-bit samples.
bool ReadTiff(const std::string& path, TiffPixels* pixels);

// Overwrites the bytes of strip `strip` of the file's first directory with
// `value`, all but `keep` at either end (a compressed stream's header and
// trailer); false when the file or the strip cannot be read or written.
bool SpoilTiffStrip(const std::string& path, uint32_t strip, std::size_t keep, unsigned char value);

// Profiles of Debian's libgs-common (Ghostscript).
constexpr const char* kGhostscriptSwop = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
constexpr const char* kGhostscriptPsCmyk = "/usr/share/color/icc/ghostscript/ps_cmyk.icc";
constexpr const char* kGhostscriptGray = "/usr/share/color/icc/ghostscript/sgray.icc";

}  // namespace vyr_test
