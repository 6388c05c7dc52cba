// An image file's pixels as the tool's own reader gives them
// (vyr_imagefile::ReadImageFile), for comparing a converted file with a
// reference decoder's output or with another conversion.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/imagefile/ImageFile.h"

namespace vyr_test {

struct FilePixels {
    int width = 0, height = 0, bits = 0;  // bits: 8 or 16 a sample
    std::size_t rowBytes = 0;             // of each plane's rows
    std::vector<std::vector<unsigned char>> planes;  // whole planes, row after row
    vyr_imagefile::ImageFileInfo info;

    // Sample `i` of plane `p`, counted from the plane's first byte in
    // samples (8 or 16 bits): `x` alone is pixel x of row 0.
    int At(std::size_t p, std::size_t i) const;
    // Pixel `x` of row `y` of plane `p`.
    int At(std::size_t p, int x, int y) const;
};

// Reads `path`; a failure to read it fails the test.
FilePixels ReadPixels(const std::string& path);

// The largest difference between two images' samples, plane by plane, in
// the samples' own units. Images of other sizes, depths or planes fail the
// test and give 1 << 20.
int WorstDifference(const FilePixels& a, const FilePixels& b);

}  // namespace vyr_test
