// Arbitrary bytes as an image file whose metadata Exiv2 reads, as every
// command reads a source's Exif, XMP and IPTC: the parse, the summary a
// person reads, and what the library's profile path takes from it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/metadata/ImageMetadata.h"
#include "fuzz/QuietTraces.h"
#include "host/metadata/VYRColorSpaceFromExif.h"
#include "host/metadata/VYRExif.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DropTraces();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/vyr_exiv2_metadata_fuzz_" + std::to_string(getpid());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    vyr_cli::ImageMetadata metadata;
    std::string error;
    if (vyr_cli::ReadImageMetadata(path, metadata, error)) {
        VYRExif exif;
        vyr_cli::FillExifFromMetadata(metadata, exif);
        GetColorSpaceFromExif(&exif);
    }
    std::remove(path.c_str());
    return 0;
}
