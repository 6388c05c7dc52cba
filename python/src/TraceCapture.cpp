#include "python/src/TraceCapture.h"

#include <mutex>

#include "host/utils/VYRTrace.h"

namespace vyr_python {
namespace {

thread_local std::string t_traces;

class CapturingSink : public VYRTraceSink {
public:
    void Write(const char* message, const char* function, const char* /*location*/) override {
        // A thread that traces over and over (a failing conversion of many
        // rows) keeps its first few traces only.
        if (t_traces.size() > 1024) return;
        if (!t_traces.empty()) t_traces += "; ";
        t_traces += message;
        if (function && *function) {
            t_traces += " (";
            t_traces += function;
            t_traces += ")";
        }
    }
};

}  // namespace

void InstallTraceCapture() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Lives as long as the process: the library may trace from any
        // thread until it ends.
        static CapturingSink sink;
        SetTraceSink(&sink);
    });
}

std::string TakeTraces() {
    std::string traces;
    traces.swap(t_traces);
    return traces;
}

}  // namespace vyr_python
