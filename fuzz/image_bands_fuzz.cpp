// Arbitrary bytes as a PNG, TIFF, JPEG or WebP file read the way convert
// reads one: through the band reader, band by band (a JPEG with restart
// intervals in bands of its own streams), every page of a TIFF or an
// animated PNG (and the animation's frames as stored),
// with the tool's own limit on declared sizes (no smaller cap), so that a
// file declaring a size it does not hold has to be refused before memory
// is spent on its size. No image is allocated: only a band at a time.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/imagefile/ImageBands.h"
#include "fuzz/QuietTraces.h"

namespace {

// convert's default limit on declared pixels (--max-pixels).
constexpr long long kToolMaxPixels = 1LL << 30;
// convert's band: about 256 KB of rows, at least one row.
constexpr std::size_t kBandBytes = 256 * 1024;
// Pages read of a multi-page TIFF per input, so that one input stays quick.
constexpr int kPagesRead = 8;

void ReadEveryBand(vyr_imagefile::BandReader& reader) {
    const std::size_t rowBytes = reader.RowBytes();
    if (rowBytes == 0) return;
    // Bands of the rows a reader that decodes on the converting threads
    // asks for, as the pipeline groups them, each decoded once it is read.
    const int bandRows = std::max(reader.DecodeRows(), int(std::max<std::size_t>(1, kBandBytes / rowBytes)));
    vyr_imagefile::Band band;
    std::string error;
    for (int y = 0; y < reader.Height(); y += bandRows) {
        band.firstRow = y;
        band.rows = std::min(bandRows, reader.Height() - y);
        if (!reader.ReadBand(band, error) || !reader.DecodeBand(band, error)) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DropTraces();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/vyr_image_bands_fuzz_" + std::to_string(getpid());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    vyr_imagefile::ImageFileInfo info;
    std::string error;
    std::unique_ptr<vyr_imagefile::BandReader> reader = vyr_imagefile::OpenBandReader(path, kToolMaxPixels, info, error);
    if (reader) {
        ReadEveryBand(*reader);
        for (int page = 1; page < std::min(info.pages, kPagesRead); ++page) {
            if (!reader->ReadPage(page, kToolMaxPixels, info, error)) break;
            ReadEveryBand(*reader);
        }
        // An animation's frames as stored, too, as convert reads them into an animation.
        if (info.animation.frames > 0) reader = vyr_imagefile::OpenBandReader(path, kToolMaxPixels, info, error);
        for (int page = 1; reader && info.animation.frames > 0 && page < std::min(info.pages, kPagesRead); ++page) {
            if (!reader->ReadFrame(page, kToolMaxPixels, info, error)) break;
            ReadEveryBand(*reader);
        }
    }
    std::remove(path.c_str());
    return 0;
}
