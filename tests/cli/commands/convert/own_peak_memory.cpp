// own_peak_memory REPORT PROGRAM [ARGUMENT...]
//
// Runs PROGRAM as a child of this small, freshly started process, writes the
// child's own peak resident memory in KB (wait4's ru_maxrss) to the file
// REPORT, and ends as the child ended: with its exit status, or by its
// signal. The signals that ask a program to end (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) are passed on to the child.
//
// A test cannot measure a program it forks itself: Linux counts the pages a
// forked child shares with its parent in the child's peak, so a test process
// that has grown (earlier tests' memory, a sanitizer's quarantine) gives
// every child at least its own size. A child of this process starts from a
// few hundred KB.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: own_peak_memory REPORT PROGRAM [ARGUMENT...]\n");
        return 127;
    }
    // The signals to pass on and the child's end are taken synchronously
    // (sigwaitinfo), never in a handler: blocked before the fork, so none
    // is missed, and unblocked in the child before it runs the program.
    sigset_t awaited, before;
    sigemptyset(&awaited);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&awaited, s);
    sigprocmask(SIG_BLOCK, &awaited, &before);
    const pid_t child = ::fork();
    if (child < 0) return 127;
    if (child == 0) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        ::execv(argv[2], argv + 2);
        ::_exit(127);
    }

    int status = 0;
    rusage usage = {};
    for (;;) {
        const int s = sigwaitinfo(&awaited, nullptr);
        if (s == SIGCHLD) {
            if (::wait4(child, &status, WNOHANG, &usage) == child) break;
        } else if (s > 0) {
            ::kill(child, s);
        }
    }
    if (FILE* report = std::fopen(argv[1], "w")) {
        std::fprintf(report, "%ld\n", usage.ru_maxrss);
        std::fclose(report);
    }
    if (WIFSIGNALED(status)) {
        const int s = WTERMSIG(status);
        const rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::signal(s, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, s);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(s);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
