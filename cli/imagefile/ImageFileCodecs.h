// The codecs behind VYRImageBands.h, one folder per file kind, and what they
// share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/imagefile/VYRImageBands.h"

namespace vyr_imagefile {

// Closes a C stream when it goes out of scope (unless released first).
struct FileCloser {
    FILE* f = nullptr;
    FileCloser() = default;
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;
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

// Widest or tallest image accepted, whatever the pixel limit.
constexpr long long kMaxSide = 1000000;

// Checks a declared size before anything is allocated for it; false with a
// message when a side is out of range or the image has more than `maxPixels`.
bool CheckDeclaredSize(long long width, long long height, long long maxPixels, std::string& error);

std::unique_ptr<VYRBandReader> OpenPngReader(const std::string& path, long long maxPixels, VYRImageFileInfo& info,
                                             std::string& error);
std::unique_ptr<VYRBandReader> OpenTiffReader(const std::string& path, long long maxPixels, int page,
                                              VYRImageFileInfo& info, std::string& error);
std::unique_ptr<VYRBandReader> OpenJpegReader(const std::string& path, long long maxPixels, VYRImageFileInfo& info,
                                              std::string& error);

std::unique_ptr<VYRBandWriter> CreatePngWriter(const std::string& path, const VYROutputGeometry& geometry,
                                               const std::vector<unsigned char>& icc, const VYRWriteOptions& options,
                                               std::string& error);
std::unique_ptr<VYRBandWriter> CreateTiffWriter(const std::string& path, const VYROutputGeometry& geometry,
                                                const std::vector<unsigned char>& icc, const VYRWriteOptions& options,
                                                std::string& error);
std::unique_ptr<VYRBandWriter> CreateJpegWriter(const std::string& path, const VYROutputGeometry& geometry,
                                                const std::vector<unsigned char>& icc, const VYRWriteOptions& options,
                                                std::string& error);

}  // namespace vyr_imagefile
