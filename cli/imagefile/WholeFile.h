// A whole file read into memory, for the codecs whose libraries decode from
// memory only (libwebp).
#pragma once

#include <string>
#include <vector>

namespace vyr_imagefile {

// Reads the whole file at `path`; false with a message when it cannot.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error);

}  // namespace vyr_imagefile
