// The test program's main: GoogleTest with the harness that checks every
// test for outstanding host-allocator blocks and unexpected traces.
//
// With VYR_HARNESS_PROBE set it runs one probe instead of the suite, a test
// that breaks one of the harness's rules (tests/support/harness_test.cpp runs
// the program so to see the harness fail it).
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/TestHarness.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    vyr_test::InstallTestHarness();
    if (const char* probe = std::getenv("VYR_HARNESS_PROBE")) {
        if (!vyr_test::RegisterHarnessProbe(probe)) return 2;
        GTEST_FLAG_SET(filter, "HarnessProbe.*");
    }
    return RUN_ALL_TESTS();
}
