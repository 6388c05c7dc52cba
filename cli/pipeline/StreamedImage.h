// An image file read band by band through the band reader that convert uses,
// with what the file declares, for the commands that measure an image's
// colours (compare, plot --image): memory is a band of rows, whatever the
// image's size.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/imagefile/ImageBands.h"
#include "cli/source/LoadedImage.h"

namespace vyr_cli {

struct StreamedImage {
    std::string path;
    std::unique_ptr<vyr_imagefile::BandReader> reader;
    // The file's declaration as LoadImage gives it (the profile is found
    // from it by OpenDeclaredProfile); its image has the file's geometry
    // (three planes, or four with alpha) and no pixels.
    LoadedImage declared;
    std::vector<unsigned char> rows;  // the band read last, as the reader gives it
};

// Opens `path` for reading band by band; a file declaring more than
// `maxPixels` pixels is refused before anything is read. False with a
// message naming the file.
bool OpenStreamedImage(const std::string& path, long long maxPixels, StreamedImage& image, std::string& error);

// Reads the next `count` rows into image.rows; false with a message naming
// the file.
bool ReadStreamedRows(StreamedImage& image, int count, std::string& error);

// Row `r` of the band read last as red, green and blue in 0..1, three a
// pixel (gray given as three equal samples, alpha left out), every `step`-th
// pixel from `first`.
void StreamedRgbRow(const StreamedImage& image, int r, int first, int step, std::vector<double>& rgb);

// Rows of a band of a streamed image of `width` pixels: about 32 MB for the
// band's samples and what is worked out of them, at least one row, at most
// 256 (enough rows for the converting threads to share).
int StreamedBandRows(int width);

}  // namespace vyr_cli
