// Arbitrary bytes as a PNG, TIFF or JPEG file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/imagefile/VYRImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/vyr_image_file_fuzz_" + std::to_string(getpid());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    VYRImage image;
    VYRImageFileInfo info;
    std::string error;
    VYRReadImageFile(path, image, info, error);
    return 0;
}
