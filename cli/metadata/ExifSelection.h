// What of a file's Exif, read through Exiv2, is the photograph's and carried
// into a converted file, and which of its values are valid: shared by the
// metadata reader and by what prepares the metadata a writer writes.
#pragma once

// Exiv2 0.27 hands its images out as std::auto_ptr, which C++17 deprecates;
// the warnings are about Exiv2's interface, not about this use of it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <string>
#include <vector>

namespace vyr_cli {

// Exiv2's process-wide settings, made once: its warnings are not the tool's
// output (failures come back as exceptions), and the XMP toolkit is set up
// before the first packet is parsed.
void InitExiv2();

// Leaves out of `exif` what is not carried over (the old file's layout and
// colorimetry tags, thumbnails and preview images, JPEG's component tags);
// true when a thumbnail or a preview image was among it.
bool KeepPhotographTags(Exiv2::ExifData& exif);

// Leaves out of `exif` the values that are not what Exif defines for their
// tag (text where a number belongs, a number of values that is not the
// tag's, a resolution of zero, an orientation outside 1..8): they are never
// reinterpreted. One line for each in `leftOut`.
void DropInvalidValues(Exiv2::ExifData& exif, std::vector<std::string>& leftOut);

// The datum of `key` with at least one value; null when none.
const Exiv2::Exifdatum* FindExif(const Exiv2::ExifData& exif, const char* key);

}  // namespace vyr_cli
