// Reading and writing image files (PNG, TIFF, JPEG) for the command-line tool:
// pixels into and out of planar images, and the ICC profile a file embeds.
#pragma once

#include <string>
#include <vector>

#include "cli/imagefile/ImageFileTypes.h"
#include "cli/imagefile/MetadataToWrite.h"
#include "cli/imagefile/ImageFileKind.h"
#include "host/image/VYRImage.h"

namespace vyr_imagefile {

// Reads a PNG, TIFF or JPEG file into `image` as a planar image of 3 planes
// (red, green, blue) or 4 (plus alpha), PixelSize_8U or PixelSize_16U
// (full range), PixelFormat_RGB. Gray files are expanded to three equal
// planes; `info.wasGray` says so and `info.iccProfile` keeps their gray
// profile, which takes the first plane. Only the first page of a multi-page
// TIFF is read. False, with a message in
// `error`, for a missing, truncated, corrupt or unsupported file; the image is
// then left without pixels. A file declaring more than `maxPixels` pixels is
// refused before anything is allocated for it.
bool ReadImageFile(const std::string& path, VYRImage& image, ImageFileInfo& info, std::string& error,
                      long long maxPixels = kMaxImagePixels);

// The rest of an open reader's rows into `image`, as ReadImageFile lays them
// out; `info` is what the reader's opening found.
class BandReader;
bool ReadImageRows(BandReader& reader, const ImageFileInfo& info, VYRImage& image, std::string& error);

// Writes a planar 3- or 4-plane 8U/16U image; the kind comes from the file
// name's ending (.png, .tif/.tiff, .jpg/.jpeg). JPEG keeps 8 bits and no
// alpha. A non-empty `iccProfile` is embedded.
bool WriteImageFile(const std::string& path, const VYRImage& image,
                       const std::vector<unsigned char>& iccProfile, std::string& error);
// The same with `metadata`, written by the codec with the pixels.
bool WriteImageFile(const std::string& path, const VYRImage& image, const std::vector<unsigned char>& iccProfile,
                    const MetadataToWrite& metadata, std::string& error);

}  // namespace vyr_imagefile
