// The harness around every test: it fails a test that leaves host-allocator
// blocks outstanding, traces without declaring it, declares a trace that
// never comes or leaves its own trace sink in place; declared traces pass and
// can be read back. The failing cases run as probes in a child of this
// program (support/TestMain.cpp), since they fail the test they run in.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/utils/NativeAllocator.h"
#include "host/utils/VYRTrace.h"
#include "support/TestHarness.h"

using vyr_test::LiveBlocks;

namespace {

struct ProbeCase {
    const char* probe;
    const char* failure;  // in the child's output
};

// Runs this program with one probe; its exit status and output.
int RunProbe(const char* probe, std::string* output) {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return -1;
    self[length] = '\0';
    const std::string command = std::string("VYR_HARNESS_PROBE=") + probe + " '" + self + "' 2>&1";
    FILE* child = popen(command.c_str(), "r");
    if (!child) return -1;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, child)) > 0) output->append(buffer, n);
    const int status = pclose(child);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.probe; }

class HarnessFails : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(HarnessFails, TheTestThatBreaksARule) {
    std::string output;
    EXPECT_EQ(RunProbe(GetParam().probe, &output), 1) << output;
    EXPECT_NE(output.find(GetParam().failure), std::string::npos) << output;
    EXPECT_NE(output.find("[  FAILED  ] HarnessProbe."), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Probes, HarnessFails,
    ::testing::Values(ProbeCase{"leak", "the test left 1 block(s), 24 byte(s), of the host allocator outstanding"},
                      ProbeCase{"trace", "unexpected traces"},
                      ProbeCase{"missing", "expected a trace containing \"never traced\""},
                      ProbeCase{"sink", "the test left its own trace sink in place"}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.probe); });

TEST(Harness, CountsTheBlocksATestHolds) {
    const LiveBlocks before = vyr_test::HarnessLiveBlocks();
    void* block = vyrAllocate(40);
    ASSERT_NE(block, nullptr);
    const LiveBlocks holding = vyr_test::HarnessLiveBlocks();
    vyrFree(block);
    const LiveBlocks after = vyr_test::HarnessLiveBlocks();
    EXPECT_EQ(holding.blocks, before.blocks + 1);
    EXPECT_EQ(holding.bytes, before.bytes + 40);
    EXPECT_EQ(after.blocks, before.blocks);
    EXPECT_EQ(after.bytes, before.bytes);
}

TEST(Harness, DeclaredTracesPassAndReadBack) {
    vyr_test::ExpectTraces expect({"first", "second"});
    EXPECT_FALSE(_vyrTraceError("the first", "F", "f(1)"));
    {
        vyr_test::ExpectTraces inner;  // nested: both scopes record
        _vyrTraceError("second", "G", "g(2)");
        ASSERT_EQ(inner.Traces().size(), 1u);
        EXPECT_EQ(inner.Traces()[0], (vyr_test::Trace{"second", "G", "g(2)"}));
    }
    ASSERT_EQ(expect.Traces().size(), 2u);
    EXPECT_EQ(expect.Traces()[0], (vyr_test::Trace{"the first", "F", "f(1)"}));
    expect.Clear();
    EXPECT_TRUE(expect.Traces().empty());
}

}  // namespace
