/*
 * Keeps a fixed table of paths that a signal handler can walk without taking a lock or allocating.
 * Registering claims a free slot, copies the path in and publishes it last. The handler unlinks
 * the published paths, and unregistering frees the slot for another file.
 */
#include "cli/output/TemporaryFiles.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <initializer_list>

namespace vyr_cli {
namespace {

constexpr int kSlots = 256;
constexpr std::size_t kPathBytes = 4096;

// A slot is 0 free, 1 being filled or emptied, 2 holding a path. The signal
// handler reads only slots that hold a path.
struct Slot {
    std::atomic<int> state{0};
    char path[kPathBytes];
};

Slot g_slots[kSlots];

extern "C" void OnTerminatingSignal(int signal) {
    for (Slot& slot : g_slots)
        if (slot.state.load() == 2) ::unlink(slot.path);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

void RemoveTemporaryFilesOnSignal() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnTerminatingSignal;
    sigemptyset(&action.sa_mask);
    // Blocked in the handler's thread, the three signals cannot cut into the removal there, and
    // the one raised at its end is delivered once the handler returns.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

int RegisterTemporaryFile(const char* path) {
    if (std::strlen(path) >= kPathBytes) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (!g_slots[i].state.compare_exchange_strong(expected, 1)) continue;
        std::strcpy(g_slots[i].path, path);
        g_slots[i].state.store(2);
        return i;
    }
    return -1;
}

void UnregisterTemporaryFile(int slot) {
    if (slot >= 0 && slot < kSlots) g_slots[slot].state.store(0);
}

}  // namespace vyr_cli
