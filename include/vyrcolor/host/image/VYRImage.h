// Images of the host's image library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/HostExport.h"
#include "host/image/VYRPixelType.h"

class VYRExif;

// Size of an image in pixels.
class VYR_HOST_API VYRImageInfo {
public:
    VYRImageInfo() = default;
    VYRImageInfo(int width, int height) : m_width(width), m_height(height) {}
    virtual ~VYRImageInfo();
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

protected:
    int m_width = 0;
    int m_height = 0;
};

// The channel buffers (planes) of an image and their common row stride.
class VYR_HOST_API VYRBuffer {
public:
    static constexpr int kMaxPlanes = 64;

    VYRBuffer() = default;
    virtual ~VYRBuffer();

    // Buffer i (from 0); null when there is none.
    void* GetChannelBufferAddress(int i) const {
        return i >= 0 && i < kMaxPlanes ? m_buffers[i] : nullptr;
    }
    // Attaches caller memory as buffer i; the image never frees it.
    void SetChannelBufferAddress(void* address, int i) {
        if (i >= 0 && i < kMaxPlanes) m_buffers[i] = address;
    }
    // Row stride in bytes, equal for all buffers.
    int GetRowByteSize() const { return m_rowByteSize; }
    void SetRowByteSize(int bytes) { m_rowByteSize = bytes; }

protected:
    void* m_buffers[kMaxPlanes] = {};
    int m_rowByteSize = 0;
};

// An image is a pixel type, a size and a set of buffers. Pixels are either
// owned (Create allocates them, Destroy releases them) or attached caller
// memory (SetChannelBufferAddress), which the image never frees.
class VYR_HOST_API VYRImage : public VYRPixelType, public VYRImageInfo, public VYRBuffer {
public:
    VYRImage() = default;
    // Geometry and pixel type, no memory.
    VYRImage(int width, int height, const VYRPixelType& pixelType);
    ~VYRImage() override;
    VYRImage(const VYRImage&) = delete;
    VYRImage& operator=(const VYRImage&) = delete;

    // Gives the image writable pixel memory for its size and pixel type, zeroed,
    // rows 16-byte aligned. An image whose buffers are already there (owned or
    // attached) keeps them where they are and Create returns true: converting
    // into caller memory relies on this. `region` and `flags` are reserved (null, 0).
    // False for a negative size, a pixel type without a known sample size or
    // format, more planes than kMaxPlanes, or exhausted memory.
    bool Create(const void* region = nullptr, int flags = 0);
    // Releases owned pixel memory and forgets attached buffers; true.
    bool Destroy();
    // Geometry and pixel type anew (after Destroy).
    void SetGeometry(int width, int height, const VYRPixelType& pixelType);

    bool OwnsPixels() const { return m_owned != nullptr; }

    // The image's metadata record; null when it has none.
    const VYRExif* GetExif() const { return m_exif; }
    VYRExif* GetExif() { return m_exif; }
    // Attaches a record that the caller keeps owning (null detaches); a record
    // the image owned is deleted first.
    void SetExif(VYRExif* exif);
    // Attaches a record that the image owns from now on and deletes with
    // itself (a file reader hands its record over this way).
    void AdoptExif(VYRExif* exif);
    bool OwnsExif() const { return m_ownsExif; }

private:
    void* m_owned = nullptr;
    VYRExif* m_exif = nullptr;
    bool m_ownsExif = false;
};

// An image that creates its memory at construction.
class VYR_HOST_API VYRMemoryImage : public VYRImage {
public:
    VYRMemoryImage(int width, int height, const VYRPixelType& pixelType);
    ~VYRMemoryImage() override;
};

// A working image whose destructor destroys it first.
class VYR_HOST_API VYRImageLocal : public VYRImage {
public:
    VYRImageLocal() = default;
    VYRImageLocal(int width, int height, const VYRPixelType& pixelType)
        : VYRImage(width, height, pixelType) {}
    ~VYRImageLocal() override;
};
