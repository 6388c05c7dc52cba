// libjpeg's error handling for the tool's codecs. libjpeg reports errors by
// longjmp, so a function that calls setjmp holds no object with a destructor.
// Its warnings (premature end of data, corrupt data) are errors here too:
// libjpeg would fill in the missing pixels and carry on; only stray bytes
// before a marker, which lose nothing, are let pass.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace vyr_imagefile {

struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX + 8] = "JPEG: corrupt file";
};

// Points `cinfo` at `errors`, with the handlers below.
void UseJpegErrors(j_common_ptr cinfo, JpegErrors& errors);
// Keeps libjpeg's text and jumps back to the setjmp in `errors`.
void OnJpegError(j_common_ptr cinfo);
// Warnings jump back as errors do; trace messages are dropped.
void OnJpegMessage(j_common_ptr cinfo, int level);

}  // namespace vyr_imagefile
