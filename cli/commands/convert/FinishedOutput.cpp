#include "cli/commands/convert/FinishedOutput.h"

namespace vyr_cli {

bool PostProcessFinishedOutput(const std::string& temporaryPath, vyr_imagefile::ImageFileKind /*kind*/, const SourceMetadata& source,
                               OutputColorSpace colorSpace, std::string& error) {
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
