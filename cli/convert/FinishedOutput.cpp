#include "cli/convert/FinishedOutput.h"

namespace vyr_cli {

bool PostProcessFinishedOutput(const std::string& /*temporaryPath*/, VYRImageFileKind /*kind*/,
                               const SourceMetadata& /*source*/, std::string& /*error*/) {
    return true;
}

}  // namespace vyr_cli
