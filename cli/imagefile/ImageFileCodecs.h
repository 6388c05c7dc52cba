// The codecs behind ImageBands.h, one folder per file kind, and what they
// share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/imagefile/ImageBands.h"
#include "cli/imagefile/InputFile.h"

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
    // Takes a stream of its own on `file`; false with a message when it cannot.
    bool Open(const InputFile& file, std::string& error) {
        f = file.NewStream(error);
        return f != nullptr;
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

// A still PNG, or page `page` of an animated one (ApngBandReader.h).
std::unique_ptr<vyr_imagefile::BandReader> OpenPngReader(const InputFile& file, long long maxPixels, int page,
                                                         vyr_imagefile::ImageFileInfo& info, std::string& error);
std::unique_ptr<vyr_imagefile::BandReader> OpenTiffReader(const InputFile& file, long long maxPixels, int page,
                                              vyr_imagefile::ImageFileInfo& info, std::string& error);
std::unique_ptr<vyr_imagefile::BandReader> OpenJpegReader(const InputFile& file, long long maxPixels, vyr_imagefile::ImageFileInfo& info,
                                              std::string& error);

// The readers below decode the whole image as they open, on `threads`
// threads (1: on the calling thread).

// A still WebP, or page `page` of an animated one (its frames as shown).
std::unique_ptr<vyr_imagefile::BandReader> OpenWebpReader(const InputFile& file, long long maxPixels, int page, int threads,
                                                          vyr_imagefile::ImageFileInfo& info, std::string& error);

// HEIF and AVIF, through libheif reading the open file's descriptor.
std::unique_ptr<vyr_imagefile::BandReader> OpenHeifReader(const InputFile& file, long long maxPixels, int threads,
                                                          vyr_imagefile::ImageFileInfo& info, std::string& error);

std::unique_ptr<vyr_imagefile::BandReader> OpenJxlReader(const InputFile& file, long long maxPixels, int threads,
                                                         vyr_imagefile::ImageFileInfo& info, std::string& error);

std::unique_ptr<vyr_imagefile::BandWriter> CreatePngWriter(const std::string& path, const vyr_imagefile::OutputGeometry& geometry,
                                               const std::vector<unsigned char>& icc, const vyr_imagefile::MetadataToWrite& metadata,
                                               const vyr_imagefile::WriteOptions& options,
                                               std::string& error);
std::unique_ptr<vyr_imagefile::BandWriter> CreateTiffWriter(const std::string& path, const vyr_imagefile::OutputGeometry& geometry,
                                                const std::vector<unsigned char>& icc, const vyr_imagefile::MetadataToWrite& metadata,
                                               const vyr_imagefile::WriteOptions& options,
                                                std::string& error);
std::unique_ptr<vyr_imagefile::BandWriter> CreateJpegWriter(const std::string& path, const vyr_imagefile::OutputGeometry& geometry,
                                                const std::vector<unsigned char>& icc, const vyr_imagefile::MetadataToWrite& metadata,
                                               const vyr_imagefile::WriteOptions& options,
                                                std::string& error);

std::unique_ptr<vyr_imagefile::BandWriter> CreateWebpWriter(const std::string& path, const vyr_imagefile::OutputGeometry& geometry,
                                                            const std::vector<unsigned char>& icc,
                                                            const vyr_imagefile::MetadataToWrite& metadata,
                                                            const vyr_imagefile::WriteOptions& options, std::string& error);

std::unique_ptr<vyr_imagefile::BandWriter> CreateAvifWriter(const std::string& path, const vyr_imagefile::OutputGeometry& geometry,
                                                            const std::vector<unsigned char>& icc,
                                                            const vyr_imagefile::MetadataToWrite& metadata,
                                                            const vyr_imagefile::WriteOptions& options, std::string& error);
std::unique_ptr<vyr_imagefile::BandWriter> CreateJxlWriter(const std::string& path, const vyr_imagefile::OutputGeometry& geometry,
                                                           const std::vector<unsigned char>& icc,
                                                            const vyr_imagefile::MetadataToWrite& metadata,
                                                           const vyr_imagefile::WriteOptions& options, std::string& error);
// HEIF (HEVC); `kind` names it in messages.
std::unique_ptr<vyr_imagefile::BandWriter> CreateHeifWriter(const std::string& path, vyr_imagefile::ImageFileKind kind,
                                                            const vyr_imagefile::OutputGeometry& geometry,
                                                            const std::vector<unsigned char>& icc,
                                                            const vyr_imagefile::MetadataToWrite& metadata,
                                                            const vyr_imagefile::WriteOptions& options, std::string& error);

}  // namespace vyr_imagefile
