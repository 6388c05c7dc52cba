/*
 * Runs the command-line tool in a forked child and gathers what the tests check. The child execs a
 * wrapper that is handed a report file and the tool's command line, while its output goes to a
 * log. The parent waits, optionally signalling once a file appears, and reads the log and report
 * only after the child has ended.
 */
#include "cli/commands/convert/ToolProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "support/TestSupport.h"

namespace vyr_test {

std::vector<std::string> FilesContaining(const std::string& folder, const std::string& part) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.find(part) != std::string::npos) names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

ToolResult RunTool(const ToolRun& run) {
    ToolResult result;
#ifdef VYR_CLI_PATH
    const std::string log = TempDir() + "/tool-output-" + std::to_string(::getpid()) + ".txt";
    const std::string peak = TempDir() + "/tool-peak-" + std::to_string(::getpid()) + ".txt";
    // Runs in one process share this name, so an old report must go or its figure could pass for
    // this run's.
    std::remove(peak.c_str());
    std::vector<std::string> words{VYR_OWN_PEAK_MEMORY_PATH, peak, VYR_CLI_PATH};
    words.insert(words.end(), run.arguments.begin(), run.arguments.end());
    std::vector<char*> argv;
    // These pointers lead into `words`, which must stay unchanged until the exec.
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        const int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, 0);
        if (run.fileSizeLimit >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            // With SIGXFSZ ignored, which survives exec, a write past the limit fails with an
            // error instead of killing the tool.
            rlimit limit{rlim_t(run.fileSizeLimit), rlim_t(run.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (!run.signalWhenFileIn.first.empty()) {
        // Polls until the file appears or the child is gone; the child
        // passes the signal on to the tool.
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (!FilesContaining(run.signalWhenFileIn.first, run.signalWhenFileIn.second).empty()) {
                ::kill(child, run.signal);
                result.signalSent = true;
                ::waitpid(child, &status, 0);
                // The child has just been reaped, so polling again would wait on a process that no
                // longer exists.
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } else {
        ::waitpid(child, &status, 0);
    }
    // A normal exit fills only the exit code and a fatal signal only `endingSignal`; 127 means the
    // exec itself failed.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.endingSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (FILE* report = std::fopen(peak.c_str(), "r")) {
        if (std::fscanf(report, "%ld", &result.peakKilobytes) != 1) result.peakKilobytes = -1;
        std::fclose(report);
    }
    const std::vector<unsigned char> bytes = ReadFile(log);
    result.output.assign(bytes.begin(), bytes.end());
#else
    (void)run;
#endif
    return result;
}

ToolResult RunTool(std::vector<std::string> arguments) {
    ToolRun run;
    run.arguments = std::move(arguments);
    return RunTool(run);
}

}  // namespace vyr_test
