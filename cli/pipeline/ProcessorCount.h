// The processors this process may run on: the default number of threads of
// the tool and of the Python module.
#pragma once

#include <string>

namespace vyr_cli {

// The processors of this thread's affinity mask (taskset, a container's
// cpuset, a pinned worker), no more than its cgroup's CPU quota allows
// (cgroup v2 cpu.max of its cgroup and those above it, rounded up); the
// machine's processors when the mask cannot be read; at least 1.
unsigned UsableProcessors();

// A cpu.max file's text ("QUOTA PERIOD" or "max PERIOD") as whole processors,
// the quota rounded up and at least 1; 0 for no quota and for text that is
// not a cpu.max.
unsigned ProcessorsOfCpuMax(const std::string& text);

// The cgroup v2 path in /proc/self/cgroup's text ("/" for the root,
// "/a/b" below it); empty when there is none, or when it climbs out of the
// cgroup root ("..").
std::string CgroupV2Path(const std::string& text);

}  // namespace vyr_cli
