// Arbitrary bytes as an image file whose metadata Exiv2 reads, as every
// command reads a source's Exif, XMP and IPTC, and as the Exif and XMP
// blocks a HEIF, AVIF, JPEG XL or WebP codec hands on: the parse, the
// summary a person reads, what the library's profile path takes from it and
// what a converted file gets.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/imagefile/InputFile.h"
#include "cli/metadata/ImageMetadata.h"
#include "cli/metadata/MetadataForOutput.h"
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
    // The same bytes as the Exif block and XMP packet a codec hands on (a
    // HEIF item, offset first; a WebP chunk, without), parsed from memory and
    // made into what a converted file gets.
    vyr_imagefile::InputFile file;
    if (file.Open(path, error)) {
        for (const vyr_imagefile::ImageFileKind kind : {vyr_imagefile::ImageFile_HEIF, vyr_imagefile::ImageFile_WebP}) {
            vyr_imagefile::ImageFileInfo info;
            info.kind = kind;
            info.codecMetadata = true;
            info.orientationApplied = kind == vyr_imagefile::ImageFile_HEIF;
            info.exif.assign(data, data + size);
            if (kind == vyr_imagefile::ImageFile_WebP) info.xmp.assign(reinterpret_cast<const char*>(data), size);
            if (!vyr_cli::ReadImageMetadata(file, info, metadata, error)) continue;
            VYRExif exif;
            vyr_cli::FillExifFromMetadata(metadata, exif);
            GetColorSpaceFromExif(&exif);
            vyr_imagefile::MetadataToWrite record;
            vyr_cli::PrepareMetadataToWrite(metadata, vyr_cli::OutputColorSpace::sRGB, record, error);
        }
    }
    std::remove(path.c_str());
    return 0;
}
