#include "cli/commands/convert/FinishedOutput.h"

namespace vyr_cli {

bool OutputMetadataFor(const SourceMetadata& source, OutputColorSpace colorSpace,
                       vyr_imagefile::MetadataToWrite& record, std::vector<std::string>& notes, std::string& error) {
    record = vyr_imagefile::MetadataToWrite();
    if (!source.haveMetadata) return true;
    notes.insert(notes.end(), source.metadata.warnings.begin(), source.metadata.warnings.end());
    return PrepareMetadataToWrite(source.metadata, colorSpace, record, error);
}

}  // namespace vyr_cli
