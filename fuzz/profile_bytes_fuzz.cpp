// Arbitrary bytes as a profile on both engines (see ProfileBytesCase.h).
#include "fuzz/ProfileBytesCase.h"
#include "fuzz/QuietTraces.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DropTraces();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunProfileBytesCase(data, size);
    return 0;
}
