/*
 * Gathers what a source file declares about itself into one SourceMetadata, which has to be filled
 * before OpenSourceProfile hands its declaration and the fallback to OpenImageProfile.
 */
#include "cli/convert/SourceMetadata.h"

#include "cli/CliCommands.h"

namespace vyr_cli {

void ReadSourceMetadata(const std::string& path, const VYRImageFileInfo& info, SourceMetadata& metadata) {
    metadata.path = path;
    FillExif(info, metadata.exif);
    metadata.haveMetadata = ReadImageMetadata(path, metadata.metadata, metadata.metadataProblem);
    // FillExif has already run, so the values from info remain when the metadata cannot be read.
    if (metadata.haveMetadata) FillExifFromMetadata(metadata.metadata, metadata.exif);
    metadata.declaration.SetExif(&metadata.exif);
    metadata.embedsProfile = !info.iccProfile.empty();
}

bool OpenSourceProfile(const SourceMetadata& metadata, const std::string& fallback,
                       VYRColorManagementProfile& profile, std::string& error) {
    return OpenImageProfile(metadata.declaration, fallback, profile, error);
}

}  // namespace vyr_cli
