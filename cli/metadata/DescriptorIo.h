// Exiv2's input over a file the tool already holds open: reads at offsets
// on its descriptor (pread), so that Exiv2 parses the very file the codec
// reads without opening it again by name. Reading only: every write is
// refused.
#pragma once

// Exiv2 0.27 hands its images out as std::auto_ptr, which C++17 deprecates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <string>

namespace vyr_imagefile {
class InputFile;
}

namespace vyr_cli {

class DescriptorIo : public Exiv2::BasicIo {
public:
    // `file` stays open, and outlives this.
    explicit DescriptorIo(const vyr_imagefile::InputFile& file);
    ~DescriptorIo() override;

    int open() override;
    int close() override;
    long write(const Exiv2::byte* data, long count) override;
    long write(Exiv2::BasicIo& source) override;
    int putb(Exiv2::byte data) override;
    Exiv2::DataBuf read(long count) override;
    long read(Exiv2::byte* bytes, long count) override;
    int getb() override;
    void transfer(Exiv2::BasicIo& source) override;
    int seek(long offset, Position from) override;
    Exiv2::byte* mmap(bool writeable = false) override;
    int munmap() override;
    long tell() const override;
    size_t size() const override;
    bool isopen() const override;
    int error() const override;
    bool eof() const override;
    std::string path() const override;

private:
    const vyr_imagefile::InputFile& m_file;
    long m_position = 0;
    bool m_eof = false;
    bool m_error = false;
    void* m_map = nullptr;
};

}  // namespace vyr_cli
