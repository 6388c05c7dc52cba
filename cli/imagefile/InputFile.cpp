/*
 * Opens a regular file once and lets several readers share it without disturbing one another. Open
 * settles the descriptor, size and path that the other methods rely on, so it has to succeed
 * first. Positioned reads go through ReadAt, while libraries that need a descriptor or a C stream
 * get a new one from NewDescriptor or NewStream. ReadAll and ReadProfileFile build on these to
 * load a size-limited file into memory.
 */
#include "cli/imagefile/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vyr_imagefile {

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

}  // namespace

InputFile::~InputFile() {
    if (m_fd >= 0) ::close(m_fd);
}

bool InputFile::Open(const std::string& path, std::string& error) {
    // An object can be opened again: the old descriptor is closed and the state reset first, so a
    // failed Open leaves it closed with size 0.
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_size = 0;
    m_path = path;
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before its type could
    // be checked. O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = std::string("cannot open (") + std::strerror(errno) + ")";
        return false;
    }
    struct stat st;
    // The descriptor is examined rather than the path, so the answer is about the file actually
    // opened even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        error = std::string("cannot open (") + std::strerror(errno) + ")";
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = std::string("not a regular file (") + KindOf(st.st_mode) + ")";
        ::close(fd);
        return false;
    }
    // A regular file never blocks; the flag goes so that the libraries that
    // read through this descriptor see an ordinary one.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    m_fd = fd;
    m_size = static_cast<long long>(st.st_size);
    return true;
}

std::size_t InputFile::ReadAt(long long offset, void* bytes, std::size_t count) const {
    std::size_t done = 0;
    while (m_fd >= 0 && done < count) {
        // pread leaves the descriptor's position alone, and a short read is continued from where
        // it stopped.
        const ssize_t n = ::pread(m_fd, static_cast<unsigned char*>(bytes) + done, count - done, off_t(offset) + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        // End of file and a read error both end the loop; the caller sees only a count lower than
        // it asked for.
        if (n <= 0) break;
        done += std::size_t(n);
    }
    return done;
}

int InputFile::NewDescriptor(std::string& error) const {
    if (m_fd < 0) {
        error = "not open";
        return -1;
    }
    // A descriptor of its own on the same file, with its own position, so
    // that readers never move one another's: the file opened again through
    // its descriptor's name, and taken only when it is the same file.
    struct stat mine, again;
    int fd = ::open(("/proc/self/fd/" + std::to_string(m_fd)).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // Device and inode together identify a file; if either differs, the reopened descriptor is
    // dropped and the duplicate below is used.
    if (fd >= 0 && (::fstat(m_fd, &mine) != 0 || ::fstat(fd, &again) != 0 || mine.st_dev != again.st_dev ||
                    mine.st_ino != again.st_ino || !S_ISREG(again.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd >= 0) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        return fd;
    }
    // Without /proc: a duplicate, which shares the position; it starts at 0.
    fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        error = std::string("cannot read (") + std::strerror(errno) + ")";
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

// The caller owns the stream, and fclose closes its descriptor too. When fdopen fails the
// descriptor is still ours, so it is closed here.
FILE* InputFile::NewStream(std::string& error) const {
    const int fd = NewDescriptor(error);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        error = std::string("cannot read (") + std::strerror(errno) + ")";
        ::close(fd);
    }
    return f;
}

// The /proc name leads to the file already open, even if its path now names another; the original
// path is the fallback.
std::string InputFile::ReopenName() const {
    const std::string name = "/proc/self/fd/" + std::to_string(m_fd);
    return m_fd >= 0 && ::access(name.c_str(), R_OK) == 0 ? name : m_path;
}

bool InputFile::ReadAll(std::size_t limit, std::vector<unsigned char>& bytes, std::string& error) const {
    bytes.clear();
    // Compared before the resize, so an oversized file costs no memory.
    if (m_size < 0 || static_cast<unsigned long long>(m_size) > limit) {
        error = std::to_string(m_size) + " bytes, over the limit of " + std::to_string(limit >> 20) + " MB";
        return false;
    }
    bytes.resize(std::size_t(m_size));
    // One byte more than fstat said tells a file that grew since.
    unsigned char extra = 0;
    // An early end means the file shrank, a readable byte at `m_size` that it grew; both are
    // refused.
    if (ReadAt(0, bytes.data(), bytes.size()) != bytes.size() || ReadAt(m_size, &extra, 1) != 0) {
        error = "cannot read it whole (it changed while it was read)";
        bytes.clear();
        return false;
    }
    return true;
}

bool ReadProfileFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
    InputFile file;
    if (file.Open(path, error) && static_cast<unsigned long long>(file.Size()) > kMaxProfileBytes) {
        error = "profile " + path + ": " + std::to_string(file.Size()) + " bytes, over the limit of " +
                std::to_string(kMaxProfileBytes >> 20) + " MB for a profile";
        return false;
    }
    // If Open failed, `error` already holds its reason, and this branch puts the profile's path in
    // front of it just as for a failed read.
    if (!file.IsOpen() || !file.ReadAll(kMaxProfileBytes, bytes, error)) {
        error = "profile " + path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace vyr_imagefile
