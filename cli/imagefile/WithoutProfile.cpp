/*
 * Passes the bytes to the function for their format; other kinds yield an empty vector, not a
 * copy.
 */
#include "cli/imagefile/WithoutProfile.h"

namespace vyr_imagefile {

std::vector<unsigned char> WithoutProfile(const std::vector<unsigned char>& bytes, ImageFileKind kind) {
    switch (kind) {
        case ImageFile_JPEG: return JpegWithoutProfile(bytes);
        case ImageFile_PNG: return PngWithoutProfile(bytes);
        default: return {};
    }
}

}  // namespace vyr_imagefile
