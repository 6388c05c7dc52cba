// The folders of a command's outputs are synced once each after the files
// are renamed into them: SafeOutputFile::Commit with a FolderSyncs syncs
// nothing itself, SyncAll syncs each folder noted once, and a failure names
// the folder and its reason.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cli/output/FolderSyncForTesting.h"
#include "cli/output/FolderSyncs.h"
#include "cli/output/SafeOutputFile.h"
#include "support/TestSupport.h"

using namespace vyr_cli;

namespace {

std::mutex g_seen;
std::map<std::string, int> g_synced;
std::string g_failing;

int g_failure = EIO;

int RecordingSync(const char* folder) {
    std::lock_guard<std::mutex> hold(g_seen);
    ++g_synced[folder];
    return g_failing == folder ? g_failure : 0;
}

class FolderSyncsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_synced.clear();
        g_failing.clear();
        g_failure = EIO;
        m_before = SetFolderSyncForTesting(RecordingSync);
        m_a = vyr_test::TempDir() + "/syncs-a";
        m_b = vyr_test::TempDir() + "/syncs-b";
        ::mkdir(m_a.c_str(), 0755);
        ::mkdir(m_b.c_str(), 0755);
    }
    void TearDown() override { SetFolderSyncForTesting(m_before); }

    // Writes `name` into `folder` through a SafeOutputFile committed with `syncs`.
    void Write(const std::string& folder, const std::string& name, FolderSyncs& syncs) {
        SafeOutputFile file;
        std::string error;
        ASSERT_TRUE(file.Create(folder + "/" + name, error)) << error;
        ASSERT_TRUE(file.Commit(error, &syncs)) << error;
    }

    FolderSync m_before = nullptr;
    std::string m_a, m_b;
};

TEST_F(FolderSyncsTest, EachFolderOnceAfterItsFiles) {
    FolderSyncs syncs;
    for (int i = 0; i < 5; ++i) Write(m_a, "f" + std::to_string(i), syncs);
    Write(m_b, "g", syncs);
    EXPECT_TRUE(g_synced.empty());  // the commits synced no folder
    std::vector<FolderSyncs::Failure> failures;
    EXPECT_TRUE(syncs.SyncAll(failures));
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(g_synced, (std::map<std::string, int>{{m_a, 1}, {m_b, 1}}));
    // Synced folders are forgotten.
    EXPECT_TRUE(syncs.SyncAll(failures));
    EXPECT_EQ(g_synced[m_a], 1);
}

TEST_F(FolderSyncsTest, FailureNamesTheFolderAndGoesOnWithTheOthers) {
    FolderSyncs syncs;
    Write(m_a, "f", syncs);
    Write(m_b, "g", syncs);
    g_failing = m_a;
    std::vector<FolderSyncs::Failure> failures;
    EXPECT_FALSE(syncs.SyncAll(failures));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].folder, m_a);
    EXPECT_NE(failures[0].message.find(m_a), std::string::npos) << failures[0].message;
    EXPECT_NE(failures[0].message.find(std::strerror(EIO)), std::string::npos) << failures[0].message;
    EXPECT_EQ(g_synced[m_b], 1);
}

// A file system that does not sync folders says EINVAL: no failure.
TEST_F(FolderSyncsTest, FolderThatCannotBeSyncedAtAllIsNoFailure) {
    FolderSyncs syncs;
    Write(m_a, "f", syncs);
    g_failing = m_a;
    g_failure = EINVAL;
    std::vector<FolderSyncs::Failure> failures;
    EXPECT_TRUE(syncs.SyncAll(failures));
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(g_synced[m_a], 1);
}

// Without the seam, a folder that cannot be opened fails with its reason.
TEST(FolderSyncsReal, MissingFolderFails) {
    FolderSyncs syncs;
    const std::string gone = vyr_test::TempDir() + "/syncs-never-made";
    syncs.Add(gone);
    std::vector<FolderSyncs::Failure> failures;
    EXPECT_FALSE(syncs.SyncAll(failures));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].message.find(std::strerror(ENOENT)), std::string::npos) << failures[0].message;
    syncs.Add(vyr_test::TempDir());
    failures.clear();
    EXPECT_TRUE(syncs.SyncAll(failures));
}

// A folder the user may write into but not read cannot be opened to be
// synced: the files renamed into it are there, and that is no failure.
// (Root opens any folder, so the case exists only for other users.)
TEST(FolderSyncsReal, WriteOnlyFolderIsNoFailure) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    const std::string folder = vyr_test::TempDir() + "/syncs-write-only";
    ASSERT_EQ(::mkdir(folder.c_str(), 0300), 0) << std::strerror(errno);
    FolderSyncs syncs;
    SafeOutputFile file;
    std::string error;
    ASSERT_TRUE(file.Create(folder + "/f", error)) << error;
    ASSERT_TRUE(file.Commit(error, &syncs)) << error;
    std::vector<FolderSyncs::Failure> failures;
    EXPECT_TRUE(syncs.SyncAll(failures)) << (failures.empty() ? "" : failures[0].message);
    struct stat written {};
    EXPECT_EQ(::stat((folder + "/f").c_str(), &written), 0);
    ::unlink((folder + "/f").c_str());
    ::rmdir(folder.c_str());
}

TEST(FolderOfPath, NamesTheFolder) {
    EXPECT_EQ(FolderOfPath("a.png"), ".");
    EXPECT_EQ(FolderOfPath("/a.png"), "/");
    EXPECT_EQ(FolderOfPath("d/e/a.png"), "d/e");
}

}  // namespace
