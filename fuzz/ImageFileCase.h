// What the image-file fuzz target does with one input, shared with the test
// that replays the inputs it once failed on (tests/profile/fuzz_fixtures_test.cpp)
// and with the metadata target, which reads files the same way.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/imagefile/ImageFile.h"
#include "host/image/VYRImage.h"

// The largest image the fuzz cases read: a file declaring more is refused
// before memory is sized for it, so that runs keep within -rss_limit_mb.
constexpr long long kFuzzMaxPixels = 1LL << 22;

// Arbitrary bytes as a PNG, TIFF or JPEG file; true when they read.
inline bool ReadImageFileCase(const uint8_t* data, size_t size, VYRImage& image, vyr_imagefile::ImageFileInfo& info) {
    static const std::string path = "/tmp/vyr_image_file_fuzz_" + std::to_string(getpid());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::string error;
    const bool read = vyr_imagefile::ReadImageFile(path, image, info, error, kFuzzMaxPixels);
    std::remove(path.c_str());
    return read;
}

inline void RunImageFileCase(const uint8_t* data, size_t size) {
    VYRImage image;
    vyr_imagefile::ImageFileInfo info;
    ReadImageFileCase(data, size, image, info);
}
