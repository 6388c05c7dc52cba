// Metadata records as the image layer fills them, through the profile's
// metadata operations on both engines (see MetadataCase.h).
#include "fuzz/MetadataCase.h"
#include "fuzz/QuietTraces.h"
#include "profile/ImageIOBinding.h"

using namespace vyr_internal;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The image-I/O library this build made, wherever the target runs from.
    static vyr_internal::imageio::Binding binding(VYR_IMAGEIO_PATH);
    vyr_internal::imageio::SetBindingForTesting(&binding);
    DropTraces();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vyr_fuzz::RunMetadataCase(data, size);
    return 0;
}
