// The ICC profile a JPEG carries in APP2 "ICC_PROFILE" markers, each chunk
// numbered (from 1) with the count of chunks. libjpeg-turbo's
// jpeg_read_icc_profile refuses the whole file over a sequence that does not
// fit together; here such a profile is left out with the reason, so that the
// next source of the profile chain is tried.
#pragma once

#include <string>
#include <vector>

#include <cstdio>

#include <jpeglib.h>

namespace vyr_imagefile {

// Assembles the profile from the saved APP2 markers: in the chunks' order
// when their numbers run 1..N once each and every chunk counts N, or from a
// lone chunk whatever its numbers. True with `profile` filled or empty (no
// chunks); false with `problem` ("JPEG ICC chunks: chunk 2 of 3 missing")
// when the chunks do not fit together or the profile would exceed the
// profile size limit.
bool AssembleIccProfile(jpeg_saved_marker_ptr markers, std::vector<unsigned char>& profile, std::string& problem);

}  // namespace vyr_imagefile
