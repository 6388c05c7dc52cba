/*
 * Reads a file in chunks of 64 KB and appends them to the caller's vector, so the size need not be
 * known beforehand.
 */
#include "cli/imagefile/WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/imagefile/ImageFileCodecs.h"

namespace vyr_imagefile {

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
    FileCloser file;
    if (!file.Open(path, "rb", error)) return false;
    unsigned char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    // A zero from fread means either end of file or failure; only ferror tells them apart.
    if (std::ferror(file.f)) return (error = "cannot read " + path + " (" + std::strerror(errno) + ")", false);
    return true;
}

}  // namespace vyr_imagefile
