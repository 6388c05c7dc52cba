// Replays the inputs the fuzz targets have failed on, kept in
// tests/data/fuzz/<target>/, and the targets' seed corpora from
// fuzz/corpus/<target>/: each is opened or refused cleanly, with no crash, no
// sanitizer report and no host-allocator block left outstanding.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "fuzz/ImageFileCase.h"
#include "fuzz/MetadataCase.h"
#include "fuzz/ProfileBytesCase.h"
#include "support/ScopedImageIOBinding.h"
#include "support/TestSupport.h"

using namespace vyr_internal;

namespace {

struct Target {
    const char* name;
    void (*run)(const uint8_t* data, size_t size);
};

class FuzzFixtures : public ::testing::TestWithParam<Target> {};

// Runs every file of `dir` through the target; the number run (0 when the
// folder does not exist).
int ReplayFolder(const Target& target, const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    int replayed = 0;
    while (dirent* entry = readdir(d)) {
        if (entry->d_name[0] == '.') continue;
        const std::vector<unsigned char> bytes = vyr_test::ReadFile(dir + "/" + entry->d_name);
        SCOPED_TRACE(dir + "/" + entry->d_name);
        target.run(bytes.data(), bytes.size());
        ++replayed;
    }
    closedir(d);
    return replayed;
}

// The inputs a target once failed on, and its seed corpus (real profiles and
// files made by other programs), which every run of the target starts from.
TEST_P(FuzzFixtures, ReplayCleanly) {
    vyr_test::ExpectTraces traces;  // refusals may trace; nothing else may go wrong
    vyr_test::ScopedImageIOBinding binding(vyr_test::kImageIOPath);
    ReplayFolder(GetParam(), std::string(VYR_TEST_DATA_DIR) + "/fuzz/" + GetParam().name);
    EXPECT_GT(ReplayFolder(GetParam(), std::string(VYR_SOURCE_DIR) + "/fuzz/corpus/" + GetParam().name), 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzFixtures,
                         ::testing::Values(Target{"profile_bytes", RunProfileBytesCase},
                                           Target{"metadata", vyr_fuzz::RunMetadataCase},
                                           Target{"image_file", RunImageFileCase}),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
