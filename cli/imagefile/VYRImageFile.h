// Reading and writing image files (PNG, TIFF, JPEG) for the command-line tool:
// pixels into and out of planar images, and the ICC profile a file embeds.
#pragma once

#include <string>
#include <vector>

#include "host/image/VYRImage.h"

enum VYRImageFileKind { ImageFile_Unknown, ImageFile_PNG, ImageFile_TIFF, ImageFile_JPEG };

struct VYRImageFileInfo {
    VYRImageFileKind kind = ImageFile_Unknown;
    int bitsPerSample = 0;                    // as stored in the file: 8 or 16
    bool hasAlpha = false;
    bool premultipliedAlpha = false;          // colour samples multiplied by the alpha (a TIFF's associated alpha)
    bool wasGray = false;                     // gray pixels (VYRReadImageFile expands them to RGB)
    std::vector<unsigned char> iccProfile;    // embedded profile bytes; empty when none
    int exifColorSpace = -1;                  // 1 sRGB, 2 Adobe RGB, 0xFFFF uncalibrated, -1 unknown
    int tiffCompression = 0;                  // a TIFF's compression (libtiff's number); 0 for other kinds
    int jpegSubsampling = 0;                  // a JPEG's chroma subsampling: 444, 422, 420; 0 otherwise
    int pages = 1;                            // the pages (TIFF directories) the file holds
    int page = 0;                             // the page read, from 0
};

// Largest image the whole-image reader accepts, in pixels.
constexpr long long kVYRImageFileMaxPixels = 1LL << 28;

// The kind of a file from its first bytes; from its name's ending when it
// does not exist yet (for writing).
VYRImageFileKind VYRImageFileKindOf(const std::string& path, bool forWriting);

// Reads a PNG, TIFF or JPEG file into `image` as a planar image of 3 planes
// (red, green, blue) or 4 (plus alpha), PixelSize_8U or PixelSize_16U
// (full range), PixelFormat_RGB. Gray files are expanded to three equal
// planes; `info.wasGray` says so and `info.iccProfile` keeps their gray
// profile, which takes the first plane. Only the first page of a multi-page
// TIFF is read. False, with a message in
// `error`, for a missing, truncated, corrupt or unsupported file; the image is
// then left without pixels. A file declaring more than `maxPixels` pixels is
// refused before anything is allocated for it.
bool VYRReadImageFile(const std::string& path, VYRImage& image, VYRImageFileInfo& info, std::string& error,
                      long long maxPixels = kVYRImageFileMaxPixels);

// Writes a planar 3- or 4-plane 8U/16U image; the kind comes from the file
// name's ending (.png, .tif/.tiff, .jpg/.jpeg). JPEG keeps 8 bits and no
// alpha. A non-empty `iccProfile` is embedded.
bool VYRWriteImageFile(const std::string& path, const VYRImage& image,
                       const std::vector<unsigned char>& iccProfile, std::string& error);
