// An output written beside its target under a temporary name, and renamed
// over the target only once it is complete and on disk: a failure or an
// interruption leaves an existing target as it was and no partial file.
#pragma once

#include <sys/types.h>

#include <string>

namespace vyr_cli {

class SafeOutputFile {
public:
    SafeOutputFile() = default;
    SafeOutputFile(const SafeOutputFile&) = delete;
    SafeOutputFile& operator=(const SafeOutputFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~SafeOutputFile();

    // Refuses a target that exists and is not a regular file; creates an
    // empty temporary file in the target's folder.
    bool Create(const std::string& target, std::string& error);
    const std::string& TemporaryPath() const { return m_temporary; }
    // Starts writing what the temporary file holds so far out to disk, without
    // waiting, so that Commit has little left to wait for.
    void StartWriteback();
    // Flushes the temporary file to disk, gives it the target's permissions
    // (or the usual ones for a new file) and renames it over the target.
    bool Commit(std::string& error);
    // Removes the temporary file.
    void Discard();

private:
    void CloseSyncFd();

    std::string m_target, m_temporary;
    mode_t m_mode = 0644;
    int m_slot = -1;
    int m_syncFd = -1;  // the temporary file, opened for StartWriteback and Commit  // where the signal handler finds the temporary file
};

}  // namespace vyr_cli
