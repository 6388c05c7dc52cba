// Error tracing of the host's utilities library.
#pragma once

#include "host/HostExport.h"

// One traced failure: a short message, the qualified function name and the
// source location ("file(line)").
class VYR_HOST_API VYRTraceSink {
public:
    virtual ~VYRTraceSink();
    virtual void Write(const char* message, const char* function, const char* location) = 0;
};

// Records the failure with the current sink and returns false, so that a caller
// can `return _vyrTraceError(...)` on its failure path. Null texts are written
// as "".
VYR_HOST_API bool _vyrTraceError(const char* message, const char* function, const char* location);

// Puts `sink` in place of the current one and returns the previous one; null
// restores the default sink, which writes one line per trace to standard error.
VYR_HOST_API VYRTraceSink* SetTraceSink(VYRTraceSink* sink);
