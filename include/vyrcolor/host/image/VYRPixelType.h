// Pixel types of the host's image library.
#pragma once

#include <cstdint>

#include "host/HostExport.h"

enum VYRPixelFormat : int32_t {
    PixelFormat_None = 0,
    PixelFormat_BGR = 1,   // 3 components
    PixelFormat_RGB = 2,   // 3 components
    PixelFormat_Gray = 3,  // 1 component
    PixelFormat_XBGR = 6,  // 4 components, one colourless
    PixelFormat_XRGB = 7,  // 4 components, one colourless
    // 4 ink components: cyan, magenta, yellow, black. Interleaved (one plane)
    // as C,M,Y,K; planar (four planes) with cyan, magenta, yellow and black in
    // planes 0 to 3. A CMYK pixel has no red, green or blue, so the RGB
    // layouts of VYRPixelLayout.h do not describe it.
    PixelFormat_CMYK = 8,
};

enum VYRPixelSize : int32_t {
    PixelSize_None = 0,
    PixelSize_8U = 0x11,   // 8 bits, 0..255
    PixelSize_16U = 0x12,  // 16 bits, 0..65535
    PixelSize_16S = 0x22,  // 16 bits, 0..32767
    PixelSize_16F = 0x42,  // 16 bits, half float 0..1
};

// Bytes of one sample of a pixel size: its low nibble (1 for PixelSize_8U, 2 for
// the 16-bit sizes); 0 for PixelSize_None.
inline int VYRSampleByteSize(VYRPixelSize size) { return int(size) & 0x0F; }

// Components of a pixel format: 3, 1 or 4 (CMYK too); 0 for a format the
// library does not know.
VYR_HOST_API int VYRComponentCount(VYRPixelFormat format);

// Planes (1 = interleaved, components side by side in one buffer; more =
// planar, one component per buffer), a sample size and a pixel format.
class VYR_HOST_API VYRPixelType {
public:
    VYRPixelType() = default;
    VYRPixelType(int planes, VYRPixelSize size, VYRPixelFormat format)
        : m_planes(planes), m_size(size), m_format(format) {}
    VYRPixelType(const VYRPixelType&) = default;
    VYRPixelType& operator=(const VYRPixelType&) = default;
    virtual ~VYRPixelType();

    int GetNbChannels() const { return m_planes; }
    VYRPixelSize GetPixelSize() const { return m_size; }
    VYRPixelFormat GetPixelFormat() const { return m_format; }
    // Bits of one sample: 8 or 16 for the known sizes.
    int GetChannelBitCount() const { return VYRSampleByteSize(m_size) * 8; }
    // Bytes one pixel takes in one buffer: all its components when interleaved,
    // one sample when planar. Times the width, a row's pixel bytes.
    int GetChannelSampleByteSize() const;

    void SetPixelType(int planes, VYRPixelSize size, VYRPixelFormat format) {
        m_planes = planes;
        m_size = size;
        m_format = format;
    }

private:
    int m_planes = 0;
    VYRPixelSize m_size = PixelSize_None;
    VYRPixelFormat m_format = PixelFormat_None;
};
