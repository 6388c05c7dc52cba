// The fuzz targets drop the library's failure traces: refusing bad input is
// what they expect of it, and writing each refusal would slow every run.
#pragma once

#include "host/utils/VYRTrace.h"

class DroppedTraces : public VYRTraceSink {
public:
    void Write(const char*, const char*, const char*) override {}
};

inline void DropTraces() {
    static DroppedTraces sink;
    SetTraceSink(&sink);
}
