// Arbitrary bytes as a PNG, TIFF or JPEG file (see ImageFileCase.h).
#include "fuzz/ImageFileCase.h"
#include "fuzz/QuietTraces.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DropTraces();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunImageFileCase(data, size);
    return 0;
}
