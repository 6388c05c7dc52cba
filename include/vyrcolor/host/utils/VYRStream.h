// Byte streams of the host's utilities library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/HostExport.h"
#include "host/utils/vyrString.h"

class VYR_HOST_API VYRStream {
public:
    virtual ~VYRStream();
    // False when the stream could not be opened or has failed.
    virtual bool IsOpen() const = 0;
    // Total size in bytes, or -1 when unknown.
    virtual int64_t Size() const = 0;
    // Reads up to `bytes` bytes; returns how many were read (0 at the end or on error).
    virtual std::size_t Read(void* into, std::size_t bytes) = 0;
};

// A regular file opened for reading. Open mode 1 is reading (the only mode);
// any other mode, a missing file, a directory or any other non-regular file
// leaves the stream closed.
class VYR_HOST_API VYRStreamFile : public VYRStream {
public:
    enum OpenMode { OpenMode_Read = 1 };

    VYRStreamFile(const vyrString& path, int mode);
    ~VYRStreamFile() override;
    VYRStreamFile(const VYRStreamFile&) = delete;
    VYRStreamFile& operator=(const VYRStreamFile&) = delete;

    bool IsOpen() const override { return m_fd >= 0; }
    int64_t Size() const override { return m_size; }
    std::size_t Read(void* into, std::size_t bytes) override;
    void Close();

private:
    int m_fd = -1;
    int64_t m_size = -1;
};
