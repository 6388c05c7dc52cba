#include "cli/commands/convert/FinishedOutput.h"

namespace vyr_cli {

bool CarriesMetadata(vyr_imagefile::ImageFileKind kind) {
    return kind != vyr_imagefile::ImageFile_HEIF && kind != vyr_imagefile::ImageFile_AVIF &&
           kind != vyr_imagefile::ImageFile_JXL;
}

bool PostProcessFinishedOutput(const std::string& temporaryPath, vyr_imagefile::ImageFileKind kind, const SourceMetadata& source,
                               OutputColorSpace colorSpace, std::string& error) {
    // Exiv2 0.27 writes no HEIF, AVIF or JPEG XL metadata: those files keep
    // their profile and code points only (the output line says so).
    if (!CarriesMetadata(kind)) return true;
    // A source whose metadata Exiv2 could not read has none to carry over;
    // its pixels still convert. Nor has one without Exif, XMP, IPTC or a
    // resolution: rewriting the file through Exiv2 would add nothing (and
    // Exiv2 rewrites a TIFF in memory, whole).
    if (!source.haveMetadata) return true;
    const ImageMetadata& md = source.metadata;
    if (md.exifTags == 0 && md.xmpProperties == 0 && md.iptcDatasets == 0 && md.xResolution <= 0) return true;
    return WriteImageMetadata(temporaryPath, source.metadata, colorSpace, error);
}

}  // namespace vyr_cli
