// An output written beside its target under a temporary name, and renamed
// over the target only once it is complete and on disk: a failure or an
// interruption leaves an existing target as it was and no partial file.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>

namespace vyr_cli {

class FolderSyncs;

class SafeOutputFile {
public:
    SafeOutputFile() = default;
    SafeOutputFile(const SafeOutputFile&) = delete;
    SafeOutputFile& operator=(const SafeOutputFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~SafeOutputFile();

    // Refuses a target that exists and is not a regular file; creates an
    // empty temporary file in the target's folder. Its name is the target's
    // own behind a dot with a random ending, or, where that would be longer
    // than the folder's file system allows a name to be, a short random name
    // of its own: a target of any name length the folder takes can be written.
    bool Create(const std::string& target, std::string& error);
    const std::string& TemporaryPath() const { return m_temporary; }
    // `message` with the temporary file's path replaced by the target's, so
    // that a writer's error names the file the user asked for.
    std::string NamingTarget(std::string message) const;
    // The temporary file opened for writing (truncated, never through a
    // link swapped in at its name); -1 with errno when it cannot be.
    int OpenForWriting() const;
    // Starts writing what the temporary file holds so far out to disk, without
    // waiting, so that Commit has little left to wait for.
    void StartWriteback();
    // Flushes the temporary file to disk, gives it the target's permissions
    // (or the usual ones for a new file) and renames it over the target.
    // The rename is made durable by a sync of the target's folder: at once
    // (a failure of it is not reported), or, with `folders`, later, once for
    // all the files renamed into the folder (FolderSyncs).
    bool Commit(std::string& error, FolderSyncs* folders = nullptr);
    // Removes the temporary file.
    void Discard();

    // Commits `first` and `second`, outputs made together, or neither: both
    // are flushed to disk and given their permissions before either is
    // renamed, so that no failure of writing leaves one target replaced and
    // the other not. On failure both temporary files are removed.
    static bool CommitTogether(SafeOutputFile& first, SafeOutputFile& second, std::string& error,
                               FolderSyncs* folders = nullptr);

private:
    void CloseSyncFd();
    // Flushes the temporary file to disk and gives it its permissions.
    bool Settle(std::string& error);
    // Renames the settled temporary file over the target.
    bool Rename(std::string& error, FolderSyncs* folders);

    std::string m_target, m_temporary;
    mode_t m_mode = 0644;
    int m_slot = -1;
    int m_syncFd = -1;  // the temporary file, opened for StartWriteback and Commit
};

// The output of a writer that forms its bytes itself (a text, a LUT, a
// picture), through a SafeOutputFile: `write` gets the temporary file as a
// stdio stream and returns false, with `error` set, when it cannot form what
// it writes. A write that fails (a full disk, a file size limit) is found at
// the stream's close. The target is replaced only when every byte is written
// and on disk; on any failure it stays as it was and the temporary file goes.
bool WriteOutputFile(const std::string& target, const std::function<bool(FILE*, std::string&)>& write,
                     std::string& error);

}  // namespace vyr_cli
