#include "cli/commands/convert/FinishedOutput.h"

namespace vyr_cli {
namespace {

// The problem as Exiv2's reading states it ("PATH: metadata: CAUSE"), said
// as a note about the source, which the note's line names already.
std::string UnreadMetadataNote(const SourceMetadata& source) {
    std::string cause = source.metadataProblem;
    for (const std::string& prefix : {source.path + ": metadata: ", source.path + ": "})
        if (cause.compare(0, prefix.size(), prefix) == 0) {
            cause.erase(0, prefix.size());
            break;
        }
    return "its metadata (Exif, XMP, IPTC) could not be read and is not carried over: " + cause;
}

}  // namespace

bool OutputMetadataFor(const SourceMetadata& source, OutputColorSpace colorSpace,
                       vyr_imagefile::MetadataToWrite& record, std::vector<std::string>& notes, std::string& error) {
    record = vyr_imagefile::MetadataToWrite();
    if (!source.haveMetadata) {
        if (!source.metadataProblem.empty()) notes.push_back(UnreadMetadataNote(source));
        return true;
    }
    notes.insert(notes.end(), source.metadata.warnings.begin(), source.metadata.warnings.end());
    return PrepareMetadataToWrite(source.metadata, colorSpace, record, error);
}

}  // namespace vyr_cli
