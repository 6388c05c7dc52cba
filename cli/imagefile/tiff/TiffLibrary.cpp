/*
 * Keeps libtiff from printing messages and opens handles that record their own first error.
 * OpenTiffWithErrors hands KeepError the caller's TiffErrors as user data, so the text lands there
 * as libtiff reports it.
 */
#include "cli/imagefile/tiff/TiffLibrary.h"

#include <cstdio>
#include <mutex>

namespace vyr_imagefile {

void SilenceLibtiff() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

namespace {

// Returning 1 tells libtiff the message is handled: the process-wide
// handlers are not called.
int KeepError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    TiffErrors& errors = *static_cast<TiffErrors*>(user);
    // Later errors are dropped, so the one that came first is not overwritten.
    if (!errors.first.empty()) return 1;
    char text[512];
    // Longer messages are cut to 511 characters.
    std::vsnprintf(text, sizeof text, format, args);
    errors.first = (module && *module ? std::string(module) + ": " : std::string()) + text;
    // One line, whatever libtiff's message holds.
    for (char& c : errors.first)
        if (c == '\n' || c == '\r') c = ' ';
    return 1;
}

int DropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

TIFF* OpenTiffWithErrors(int fd, const char* name, const char* mode, TiffErrors& errors) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // Null here leaves `errors` empty, so callers cannot count on a message.
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, &errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options, DropWarning, nullptr);
    TIFF* tif = TIFFFdOpenExt(fd, name, mode, options);
    // The handle keeps its own copy of the handlers.
    TIFFOpenOptionsFree(options);
    return tif;
}

}  // namespace vyr_imagefile
