// The codecs behind VYRImageFile.h, one per file kind, and what they share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/imagefile/VYRImageFile.h"

namespace vyr_imagefile {

// Closes a C stream when it goes out of scope (unless released first).
struct FileCloser {
    FILE* f = nullptr;
    ~FileCloser() {
        if (f) std::fclose(f);
    }
    // Opens `path` ("rb" or "wb"); false with a message when it cannot.
    bool Open(const std::string& path, const char* mode, std::string& error) {
        f = std::fopen(path.c_str(), mode);
        if (!f) error = std::string(mode[0] == 'w' ? "cannot create " : "cannot open ") + path;
        return f != nullptr;
    }
    // Closes now; false when the data could not be written out.
    bool Close() {
        FILE* closing = f;
        f = nullptr;
        return !closing || std::fclose(closing) == 0;
    }
};

// The largest image read, in pixels: kVYRImageFileMaxPixels unless set
// otherwise. The fuzz targets lower it, so that a file's declared size keeps
// within the memory they run in; set it while no file is being read.
long long MaxPixels();
long long SetMaxPixels(long long pixels);  // returns the previous limit

// Whether a declared size is one the readers take: 1..1000000 on each side
// and at most MaxPixels() in all. The readers ask before anything is
// allocated for the image.
bool SizeInRange(long long width, long long height);

// Gives `image` planar pixels for the size; false (and a message) when the
// size is out of range or memory is exhausted.
bool MakePlanarImage(VYRImage& image, long long width, long long height, int planes, int bits,
                     std::string& error);

// Spreads one interleaved row of `channels` samples per pixel (1: gray, 2:
// gray+alpha, 3: RGB, 4: RGBA) into row `y` of the planar image.
void ScatterRow(VYRImage& image, int y, const void* row, int channels);
// Gathers row `y` of the planar image into an interleaved row of
// image planes' samples per pixel (RGB or RGBA), at the image's sample size.
void GatherRow(const VYRImage& image, int y, void* row);

bool ReadPng(const std::string& path, VYRImage& image, VYRImageFileInfo& info, std::string& error);
bool WritePng(const std::string& path, const VYRImage& image, const std::vector<unsigned char>& icc,
              std::string& error);
bool ReadTiff(const std::string& path, VYRImage& image, VYRImageFileInfo& info, std::string& error);
bool WriteTiff(const std::string& path, const VYRImage& image, const std::vector<unsigned char>& icc,
               std::string& error);
bool ReadJpeg(const std::string& path, VYRImage& image, VYRImageFileInfo& info, std::string& error);
bool WriteJpeg(const std::string& path, const VYRImage& image, const std::vector<unsigned char>& icc,
               std::string& error);

}  // namespace vyr_imagefile
