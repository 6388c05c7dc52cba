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

#include <cerrno>
#include <cstdio>

namespace {

const int kPassedOn[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
volatile sig_atomic_t g_child = 0;

void PassOn(int signal) {
    if (g_child > 0) ::kill(pid_t(g_child), signal);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: own_peak_memory REPORT PROGRAM [ARGUMENT...]\n");
        return 127;
    }
    // Held back until the child's id is known, then passed on to it.
    sigset_t passedOn, before;
    sigemptyset(&passedOn);
    for (int s : kPassedOn) sigaddset(&passedOn, s);
    sigprocmask(SIG_BLOCK, &passedOn, &before);
    struct sigaction action = {};
    action.sa_handler = PassOn;
    sigemptyset(&action.sa_mask);
    for (int s : kPassedOn) sigaction(s, &action, nullptr);

    const pid_t child = ::fork();
    if (child < 0) return 127;
    if (child == 0) {
        for (int s : kPassedOn) ::signal(s, SIG_DFL);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        ::execv(argv[2], argv + 2);
        ::_exit(127);
    }
    g_child = child;
    sigprocmask(SIG_SETMASK, &before, nullptr);

    int status = 0;
    rusage usage = {};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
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
