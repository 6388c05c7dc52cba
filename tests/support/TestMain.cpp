// The test program's main: GoogleTest with the harness that checks every
// test for outstanding host-allocator blocks and unexpected traces.
#include <gtest/gtest.h>

#include "support/TestHarness.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    vyr_test::InstallTestHarness();
    return RUN_ALL_TESTS();
}
