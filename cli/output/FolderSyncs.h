// The folders that renamed outputs went into, each synced once when the
// command's files are all written: a file's data is on disk before its
// rename (SafeOutputFile::Commit), and the folder's sync makes the renames
// themselves durable. Many files renamed into one folder then cost one
// folder sync rather than one each.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vyr_cli {

// The folder a path's file is in: "." for a bare name, "/" for a file at the root.
std::string FolderOfPath(const std::string& path);

class FolderSyncs {
public:
    struct Failure {
        std::string folder;
        std::string message;  // names the folder and the reason
    };

    // Notes that a file was renamed into `folder`; safe on several threads.
    void Add(const std::string& folder);
    // Syncs every folder noted since the last call, once each, and forgets
    // them. False when a sync failed; `failures` then says which and why. A
    // file system that does not sync folders (fsync's EINVAL) is no failure.
    bool SyncAll(std::vector<Failure>& failures);

private:
    std::mutex m_lock;
    std::set<std::string> m_folders;
};

}  // namespace vyr_cli
