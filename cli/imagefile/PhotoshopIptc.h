// IPTC datasets wrapped as Photoshop keeps them: an image resource block
// ("8BIM", resource 0x0404). JPEG's APP13 segment holds one after its
// "Photoshop 3.0" name; PNG's "Raw profile type iptc" text holds one too.
#pragma once

#include <vector>

namespace vyr_imagefile {

// The resource block holding `iim` (IPTC IIM datasets): the signature, the
// resource id, an empty name, the size and the data, padded to an even size.
std::vector<unsigned char> IptcResourceBlock(const std::vector<unsigned char>& iim);

}  // namespace vyr_imagefile
