/*
 * Lends out libtiff handles on one image directory of an already open file, so that callers can
 * decode side by side, each with its own libtiff state. Borrow reuses a free handle or opens
 * another, and Return puts it back for the next caller. The handles share one descriptor but no
 * file offset: reads go through pread at a position kept in each handle.
 */
#include "cli/imagefile/tiff/TiffHandlePool.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "cli/imagefile/tiff/TiffLibrary.h"

namespace vyr_imagefile {

struct TiffHandlePool::Handle {
    int fd = -1;
    uint64_t size = 0;
    uint64_t position = 0;  // where libtiff's next read starts
    TiffErrors errors;  // outlives the handle, which reports into it
    TIFF* tif = nullptr;
    ~Handle() {
        if (tif) TIFFClose(tif);
    }
};

namespace {

using Handle = TiffHandlePool::Handle;

tmsize_t ReadProc(thandle_t h, void* into, tmsize_t bytes) {
    Handle& handle = *static_cast<Handle*>(h);
    unsigned char* out = static_cast<unsigned char*>(into);
    tmsize_t done = 0;
    while (done < bytes) {
        const ssize_t got = ::pread(handle.fd, out + done, std::size_t(bytes - done), off_t(handle.position));
        if (got < 0 && errno == EINTR) continue;
        // End of file or an error ends the loop, and the caller gets a short count.
        if (got <= 0) break;
        done += tmsize_t(got);
        handle.position += uint64_t(got);
    }
    return done;
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
    Handle& handle = *static_cast<Handle*>(h);
    switch (whence) {
        case SEEK_SET: handle.position = offset; break;
        case SEEK_CUR: handle.position += offset; break;
        // The offset is unsigned, so a negative one arrives wrapped and the sum wraps back: size
        // 1000 with -8 gives 992.
        case SEEK_END: handle.position = handle.size + offset; break;
        default: return toff_t(-1);
    }
    return handle.position;
}

// The descriptor is the reader's: closing a handle leaves it open.
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<Handle*>(h)->size; }
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

}  // namespace

TiffHandlePool::TiffHandlePool(int fd, uint64_t size, uint64_t directoryOffset, const TiffLayout& layout)
    : m_fd(fd), m_size(size), m_directory(directoryOffset), m_layout(layout) {}

// Defined here, where Handle is complete. Handles still on loan are closed too, so none may be in
// use.
TiffHandlePool::~TiffHandlePool() = default;

TiffHandlePool::Handle* TiffHandlePool::Borrow(std::string& error) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_free.empty()) {
            Handle* h = m_free.back();
            m_free.pop_back();
            return h;
        }
    }
    // Opened outside the lock, so a slow open doesn't hold up other callers; a failed one is freed
    // on return.
    std::unique_ptr<Handle> h(new Handle);
    h->fd = m_fd;
    h->size = m_size;
    TIFFOpenOptions* options = NewTiffOpenOptions(h->errors);
    if (!options) {
        error = "TIFF: out of memory";
        return nullptr;
    }
    // "m": no memory mapping, as the reader's own handle.
    h->tif = TIFFClientOpenExt("TIFF", "rm", h.get(), ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                               UnmapProc, options);
    TIFFOpenOptionsFree(options);
    // Opening already reads the first directory, so the switch is needed only when another is
    // wanted.
    const bool there = h->tif && (TIFFCurrentDirOffset(h->tif) == m_directory || TIFFSetSubDirectory(h->tif, m_directory));
    if (!there) {
        error = "TIFF: cannot read the image directory again" + (h->errors.first.empty() ? "" : " (" + h->errors.first + ")");
        return nullptr;
    }
    PrepareTiffDecoding(h->tif, m_layout);
    h->errors.first.clear();
    std::lock_guard<std::mutex> lock(m_lock);
    // m_all keeps ownership; m_free and borrowers hold plain pointers.
    m_all.push_back(std::move(h));
    return m_all.back().get();
}

void TiffHandlePool::Return(Handle* handle) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_free.push_back(handle);
}

TIFF* TiffHandlePool::Tiff(Handle& handle) { return handle.tif; }

std::string TiffHandlePool::LastError(Handle& handle) { return handle.errors.first; }

// Return keeps the error text, so a reused handle still carries it until this is called.
void TiffHandlePool::ClearError(Handle& handle) { handle.errors.first.clear(); }

}  // namespace vyr_imagefile
