// The last step on a converted file before it replaces its target: its
// pixels are complete and its temporary file is closed. The source's Exif,
// XMP and IPTC are written into it here, updated for its new colours.
#pragma once

#include <string>

#include "cli/source/SourceMetadata.h"
#include "cli/imagefile/ImageFile.h"

namespace vyr_cli {

// Whether the source's Exif, XMP and IPTC are written into a `kind` file.
bool CarriesMetadata(vyr_imagefile::ImageFileKind kind);

// Post-processes the closed temporary file at `temporaryPath`, a `kind` file
// converted from the source `source` describes into `colorSpace`. The
// destination profile is already embedded: the codec wrote it with the
// file's header. False with a message when the file cannot be completed; it
// is then not kept.
bool PostProcessFinishedOutput(const std::string& temporaryPath, vyr_imagefile::ImageFileKind kind, const SourceMetadata& source,
                               OutputColorSpace colorSpace, std::string& error);

}  // namespace vyr_cli
