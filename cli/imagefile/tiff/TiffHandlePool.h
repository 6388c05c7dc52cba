// libtiff handles of their own on one open TIFF, one per thread that decodes
// at once: libtiff keeps a codec's state and its read buffer in the handle,
// so two threads never share one. Each handle reads the file through
// pread on the one descriptor the reader holds (no position shared, no new
// open of the file), stands at the same directory as the reader's handle
// and decodes as it does (PrepareTiffDecoding), and keeps libtiff's first
// error message of its own instead of sending it to the process-wide
// handler.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <tiffio.h>

#include "cli/imagefile/tiff/TiffHeader.h"

namespace vyr_imagefile {

class TiffHandlePool {
public:
    // One handle, lent to one thread at a time.
    struct Handle;

    // Handles on `fd` (a file of `size` bytes), at the directory at
    // `directoryOffset`, laid out as `layout` says.
    TiffHandlePool(int fd, uint64_t size, uint64_t directoryOffset, const TiffLayout& layout);
    ~TiffHandlePool();
    TiffHandlePool(const TiffHandlePool&) = delete;
    TiffHandlePool& operator=(const TiffHandlePool&) = delete;

    // A handle no other thread holds: a free one, else a new one. Null with
    // a message when libtiff cannot open the directory again.
    Handle* Borrow(std::string& error);
    void Return(Handle* handle);

    static TIFF* Tiff(Handle& handle);
    // The first error libtiff reported on this handle since ClearError
    // ("ZIPDecode: Decoding error at scanline 0, incorrect header check");
    // empty when none.
    static std::string LastError(Handle& handle);
    static void ClearError(Handle& handle);

private:
    const int m_fd;
    const uint64_t m_size, m_directory;
    const TiffLayout m_layout;
    std::mutex m_lock;
    std::vector<std::unique_ptr<Handle>> m_all;
    std::vector<Handle*> m_free;
};

}  // namespace vyr_imagefile
