// vyrcolor-cli run as a child process, as a shell would run it, with what
// the convert tests need to watch: its output, its exit, its peak memory,
// a limit on the size of the files it writes, a signal sent mid-way.
#pragma once

#include <string>
#include <vector>

namespace vyr_test {

struct ToolRun {
    std::vector<std::string> arguments;  // after the program name
    long long fileSizeLimit = -1;        // RLIMIT_FSIZE in bytes; -1 for none
    // When not empty: `signal` is sent once a file whose name contains
    // `signalWhenFileIn.second` appears in the folder `signalWhenFileIn.first`.
    std::pair<std::string, std::string> signalWhenFileIn;
    int signal = 0;
};

struct ToolResult {
    int exitCode = -1;      // -1 when ended by a signal
    int endingSignal = 0;   // the signal that ended it, else 0
    // The tool's own peak resident memory in KB, measured apart from the
    // test process (own_peak_memory.cpp); -1 when it could not be.
    long peakKilobytes = -1;
    bool signalSent = false;
    std::string output;     // standard output and standard error together
};

ToolResult RunTool(const ToolRun& run);
// The tool run with `arguments` (after the program name) and nothing else.
ToolResult RunTool(std::vector<std::string> arguments);

// Names in `folder` that contain `part`.
std::vector<std::string> FilesContaining(const std::string& folder, const std::string& part);

}  // namespace vyr_test
