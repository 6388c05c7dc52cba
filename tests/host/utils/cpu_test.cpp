// The one vector dispatch: forcing and restoring the portable code, the
// environment variable read at the first call, and the processor's level
// against what the kernel reports of the processor.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/ForcedLevel.h"
#include "host/utils/VYRCpu.h"

namespace {

TEST(VYRCpu, ForcingPortableAndBack) {
    const bool was = VYRCpuForcePortable(true);
    EXPECT_EQ(VYRCpuGetLevel(), VYRCpu_Portable);
    EXPECT_TRUE(VYRCpuForcePortable(true));  // reports the forcing in place
    EXPECT_EQ(VYRCpuGetLevel(), VYRCpu_Portable);
    EXPECT_TRUE(VYRCpuForcePortable(false));
    EXPECT_EQ(VYRCpuGetLevel(), VYRCpuGetSupportedLevel());
    EXPECT_FALSE(VYRCpuForcePortable(false));
    VYRCpuForcePortable(was);
    EXPECT_EQ(VYRCpuGetLevel(), was ? VYRCpu_Portable : VYRCpuGetSupportedLevel());
}

TEST(VYRCpu, AtLevelPutsTheForcingBack) {
    const bool was = VYRCpuForcePortable(false);
    EXPECT_EQ(vyr_test::AtLevel(true, [] { return VYRCpuGetLevel(); }), VYRCpu_Portable);
    EXPECT_EQ(VYRCpuGetLevel(), VYRCpuGetSupportedLevel());
    VYRCpuForcePortable(true);
    EXPECT_EQ(vyr_test::AtLevel(false, [] { return VYRCpuGetLevel(); }), VYRCpuGetSupportedLevel());
    EXPECT_EQ(VYRCpuGetLevel(), VYRCpu_Portable);
    VYRCpuForcePortable(was);
}

#if defined(__x86_64__) && defined(__linux__)
// The flags of the first processor in /proc/cpuinfo, space-delimited.
std::string CpuFlags() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("flags", 0) == 0) return " " + line.substr(line.find(':') + 1) + " ";
    return "";
}

TEST(VYRCpu, SupportedLevelIsWhatTheProcessorHas) {
    const std::string flags = CpuFlags();
    ASSERT_FALSE(flags.empty());
    auto has = [&](const char* flag) { return flags.find(" " + std::string(flag) + " ") != std::string::npos; };
    const VYRCpuLevel expected = has("avx2") && has("fma") ? VYRCpu_AVX2
                                 : has("ssse3")            ? VYRCpu_SSSE3
                                                           : VYRCpu_Portable;
    EXPECT_EQ(VYRCpuGetSupportedLevel(), expected) << flags;
}
#endif

// What a fresh process decides with VYR_PORTABLE_CODE set to `value` (null:
// unset): the levels and forcing that print_cpu_level prints.
struct Decision {
    int first = -1, supported = -1, wasForced = -1, afterUnforcing = -1;
};
Decision RunChild(const char* value) {
    const std::string command = std::string(value ? "env VYR_PORTABLE_CODE='" + std::string(value) + "' "
                                                  : "env -u VYR_PORTABLE_CODE ") +
                                VYR_PRINT_CPU_LEVEL_PATH;
    Decision d;
    FILE* child = popen(command.c_str(), "r");
    if (!child) return d;
    char line[128] = {};
    if (std::fgets(line, sizeof line, child)) {
        std::istringstream in(line);
        in >> d.first >> d.supported >> d.wasForced >> d.afterUnforcing;
    }
    pclose(child);
    return d;
}

struct EnvironmentCase {
    const char* value;  // null: unset
    bool forcesPortable;
};

class VYRCpuEnvironment : public testing::TestWithParam<EnvironmentCase> {};

TEST_P(VYRCpuEnvironment, DecidesTheFirstCall) {
    const EnvironmentCase c = GetParam();
    const Decision d = RunChild(c.value);
    ASSERT_EQ(d.supported, int(VYRCpuGetSupportedLevel()));
    EXPECT_EQ(d.first, c.forcesPortable ? int(VYRCpu_Portable) : d.supported);
    // The host's call overrides the environment.
    EXPECT_EQ(d.wasForced, c.forcesPortable ? 1 : 0);
    EXPECT_EQ(d.afterUnforcing, d.supported);
}

INSTANTIATE_TEST_SUITE_P(Settings, VYRCpuEnvironment,
                         testing::Values(EnvironmentCase{nullptr, false}, EnvironmentCase{"", false},
                                         EnvironmentCase{"0", false}, EnvironmentCase{"1", true},
                                         EnvironmentCase{"yes", true}));

}  // namespace
