// The bits per sample a written file stores, which its format may narrow
// from the samples it is given: what a reader of the file finds.
#pragma once

#include "cli/imagefile/ImageFileTypes.h"

namespace vyr_imagefile {

// The bits a file of `kind` stores when written from `sampleBits`-bit
// samples (8 or 16) with `options`: JPEG and WebP 8; HEIF and AVIF 8 from 8,
// else options.heifBits (10 or 12); PNG, TIFF and JPEG XL the samples' own.
int StoredBits(ImageFileKind kind, int sampleBits, const WriteOptions& options);

}  // namespace vyr_imagefile
