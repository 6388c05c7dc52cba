#include "cli/output/FolderSyncs.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "cli/output/FolderSyncForTesting.h"

namespace vyr_cli {
namespace {

// 0, or the errno of the open, fsync or close that failed. A folder the
// user may write into but not read (mode -wx) cannot be opened to be
// synced: its files are renamed into it all the same, and it is left as
// durable as the file system makes it, as every tool that does not sync
// folders leaves it.
int SyncFolder(const char* folder) {
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES ? 0 : errno;
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    const int closed = ::close(fd) == 0 ? 0 : errno;
    return synced ? synced : closed;
}

std::atomic<FolderSync> g_sync{nullptr};

}  // namespace

FolderSync SetFolderSyncForTesting(FolderSync sync) { return g_sync.exchange(sync); }

std::string FolderOfPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void FolderSyncs::Add(const std::string& folder) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_folders.insert(folder);
}

bool FolderSyncs::SyncAll(std::vector<Failure>& failures) {
    std::set<std::string> folders;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        folders.swap(m_folders);
    }
    const FolderSync sync = g_sync.load();
    bool all = true;
    for (const std::string& folder : folders) {
        const int cause = sync ? sync(folder.c_str()) : SyncFolder(folder.c_str());
        // EINVAL: a file system that does not sync folders (some FUSE and
        // network ones); its renames are as durable as it makes them.
        if (cause == 0 || cause == EINVAL) continue;
        all = false;
        failures.push_back({folder, "cannot make the files renamed into " + folder + " durable: fsync of the folder: " +
                                        std::strerror(cause)});
    }
    return all;
}

}  // namespace vyr_cli
