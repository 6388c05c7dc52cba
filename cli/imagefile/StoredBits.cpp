/*
 * Chooses the stored depth by file kind; a kind the switch does not name keeps the depth of its
 * samples.
 */
#include "cli/imagefile/StoredBits.h"

namespace vyr_imagefile {

int StoredBits(ImageFileKind kind, int sampleBits, const WriteOptions& options) {
    switch (kind) {
        case ImageFile_JPEG:
        case ImageFile_WebP:
            return 8;
        case ImageFile_HEIF:
        case ImageFile_AVIF:
            return sampleBits == 8 ? 8 : options.heifBits;
        default:
            return sampleBits;
    }
}

}  // namespace vyr_imagefile
