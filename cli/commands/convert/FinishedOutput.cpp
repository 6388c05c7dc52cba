#include "cli/commands/convert/FinishedOutput.h"

namespace vyr_cli {

bool OutputMetadataFor(const SourceMetadata& source, OutputColorSpace colorSpace, vyr_imagefile::ImageFileKind kind,
                       vyr_imagefile::MetadataToWrite& record, std::vector<std::string>& notes, std::string& error) {
    record = vyr_imagefile::MetadataToWrite();
    if (!source.haveMetadata) return true;
    notes.insert(notes.end(), source.metadata.warnings.begin(), source.metadata.warnings.end());
    if (!PrepareMetadataToWrite(source.metadata, colorSpace, record, error)) return false;
    // A TIFF's Exif goes into its own directories tag by tag, where maker
    // notes, whose offsets may count from the start of the Exif they came
    // in, cannot follow; the other formats carry the Exif whole.
    if (kind == vyr_imagefile::ImageFile_TIFF && record.hasMakerNote)
        notes.push_back("the camera's maker notes are not carried into a TIFF file: left out");
    return true;
}

}  // namespace vyr_cli
