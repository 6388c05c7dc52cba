// The last step on a converted file before it replaces its target: its
// pixels are complete and its temporary file is closed. What is added to a
// finished file (metadata carried over from the source) goes here.
#pragma once

#include <string>

#include "cli/convert/SourceMetadata.h"
#include "cli/imagefile/VYRImageFile.h"

namespace vyr_cli {

// Post-processes the closed temporary file at `temporaryPath`, a `kind` file
// converted from the source `source` describes. The destination profile is
// already embedded: the codec wrote it with the file's header. False with a
// message when the file cannot be completed; it is then not kept.
bool PostProcessFinishedOutput(const std::string& temporaryPath, VYRImageFileKind kind, const SourceMetadata& source,
                               std::string& error);

}  // namespace vyr_cli
