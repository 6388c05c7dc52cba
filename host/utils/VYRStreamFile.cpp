/*
 * Reads regular files through a POSIX descriptor, which the constructor keeps only once the opened
 * file proves to be a regular one.
 */
#include "host/utils/VYRStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

VYRStream::~VYRStream() = default;

VYRStreamFile::VYRStreamFile(const vyrString& path, int mode) {
    if (mode != OpenMode_Read || path.empty()) return;
    std::string name = path.narrow();
    // O_NONBLOCK keeps the open from waiting for a writer on a FIFO, which the file type check
    // then refuses.
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_size = int64_t(st.st_size);
}

VYRStreamFile::~VYRStreamFile() { Close(); }

void VYRStreamFile::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_size = -1;
}

std::size_t VYRStreamFile::Read(void* into, std::size_t bytes) {
    if (m_fd < 0 || !into) return 0;
    std::size_t done = 0;
    char* out = static_cast<char*>(into);
    while (done < bytes) {
        ssize_t n = ::read(m_fd, out + done, bytes - done);
        if (n < 0 && errno == EINTR) continue;
        // End of file and a read error both end here, so the caller sees only a short count.
        if (n <= 0) break;
        done += std::size_t(n);
    }
    return done;
}
