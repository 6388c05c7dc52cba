#include "cli/convert/FinishedOutput.h"

namespace vyr_cli {

bool PostProcessFinishedOutput(const std::string& temporaryPath, VYRImageFileKind /*kind*/, const SourceMetadata& source,
                               OutputColorSpace colorSpace, std::string& error) {
    // A source whose metadata Exiv2 could not read has none to carry over;
    // its pixels still convert.
    if (!source.haveMetadata) return true;
    return WriteImageMetadata(temporaryPath, source.metadata, colorSpace, error);
}

}  // namespace vyr_cli
