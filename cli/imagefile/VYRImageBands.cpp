/*
 * Chooses the PNG, TIFF or JPEG codec for band-wise reading or writing, after refusing requests
 * that no codec should get. Reading goes by the kind found in the file's content, writing by the
 * kind the caller passes in. CheckDeclaredSize is the shared test of a declared size against the
 * side and pixel limits.
 */
#include "cli/imagefile/VYRImageBands.h"

#include "cli/imagefile/ImageFileCodecs.h"

namespace vyr_imagefile {

bool CheckDeclaredSize(long long width, long long height, long long maxPixels, std::string& error) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        error = "image size " + std::to_string(width) + "x" + std::to_string(height) + " out of range";
        return false;
    }
    // Both sides are already known to lie in 1 to kMaxSide here, which bounds the product. A size
    // exactly at the limit passes: with maxPixels 1000000, 1000x1000 is accepted and 1001x1000 is
    // refused.
    if (width * height > maxPixels) {
        error = "the image declares " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels, more than the limit of " + std::to_string(maxPixels);
        return false;
    }
    return true;
}

}  // namespace vyr_imagefile

using namespace vyr_imagefile;

std::unique_ptr<VYRBandReader> VYROpenBandReader(const std::string& path, long long maxPixels,
                                                 VYRImageFileInfo& info, std::string& error) {
    return VYROpenBandReader(path, maxPixels, 0, info, error);
}

std::unique_ptr<VYRBandReader> VYROpenBandReader(const std::string& path, long long maxPixels, int page,
                                                 VYRImageFileInfo& info, std::string& error) {
    // Cleared first so that a reused info keeps nothing from an earlier file, even when opening
    // fails.
    info = VYRImageFileInfo();
    const VYRImageFileKind kind = VYRImageFileKindOf(path, false);
    // An unknown kind is let through so that the switch reports the unreadable file instead of a
    // page problem. Pages count from 0 but the message counts from 1, so page 2 is reported as
    // page 3.
    if (page != 0 && kind != ImageFile_TIFF && kind != ImageFile_Unknown) {
        error = "page " + std::to_string(page + 1) + " asked of a file of one page";
        return nullptr;
    }
    switch (kind) {
        case ImageFile_PNG: return OpenPngReader(path, maxPixels, info, error);
        case ImageFile_TIFF: return OpenTiffReader(path, maxPixels, page, info, error);
        case ImageFile_JPEG: return OpenJpegReader(path, maxPixels, info, error);
        default: error = "not a PNG, TIFF or JPEG file (or it cannot be read)"; return nullptr;
    }
}

std::unique_ptr<VYRBandWriter> VYRCreateBandWriter(const std::string& path, VYRImageFileKind kind,
                                                   const VYROutputGeometry& geometry,
                                                   const std::vector<unsigned char>& icc,
                                                   const VYRWriteOptions& options, std::string& error) {
    if (geometry.channels < 1 || geometry.channels > 4 || (geometry.bits != 8 && geometry.bits != 16) ||
        geometry.width <= 0 || geometry.height <= 0) {
        error = "only gray, gray + alpha, RGB or RGBA images of 8 or 16 bits are written";
        return nullptr;
    }
    switch (kind) {
        case ImageFile_PNG: return CreatePngWriter(path, geometry, icc, options, error);
        case ImageFile_TIFF: return CreateTiffWriter(path, geometry, icc, options, error);
        case ImageFile_JPEG: return CreateJpegWriter(path, geometry, icc, options, error);
        default: error = "the file name must end in .png, .tif, .tiff, .jpg or .jpeg"; return nullptr;
    }
}
