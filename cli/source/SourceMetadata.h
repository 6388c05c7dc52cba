// What a source file declares, read in one place from one open file: the
// header of the page read (kind, samples, the profile its codec found
// embedded, a PNG's colour chunks) and its Exif, XMP and IPTC through Exiv2
// (which also give the Exif colour space and the camera rule for Adobe RGB
// (1998)). The profile chain (ProfileChain.h) reads this record only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/imagefile/ImageBands.h"
#include "cli/imagefile/ImageFile.h"
#include "cli/imagefile/InputFile.h"
#include "cli/metadata/ImageMetadata.h"
#include "profile/VYRColorManagementProfile.h"

namespace vyr_cli {

struct SourceMetadata {
    std::string path;
    // The one open file every reader of this source reads from.
    std::shared_ptr<const vyr_imagefile::InputFile> file;
    vyr_imagefile::ImageFileInfo info;  // the header of the page read
    ImageMetadata metadata;             // carried over into the output
    bool haveMetadata = false;
    std::string metadataProblem;  // why Exiv2 could not read it, when it could not

    // What the profile chain reads, the codec's reading and Exiv2's together.
    std::vector<unsigned char> embedded;  // the embedded profile's bytes; empty when none
    std::string embeddedProblem;          // why profile bytes the file holds are left out
    bool embedsProfile = false;           // `embedded` is not empty
    int exifColorSpace = -1;              // Exif ColorSpace; -1 none
    std::string interopIndex;             // InteroperabilityIndex; empty when none
    bool hasCodePoints = false;           // the file tells its colour by code points (a PNG's cICP)
    VYRCodePoints codePoints = {};
    bool gray = false;                    // gray pixels
    bool cmyk = false;                    // CMYK pixels
    bool lab = false;                     // CIELab D50 pixels (a CIELab TIFF)
};

// "P/T/M/R", code points as a person reads them.
std::string CodePointsText(const VYRCodePoints& codePoints);

// Opens `path` under the tool's rule for inputs, reads the header of page
// `page` (from 0) and, with `withMetadata`, the file's metadata, all from one
// open file. Null with a message naming the file when it cannot be read as
// an image. A codec that decodes the whole image as it opens (JPEG XL, WebP,
// HEIF, AVIF) decodes it on `threads` threads.
std::unique_ptr<vyr_imagefile::BandReader> OpenSource(const std::string& path, long long maxPixels, int page,
                                                      bool withMetadata, SourceMetadata& source, std::string& error,
                                                      int threads = 1);
// Page `page` of the file `first` was opened from, on the same open file;
// `source` takes what that page's own directory declares (its profile) and
// `first`'s metadata is not read again.
std::unique_ptr<vyr_imagefile::BandReader> OpenSourcePage(const SourceMetadata& first, long long maxPixels, int page,
                                                          SourceMetadata& source, std::string& error, int threads = 1);
// What page `info` (read on a reader of `first`'s file) declares: its own
// directory's profile; `first`'s metadata is not read again.
void DeclarePage(const SourceMetadata& first, const vyr_imagefile::ImageFileInfo& info, SourceMetadata& source);
// The CMYK profile taken for CMYK images that declare none (Ghostscript's
// SWOP profile, Debian's libgs-common), when it is installed.
extern const char* const kSwopProfile;

}  // namespace vyr_cli
