/*
 * Passes error traces to an installed sink, or to stderr while g_sink is null.
 */
#include "host/utils/VYRTrace.h"

#include <atomic>
#include <cstdio>

VYRTraceSink::~VYRTraceSink() = default;

namespace {

class StderrTraceSink final : public VYRTraceSink {
public:
    void Write(const char* message, const char* function, const char* location) override {
        std::fprintf(stderr, "trace: %s [%s at %s]\n", message, function, location);
    }
};

StderrTraceSink g_stderrSink;
std::atomic<VYRTraceSink*> g_sink{nullptr};

}  // namespace

bool _vyrTraceError(const char* message, const char* function, const char* location) {
    VYRTraceSink* sink = g_sink.load(std::memory_order_acquire);
    if (!sink) sink = &g_stderrSink;
    // Sinks may print these with %s, where a null pointer is undefined.
    sink->Write(message ? message : "", function ? function : "", location ? location : "");
    // The constant false lets a caller trace and fail in one return statement.
    return false;
}

VYRTraceSink* SetTraceSink(VYRTraceSink* sink) {
    // The sink is held by bare pointer and not owned, so it must outlive its last trace.
    VYRTraceSink* previous = g_sink.exchange(sink, std::memory_order_acq_rel);
    return previous ? previous : &g_stderrSink;
}
