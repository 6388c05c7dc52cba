// A JPEG or PNG file's bytes without its embedded ICC profile, for reading
// the rest of its metadata when a reader refuses the whole file over a
// malformed profile. Each format's layout is with its codec.
#pragma once

#include <vector>

#include "cli/imagefile/ImageFileTypes.h"

namespace vyr_imagefile {

// The file without its APP2 ICC_PROFILE segments (JPEG) or its iCCP chunk
// (PNG); empty when there was none to leave out, or for other kinds.
std::vector<unsigned char> WithoutProfile(const std::vector<unsigned char>& bytes, ImageFileKind kind);

// The same for one format each.
std::vector<unsigned char> JpegWithoutProfile(const std::vector<unsigned char>& bytes);
std::vector<unsigned char> PngWithoutProfile(const std::vector<unsigned char>& bytes);

}  // namespace vyr_imagefile
