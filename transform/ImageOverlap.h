// The memory rule of a conversion: source and destination share no byte, or
// they are the same pixels (a conversion in place). Every engine converts a
// row into a scratch row before it writes any of it, which makes the exact
// overlap of in place safe; a destination that overlaps its source any other
// way (shifted by a byte, a row, another stride or another pixel type) would
// overwrite source pixels before they are read, so it is refused.
#pragma once

#include "host/image/VYRImage.h"

namespace vyr_internal {

// The bytes of one row of one plane must fit a row byte size (INT32_MAX),
// and a stride of INT32_MIN has no magnitude an int holds: both describe
// rows no buffer can hold, and are refused before any is read.
bool RowsDescribable(const VYRImage& image);

// True when the source's and the destination's rows share no byte, or when
// the two are exactly the same pixels: the same pixel type, the same buffer
// address for every plane and the same row stride (the stride of an image
// of one row is not looked at). An image without rows or without buffers
// shares nothing.
bool SeparateOrInPlace(const VYRImage& source, const VYRImage& destination);

}  // namespace vyr_internal
