// The kind of an image file, from its first bytes or from its name.
#pragma once

#include <string>

#include "cli/imagefile/ImageFileTypes.h"

namespace vyr_imagefile {

class InputFile;

// The kind of a file from its first bytes; from its name's ending when it
// does not exist yet (for writing).
ImageFileKind ImageFileKindOf(const std::string& path, bool forWriting);
// The kind of an open file from its first bytes.
ImageFileKind ImageFileKindOf(const InputFile& file);

}  // namespace vyr_imagefile
