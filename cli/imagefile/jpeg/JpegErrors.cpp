#include "cli/imagefile/jpeg/JpegErrors.h"

#include <cstring>

#include <jerror.h>

namespace vyr_imagefile {

void UseJpegErrors(j_common_ptr cinfo, JpegErrors& errors) {
    cinfo->err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnJpegError;
    errors.manager.emit_message = OnJpegMessage;
}

void OnJpegError(j_common_ptr cinfo) {
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    // libjpeg's own messages may name the format already ("JPEG datastream
    // contains no image").
    const bool named = std::strncmp(text, "JPEG", 4) == 0;
    std::snprintf(errors->message, sizeof errors->message, "%s%s", named ? "" : "JPEG: ", text);
    longjmp(errors->jump, 1);
}

void OnJpegMessage(j_common_ptr cinfo, int level) {
    // Stray bytes before a marker (some cameras and editors pad segments)
    // leave every pixel as it is: libjpeg skips them, as Pillow and libvips
    // do. Every other warning means data that is missing or corrupt.
    if (level < 0 && cinfo->err->msg_code != JWRN_EXTRANEOUS_DATA) OnJpegError(cinfo);
}

}  // namespace vyr_imagefile
