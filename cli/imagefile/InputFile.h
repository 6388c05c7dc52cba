// The one rule for every file the tool reads, image or profile: opened
// without waiting (O_NONBLOCK, so that a FIFO or a device cannot block the
// open), checked on the open descriptor to be a regular file (fstat, so that
// a FIFO swapped in after a check by name cannot be read), and read from
// that descriptor only. Profiles have a size limit, checked before a byte is
// read.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace vyr_imagefile {

// The largest ICC profile the tool reads, from a file or embedded in an
// image: about four times the largest real-world profiles (device links of
// 17-point CMYK grids).
constexpr std::size_t kMaxProfileBytes = std::size_t(64) << 20;

class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // Opens `path` for reading; false with a message naming the cause
    // ("cannot open (No such file or directory)", "not a regular file (a
    // FIFO)") when it is not a regular file that can be read.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }
    int Descriptor() const { return m_fd; }
    // The size fstat gave at the open.
    long long Size() const { return m_size; }
    // Up to `count` bytes at `offset`; the number read.
    std::size_t ReadAt(long long offset, void* bytes, std::size_t count) const;
    // A C stream of its own on the same file, positioned at the start, with
    // its own position (the file opened again through /proc/self/fd and
    // checked to be the same; closing it leaves this one open); null with a
    // message when the system refuses.
    FILE* NewStream(std::string& error) const;
    // A descriptor of its own on the same file, as for NewStream, for
    // libraries that take a descriptor and close it themselves; -1 with a
    // message.
    int NewDescriptor(std::string& error) const;
    // A name that opens this very file again (/proc/self/fd/N), for
    // libraries that open by name only; the path itself where the system
    // has no such names.
    std::string ReopenName() const;
    // The whole file, refused before a byte is read when it holds more than
    // `limit` bytes.
    bool ReadAll(std::size_t limit, std::vector<unsigned char>& bytes, std::string& error) const;

private:
    int m_fd = -1;
    long long m_size = 0;
    std::string m_path;
};

// The bytes of the profile file `path`, under the rule above and the
// profile size limit; false with a message ("profile X: not a regular file
// (a FIFO)", "profile X: 1073741824 bytes, over the limit of 64 MB for a
// profile").
bool ReadProfileFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error);

}  // namespace vyr_imagefile
