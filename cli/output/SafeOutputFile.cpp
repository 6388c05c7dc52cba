/*
 * Writes an output under a temporary name in the target's folder and renames it over the target
 * once its data is synced, so that a failed write leaves the old target as it was. Create picks
 * and registers the name, OpenForWriting hands out a descriptor, and Commit runs Settle and then
 * Rename. A non-empty m_temporary means that there is a file still to be kept or removed; Discard,
 * also run by the destructor, removes it. WriteOutputFile runs the whole sequence for a caller
 * that writes to a stream.
 */
#include "cli/output/SafeOutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "cli/output/FolderSyncs.h"
#include "cli/output/TemporaryFiles.h"

namespace vyr_cli {
namespace {

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The permissions a new file gets from the process's umask.
mode_t NewFileMode() {
    // The umask can only be read by setting it, so this is done once per process and the old mask
    // is put back at once. A mask of 022 gives 0666 & ~022 = 0644.
    static const mode_t mode = [] {
        const mode_t mask = ::umask(022);
        ::umask(mask);
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

// The longest file name the folder's file system takes.
std::size_t LongestName(const std::string& folder) {
    // pathconf gives -1 when it fails or there is no limit; 255 is then assumed.
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? std::size_t(longest) : 255;
}

// The start of the temporary file's name: ".<target name>.vyrtmp-", or
// ".vyrtmp-" alone when the target's name leaves no room for the ending.
std::string TemporaryPrefix(const std::string& target, std::size_t randomLetters) {
    const std::string folder = FolderOfPath(target), name = NameOf(target);
    const std::string ending = ".vyrtmp-";
    // The 1 is for the leading dot. With a limit of 255 and 10 random letters, names up to 236
    // bytes fit: 1 + 236 + 8 + 10 = 255.
    if (1 + name.size() + ending.size() + randomLetters <= LongestName(folder))
        return folder + "/." + name + ending;
    return folder + "/" + ending;
}

bool SyncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    // The close comes first in the condition, so the descriptor is closed even when fsync failed.
    return ::close(fd) == 0 && synced;
}

}  // namespace

SafeOutputFile::~SafeOutputFile() { Discard(); }

bool SafeOutputFile::Create(const std::string& target, std::string& error) {
    Discard();
    m_target = target;
    struct stat existing;
    if (::stat(target.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            error = target + ": not a regular file; the output must be a file";
            return false;
        }
        // A replaced file's permission bits are remembered here and put on the new file in Settle.
        m_mode = existing.st_mode & 07777;
    } else {
        m_mode = NewFileMode();
    }
    // The name is registered before the file is created, so that a signal
    // arriving at any moment finds every temporary file that exists: between
    // the registration and the creation, removing the name removes nothing.
    std::random_device random;
    constexpr std::size_t kRandomLetters = 10;
    const std::string prefix = TemporaryPrefix(target, kRandomLetters);
    for (int attempt = 0; attempt < 100; ++attempt) {
        static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::string name = prefix;
        for (std::size_t i = 0; i < kRandomLetters; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        m_temporary = name;
        m_slot = RegisterTemporaryFile(m_temporary.c_str());
        if (m_slot < 0) {
            m_temporary.clear();
            error = "too many files at once";
            return false;
        }
        // O_EXCL makes the open fail if the name is taken, so no existing file is reused. The file
        // stays private to its owner (0600) until Settle sets the final mode.
        const int fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        // Saved before the calls below can change errno. Only a taken name (EEXIST) leads to
        // another attempt.
        const int cause = errno;
        UnregisterTemporaryFile(m_slot);
        m_slot = -1;
        m_temporary.clear();
        if (cause != EEXIST) {
            error = "cannot create " + target + " (" + std::strerror(cause) + ")";
            return false;
        }
    }
    error = "cannot create " + target + " (no free temporary name in its folder)";
    return false;
}

std::string SafeOutputFile::NamingTarget(std::string message) const {
    if (m_temporary.empty()) return message;
    // The search goes on after the inserted target, so a target that itself contained the
    // temporary name would not be replaced again without end.
    for (std::size_t at = message.find(m_temporary); at != std::string::npos;
         at = message.find(m_temporary, at + m_target.size()))
        message.replace(at, m_temporary.size(), m_target);
    return message;
}

// Each call truncates the file, so writing starts from the beginning. The caller owns the
// descriptor and closes it.
int SafeOutputFile::OpenForWriting() const {
    if (m_temporary.empty()) {
        errno = ENOENT;
        return -1;
    }
    return ::open(m_temporary.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
}

void SafeOutputFile::StartWriteback() {
    if (m_temporary.empty()) return;
    if (m_syncFd < 0) m_syncFd = ::open(m_temporary.c_str(), O_RDONLY | O_CLOEXEC);
    // Length 0 means up to the end of the file. This only starts the writing and does not wait; a
    // failure is ignored because the fsync in Settle decides whether the data is on disk.
    if (m_syncFd >= 0) ::sync_file_range(m_syncFd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool SafeOutputFile::Commit(std::string& error, FolderSyncs* folders) {
    return Settle(error) && Rename(error, folders);
}

bool SafeOutputFile::CommitTogether(SafeOutputFile& first, SafeOutputFile& second, std::string& error,
                                    FolderSyncs* folders) {
    // Both files are synced before either is renamed, so a full disk is noticed while both targets
    // are still untouched.
    if (first.Settle(error) && second.Settle(error) && first.Rename(error, folders)) {
        if (second.Rename(error, folders)) return true;
        // Only a rename is left to fail here (the folder made unwritable
        // meanwhile): the first target is already the new file.
        error += "; " + first.m_target + " was written";
    }
    // Does nothing for a file already renamed, as Rename cleared its temporary name.
    first.Discard();
    second.Discard();
    return false;
}

bool SafeOutputFile::Settle(std::string& error) {
    if (m_temporary.empty()) {
        error = "no output to keep";
        return false;
    }
    // Reuses the descriptor of StartWriteback if there is one; fsync covers the file's data
    // whichever descriptor wrote it.
    if (m_syncFd < 0) m_syncFd = ::open(m_temporary.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = m_syncFd >= 0 && ::fsync(m_syncFd) == 0;
    CloseSyncFd();
    if (!synced || ::chmod(m_temporary.c_str(), m_mode) != 0) {
        error = "cannot write " + m_target + " (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

bool SafeOutputFile::Rename(std::string& error, FolderSyncs* folders) {
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        error = "cannot replace " + m_target + " (" + std::strerror(errno) + ")";
        return false;
    }
    // Unregistered only after the rename: until then a signal must still find the name, and
    // afterwards removing it removes nothing.
    UnregisterTemporaryFile(m_slot);
    m_slot = -1;
    m_temporary.clear();
    // The new name is on disk once the folder is.
    if (folders)
        folders->Add(FolderOfPath(m_target));
    else
        SyncPath(FolderOfPath(m_target), O_RDONLY | O_DIRECTORY);
    return true;
}

void SafeOutputFile::CloseSyncFd() {
    if (m_syncFd >= 0) ::close(m_syncFd);
    m_syncFd = -1;
}

void SafeOutputFile::Discard() {
    CloseSyncFd();
    if (m_temporary.empty()) return;
    ::unlink(m_temporary.c_str());
    UnregisterTemporaryFile(m_slot);
    m_slot = -1;
    m_temporary.clear();
}

bool WriteOutputFile(const std::string& target, const std::function<bool(FILE*, std::string&)>& write,
                     std::string& error) {
    SafeOutputFile file;
    if (!file.Create(target, error)) return false;
    const int fd = file.OpenForWriting();
    FILE* stream = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!stream) {
        error = "cannot write " + target + " (" + std::strerror(errno) + ")";
        // Without a stream the descriptor still has to be closed here; otherwise fclose closes it.
        if (fd >= 0) ::close(fd);
        return false;
    }
    const bool formed = write(stream, error);
    const bool streamFailed = std::ferror(stream) != 0;
    // Kept because fclose may change errno. The fclose also flushes the buffer, so it has to come
    // before Commit syncs the file.
    const int streamErrno = errno;
    const bool closed = std::fclose(stream) == 0;
    const int closeErrno = errno;
    if (!formed) return false;  // the temporary file goes with `file`
    if (streamFailed || !closed) {
        error = "cannot write " + target + " (" + std::strerror(streamFailed ? streamErrno : closeErrno) + ")";
        return false;
    }
    return file.Commit(error);
}

}  // namespace vyr_cli
