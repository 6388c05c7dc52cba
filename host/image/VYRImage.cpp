/*
 * Manages an image's geometry, pixel block and attached Exif record. Create makes one zeroed block
 * for all planes and points each plane buffer into it; Destroy frees that block if there is one
 * and clears the buffers in either case. Geometry has to be right before Create, which returns at
 * once when the first buffer is already set.
 */
#include "host/image/VYRImage.h"

#include <cstring>

#include "host/image/VYRPixelLayout.h"
#include "host/metadata/VYRExif.h"
#include "host/utils/NativeAllocator.h"

VYRPixelType::~VYRPixelType() = default;
VYRImageInfo::~VYRImageInfo() = default;
VYRBuffer::~VYRBuffer() = default;

int VYRComponentCount(VYRPixelFormat format) {
    if (format == PixelFormat_CMYK) return 4;
    VYRInterleavedLayout layout;
    return VYRGetInterleavedLayout(format, &layout) ? layout.samples : 0;
}

int VYRPixelType::GetChannelSampleByteSize() const {
    int sample = VYRSampleByteSize(m_size);
    // A single plane holds whole pixels, so a 2-byte RGB sample gives 2 * 3 = 6 bytes, while
    // separate planes give 2. A one-plane format without a known layout gives 0, which Create
    // refuses.
    return m_planes == 1 ? sample * VYRComponentCount(m_format) : sample;
}

bool VYRGetInterleavedLayout(VYRPixelFormat format, VYRInterleavedLayout* layout) {
    // Without a record to fill the answer is only whether the layout exists.
    VYRInterleavedLayout ignored;
    if (!layout) layout = &ignored;
    switch (format) {
        case PixelFormat_RGB: *layout = {3, 2, 1, 0, -1}; return true;
        case PixelFormat_BGR: *layout = {3, 0, 1, 2, -1}; return true;
        case PixelFormat_XRGB: *layout = {4, 2, 1, 0, 3}; return true;
        case PixelFormat_XBGR: *layout = {4, 1, 2, 3, 0}; return true;
        case PixelFormat_Gray: *layout = {1, 0, 0, 0, -1}; return true;
        default: return false;
    }
}

VYRImage::VYRImage(int width, int height, const VYRPixelType& pixelType)
    : VYRPixelType(pixelType), VYRImageInfo(width, height) {}

VYRImage::~VYRImage() {
    Destroy();
    SetExif(nullptr);
}

void VYRImage::SetExif(VYRExif* exif) {
    // Setting the record already held must not delete it; the image merely gives up ownership of
    // it.
    if (m_ownsExif && m_exif != exif) delete m_exif;
    m_exif = exif;
    m_ownsExif = false;
}

void VYRImage::AdoptExif(VYRExif* exif) {
    SetExif(exif);
    // Set after SetExif, which clears the flag.
    m_ownsExif = exif != nullptr;
}

void VYRImage::SetGeometry(int width, int height, const VYRPixelType& pixelType) {
    VYRPixelType::operator=(pixelType);
    m_width = width;
    m_height = height;
}

bool VYRImage::Create(const void* /*region*/, int /*flags*/) {
    if (m_buffers[0]) return true;  // pixels already there stay where they are
    const int planes = GetNbChannels();
    const int pixelBytes = GetChannelSampleByteSize();
    if (m_width < 0 || m_height < 0 || planes < 1 || planes > kMaxPlanes || pixelBytes <= 0)
        return false;
    const uint64_t tight = uint64_t(m_width) * uint64_t(pixelBytes);
    // Rows are padded to a multiple of 16 bytes: 5 RGB pixels of 8 bits take 15 and get 16, 6 take
    // 18 and get 32.
    const uint64_t rowBytes = (tight + 15) & ~uint64_t(15);
    const uint64_t planeBytes = rowBytes * uint64_t(m_height);
    const uint64_t total = planeBytes * uint64_t(planes);
    if (rowBytes > uint64_t(INT32_MAX) || total > (uint64_t(1) << 40)) return false;
    // An image of no area still gets one byte, so its first buffer is non-null and it counts as
    // created.
    void* block = vyrAllocate(std::size_t(total ? total : 1));
    if (!block) return false;
    std::memset(block, 0, std::size_t(total));
    m_owned = block;
    for (int i = 0; i < planes; ++i)
        m_buffers[i] = static_cast<unsigned char*>(block) + std::size_t(planeBytes) * std::size_t(i);
    m_rowByteSize = int(rowBytes);
    return true;
}

bool VYRImage::Destroy() {
    if (m_owned) vyrFree(m_owned);
    m_owned = nullptr;
    for (void*& p : m_buffers) p = nullptr;
    m_rowByteSize = 0;
    return true;
}

VYRMemoryImage::VYRMemoryImage(int width, int height, const VYRPixelType& pixelType)
    : VYRImage(width, height, pixelType) {
    Create();
}

VYRMemoryImage::~VYRMemoryImage() = default;

VYRImageLocal::~VYRImageLocal() { Destroy(); }
