// Replays every input kept in tests/data/fuzz/profile_bytes through the
// profile fuzz target's case: each is opened or refused cleanly, with no crash,
// no sanitizer report and no host-allocator block left outstanding.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "fuzz/ProfileBytesCase.h"
#include "support/TestSupport.h"

namespace {

TEST(FuzzFixtures, ProfileBytesReplayCleanly) {
    vyr_test::ExpectTraces traces;  // refusals may trace; nothing else may go wrong
    const std::string dir = std::string(VYR_TEST_DATA_DIR) + "/fuzz/profile_bytes";
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    int replayed = 0;
    while (dirent* entry = readdir(d)) {
        if (entry->d_name[0] == '.') continue;
        const std::vector<unsigned char> bytes = vyr_test::ReadFile(dir + "/" + entry->d_name);
        SCOPED_TRACE(entry->d_name);
        RunProfileBytesCase(bytes.data(), bytes.size());
        ++replayed;
    }
    closedir(d);
    EXPECT_GT(replayed, 0);
}

}  // namespace
