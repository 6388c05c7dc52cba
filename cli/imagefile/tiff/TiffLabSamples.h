// CIELab TIFF samples (photometric 8 CIELab, 9 ICCLab) into the encoding
// of Little CMS's Lab formatters (TYPE_Lab_8, TYPE_Lab_16: ICC's v4 Lab):
// the rows of such a TIFF are handed out as L*, a*, b* (and an alpha) in
// that encoding, converted from Lab D50 by the one who reads them.
//   CIELab 8 bits:  L* 0..255 for 0..100; a*, b* signed bytes. Into ICC:
//                   the sign bit of a*, b* turned (a* + 128).
//   CIELab 16 bits: L* 0..65535 for 0..100; a*, b* signed, 256 a unit.
//                   Into v4 (a* + 128) * 257, rounded, at most 65535.
//   ICCLab 8 bits:  ICC's own 8-bit encoding, as it is.
//   ICCLab 16 bits: ICC's v2 16-bit encoding (L* 0..65280 for 0..100,
//                   a* + 128 in 256ths) into v4, * 257 / 256 as Little CMS
//                   turns v2 into v4.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyr_imagefile {

// Rewrites `pixels` pixels of `channels` interleaved samples (L*, a*, b*
// first; the others left as they are) of `bits` (8 or 16, host order) from
// the TIFF encoding (`icclab` for photometric 9) into ICC's v4 encoding.
void TiffLabToIcc(unsigned char* samples, std::size_t pixels, int channels, int bits, bool icclab);

}  // namespace vyr_imagefile
