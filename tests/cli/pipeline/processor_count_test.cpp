// The processors the process may use: an affinity mask of one or two
// processors gives as many threads (no more than the cgroup quota allows);
// cpu.max and /proc/self/cgroup texts, as the kernel writes them and not.
#include <gtest/gtest.h>

#include <sched.h>

#include <string>
#include <thread>
#include <vector>

#include "cli/pipeline/ProcessorCount.h"

using namespace vyr_cli;

namespace {

// The processors of the calling thread's mask, lowest first; empty when the
// mask does not fit a cpu_set_t.
std::vector<int> AllowedProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> allowed;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) allowed.push_back(cpu);
    return allowed;
}

// UsableProcessors() on a thread of its own pinned to `cpus`; 0 when the
// mask cannot be set. The mask is the thread's, so the test's other threads
// keep theirs.
unsigned UsableWhenPinned(const std::vector<int>& cpus) {
    unsigned usable = 0;
    std::thread pinned([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu : cpus) CPU_SET(cpu, &set);
        if (sched_setaffinity(0, sizeof set, &set) == 0) usable = UsableProcessors();
    });
    pinned.join();
    return usable;
}

}  // namespace

TEST(ProcessorCount, OneProcessorInTheMaskGivesOne) {
    const std::vector<int> allowed = AllowedProcessors();
    if (allowed.empty()) GTEST_SKIP() << "the affinity mask is wider than a cpu_set_t";
    EXPECT_EQ(UsableWhenPinned({allowed.back()}), 1u);
}

TEST(ProcessorCount, TwoProcessorsInTheMaskGiveTwoUnlessTheQuotaSaysOne) {
    const std::vector<int> allowed = AllowedProcessors();
    if (allowed.size() < 2) GTEST_SKIP() << "fewer than 2 processors to pin to";
    // The whole process's count is bounded by the same quota: 2 or more
    // there means the quota leaves room for 2.
    const unsigned expected = UsableProcessors() >= 2 ? 2u : 1u;
    EXPECT_EQ(UsableWhenPinned({allowed[0], allowed[1]}), expected);
}

TEST(ProcessorCount, NoMoreThanTheMachineHas) {
    const unsigned usable = UsableProcessors();
    EXPECT_GE(usable, 1u);
    if (std::thread::hardware_concurrency() > 0) {
        EXPECT_LE(usable, std::thread::hardware_concurrency());
    }
    const std::vector<int> allowed = AllowedProcessors();
    if (!allowed.empty()) {
        EXPECT_LE(usable, allowed.size());
    }
}

TEST(ProcessorCount, CpuMaxQuotaRoundsUp) {
    const struct {
        const char* text;
        unsigned processors;  // 0: no bound
    } cases[] = {
        {"max 100000\n", 0},
        {"max 100000", 0},
        {"150000 100000\n", 2},
        {"50000 100000\n", 1},
        {"100000 100000\n", 1},
        {"200000 100000\n", 2},
        {"1 1000000\n", 1},
        {"1600000 100000\n", 16},
        {"", 0},
        {"garbage\n", 0},
        {"max\n", 0},
        {"150000\n", 0},
        {"150000 0\n", 0},
        {"0 100000\n", 0},
        {"-150000 100000\n", 0},
        {"150000 -100000\n", 0},
        {"150000  100000\n", 0},
        {"150000 100000 5\n", 0},
        {"150000 100000x\n", 0},
        {"maxi 100000\n", 0},
        {"1234567890123456789012 100000\n", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ProcessorsOfCpuMax(c.text), c.processors) << '"' << c.text << '"';
}

TEST(ProcessorCount, CgroupV2PathFromProcSelfCgroup) {
    const struct {
        const char* text;
        const char* path;  // "": no cgroup v2 bound to read
    } cases[] = {
        {"0::/\n", "/"},
        {"0::/user.slice/user-1000.slice/session-2.scope\n", "/user.slice/user-1000.slice/session-2.scope"},
        {"0::/system.slice/docker-4f1c.scope", "/system.slice/docker-4f1c.scope"},
        // A hybrid hierarchy: v1 controllers beside the v2 line.
        {"12:cpu,cpuacct:/a\n1:name=systemd:/b\n0::/c/d\n", "/c/d"},
        {"10::/x\n0::/y\n", "/y"},
        {"4:memory:/process\n1:cpu:/\n", ""},
        {"0::/../../outside\n", ""},
        {"0::/a/..\n", ""},
        {"0::/a..b\n", "/a..b"},
        {"0::\n", ""},
        {"0::relative\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CgroupV2Path(c.text), c.path) << '"' << c.text << '"';
}
