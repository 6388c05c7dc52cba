// Arbitrary bytes as a profile on both engines (see ProfileBytesCase.h).
#include "fuzz/ProfileBytesCase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunProfileBytesCase(data, size);
    return 0;
}
