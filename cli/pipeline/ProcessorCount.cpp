#include "cli/pipeline/ProcessorCount.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <thread>

namespace vyr_cli {

namespace {

// cgroup and proc files are a few hundred bytes; more than this is no file
// this reads, and is ignored.
constexpr std::size_t kMostBytes = 64 * 1024;

// A small file's bytes; false when it cannot be read whole.
bool ReadSmallFile(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    text.clear();
    char chunk[4096];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || text.size() + std::size_t(got) > kMostBytes) {
            ok = false;
            break;
        }
        if (got == 0) break;
        text.append(chunk, std::size_t(got));
    }
    ::close(fd);
    return ok;
}

// A whole decimal number of at most 18 digits at text[at], moving at past it.
bool ReadNumber(const std::string& text, std::size_t& at, std::uint64_t& value) {
    const std::size_t first = at;
    value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - first < 18)
        value = value * 10 + std::uint64_t(text[at++] - '0');
    return at > first && (at == text.size() || text[at] < '0' || text[at] > '9');
}

struct CpuSetFree {
    void operator()(cpu_set_t* set) const { CPU_FREE(set); }
};

// The processors of this thread's affinity mask; 0 when it cannot be read.
// The mask grows until it holds every processor the kernel knows (a machine
// may have more than CPU_SETSIZE): sched_getaffinity refuses a smaller one
// with EINVAL.
unsigned AffinityProcessors() {
    for (int size = CPU_SETSIZE; size <= (1 << 22); size *= 2) {
        std::unique_ptr<cpu_set_t, CpuSetFree> set(CPU_ALLOC(size));
        if (!set) return 0;
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        CPU_ZERO_S(bytes, set.get());
        if (::sched_getaffinity(0, bytes, set.get()) == 0) return unsigned(CPU_COUNT_S(bytes, set.get()));
        if (errno != EINVAL) return 0;
    }
    return 0;
}

// The tightest cpu.max bound of the cgroup at `path` (under the cgroup v2
// mount) and of those above it; 0 for none. A missing or unreadable file
// sets no bound (the root cgroup has none).
unsigned CgroupProcessors(std::string path) {
    unsigned bound = 0;
    for (;;) {
        std::string text;
        if (ReadSmallFile("/sys/fs/cgroup" + path + "/cpu.max", text)) {
            const unsigned here = ProcessorsOfCpuMax(text);
            if (here && (!bound || here < bound)) bound = here;
        }
        if (path.empty()) return bound;
        path.erase(path.rfind('/'));
    }
}

}  // namespace

unsigned ProcessorsOfCpuMax(const std::string& text) {
    std::size_t at = 0;
    std::uint64_t quota = 0, period = 0;
    const bool unlimited = text.compare(0, 3, "max") == 0;
    if (unlimited)
        at = 3;
    else if (!ReadNumber(text, at, quota))
        return 0;
    if (at >= text.size() || text[at] != ' ') return 0;
    ++at;
    if (!ReadNumber(text, at, period) || period == 0) return 0;
    if (text.compare(at, std::string::npos, "\n") != 0 && at != text.size()) return 0;
    if (unlimited || quota == 0) return 0;
    const std::uint64_t processors = quota / period + (quota % period != 0);
    return unsigned(std::min<std::uint64_t>(processors, UINT_MAX));
}

std::string CgroupV2Path(const std::string& text) {
    // The v2 line is "0::/path"; v1 lines have a hierarchy number and controllers.
    for (std::size_t line = 0; line < text.size();) {
        std::size_t end = text.find('\n', line);
        if (end == std::string::npos) end = text.size();
        if (text.compare(line, 3, "0::") == 0) {
            const std::string path = text.substr(line + 3, end - line - 3);
            if (path.empty() || path[0] != '/') return std::string();
            const std::string slashed = path + "/";
            return slashed.find("/../") == std::string::npos ? path : std::string();
        }
        line = end + 1;
    }
    return std::string();
}

unsigned UsableProcessors() {
    unsigned processors = AffinityProcessors();
    if (!processors) processors = std::thread::hardware_concurrency();
    std::string cgroups;
    if (ReadSmallFile("/proc/self/cgroup", cgroups)) {
        std::string path = CgroupV2Path(cgroups);
        // The root cgroup ("/") still has its file read: inside a container
        // the root is the container's own cgroup.
        if (!path.empty()) {
            while (!path.empty() && path.back() == '/') path.pop_back();
            const unsigned bound = CgroupProcessors(path);
            if (bound && (!processors || bound < processors)) processors = bound;
        }
    }
    return std::max(1u, processors);
}

}  // namespace vyr_cli
