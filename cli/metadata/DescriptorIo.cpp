/*
 * Serves Exiv2's input interface from an InputFile by keeping a position of its own and reading at
 * that offset. Both forms of read and getb go through the one bounded read, which moves the
 * position and records end of file or failure; seek moves the position without touching the
 * descriptor. The mapping is made at the first mmap of a file that is not empty, shared by later
 * calls, and released by munmap, close or the destructor.
 */
#include "cli/metadata/DescriptorIo.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/imagefile/InputFile.h"

namespace vyr_cli {

DescriptorIo::DescriptorIo(const vyr_imagefile::InputFile& file) : m_file(file) {}

DescriptorIo::~DescriptorIo() { munmap(); }

int DescriptorIo::open() {
    m_position = 0;
    m_eof = false;
    m_error = false;
    return 0;
}

int DescriptorIo::close() { return munmap(); }

// The writes and putb refuse by their result, 0 bytes or EOF; transfer and a writable mmap throw
// instead.
long DescriptorIo::write(const Exiv2::byte*, long) { return 0; }

long DescriptorIo::write(Exiv2::BasicIo&) { return 0; }

int DescriptorIo::putb(Exiv2::byte) { return EOF; }

Exiv2::DataBuf DescriptorIo::read(long count) {
    // Checked before the buffer is allocated, so a length taken from a damaged file cannot ask for
    // more memory than the file has bytes.
    if (count < 0 || static_cast<size_t>(count) > size()) throw Exiv2::Error(Exiv2::kerInvalidMalloc);
    Exiv2::DataBuf buffer(count);
    const long n = read(buffer.pData_, count);
    if (m_error) throw Exiv2::Error(Exiv2::kerInputDataReadFailed);
    buffer.size_ = n;
    return buffer;
}

long DescriptorIo::read(Exiv2::byte* bytes, long count) {
    if (count <= 0) return 0;
    // A short read alone means end of file; errno, cleared here first, tells a failed read apart
    // from it.
    errno = 0;
    const std::size_t n = m_file.ReadAt(m_position, bytes, std::size_t(count));
    if (n < std::size_t(count)) {
        m_eof = true;
        if (errno != 0) m_error = true;
    }
    m_position += long(n);
    return long(n);
}

int DescriptorIo::getb() {
    Exiv2::byte b = 0;
    return read(&b, 1) == 1 ? b : EOF;
}

void DescriptorIo::transfer(Exiv2::BasicIo&) { throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "transfer"); }

int DescriptorIo::seek(long offset, Position from) {
    const long base = from == beg ? 0 : from == cur ? m_position : long(size());
    const long target = base + offset;
    // As Exiv2's own memory input does: no position before the start or
    // past the end.
    if (target < 0) return 1;
    if (static_cast<size_t>(target) > size()) {
        m_eof = true;
        return 1;
    }
    m_position = target;
    m_eof = false;
    return 0;
}

Exiv2::byte* DescriptorIo::mmap(bool writeable) {
    if (writeable) throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "mmap for writing");
    // mmap rejects a length of zero, so an empty file gets the address of this static byte and
    // m_map stays null.
    static Exiv2::byte empty = 0;
    if (size() == 0) return &empty;
    if (!m_map) {
        void* map = ::mmap(nullptr, size(), PROT_READ, MAP_PRIVATE, m_file.Descriptor(), 0);
        if (map == MAP_FAILED) throw Exiv2::Error(Exiv2::kerCallFailed, path(), std::strerror(errno), "mmap");
        m_map = map;
    }
    return static_cast<Exiv2::byte*>(m_map);
}

int DescriptorIo::munmap() {
    if (m_map) ::munmap(m_map, size());
    m_map = nullptr;
    return 0;
}

long DescriptorIo::tell() const { return m_position; }

size_t DescriptorIo::size() const { return m_file.Size() > 0 ? size_t(m_file.Size()) : 0; }

bool DescriptorIo::isopen() const { return m_file.IsOpen(); }

int DescriptorIo::error() const { return m_error ? 1 : 0; }

bool DescriptorIo::eof() const { return m_eof; }

std::string DescriptorIo::path() const { return m_file.Path(); }

}  // namespace vyr_cli
