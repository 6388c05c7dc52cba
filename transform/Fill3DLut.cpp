// The identity 3D LUT, sampled through any engine's transform.
#include <cstring>

#include "host/image/VYRPixelLayout.h"
#include "host/utils/VYRTrace.h"
#include "transform/Convert16ToHalf.h"
#include "transform/VYRColorManagementTransform.h"

using namespace vyr_internal;

namespace {

constexpr const char* kFunction = "VYRColorManagementTransform::Fill3DLut";

// Sample positions of the three axes within a pixel: red runs fastest, then
// green, and blue slowest, wherever the pixel layout puts each component.
struct AxisPositions {
    int samples;
    int slowest;  // i: blue
    int middle;   // j: green
    int fastest;  // k: red
};

// The RGB formats only: a gray or unknown format has no cube to fill.
bool LookUpLayout(VYRPixelFormat format, AxisPositions* axes) {
    VYRInterleavedLayout layout;
    if (format == PixelFormat_Gray || !VYRGetInterleavedLayout(format, &layout)) return false;
    *axes = {layout.samples, layout.blue, layout.green, layout.red};
    return true;
}

bool IsKnownSize(VYRPixelSize size) {
    return size == PixelSize_8U || size == PixelSize_16U || size == PixelSize_16S ||
           size == PixelSize_16F;
}

// The sample for grid value g.
uint16_t Encode(VYRPixelSize size, uint32_t g) {
    switch (size) {
        case PixelSize_8U: return uint16_t(g >> 8);
        case PixelSize_16U: return uint16_t(g);
        case PixelSize_16S: return uint16_t(g >> 1);
        default: return Convert16ToHalf(uint16_t(g));
    }
}

void WriteSample(unsigned char* pixel, int position, int sampleBytes, uint16_t sample) {
    if (sampleBytes == 1)
        pixel[position] = uint8_t(sample);
    else
        std::memcpy(pixel + 2 * position, &sample, 2);
}

}  // namespace

bool VYRColorManagementTransform::Fill3DLut(unsigned int gridSize, VYRPixelFormat pixelFormat,
                                            VYRPixelSize pixelSize, unsigned int rowPitch,
                                            unsigned int slicePitch, void* buffer) {
    AxisPositions axes;
    if (!LookUpLayout(pixelFormat, &axes))
        return _vyrTraceError("unsupported pixel format", kFunction, ".\\ColorManagementTransform(130)");
    if (!IsKnownSize(pixelSize))
        return _vyrTraceError("unsupported pixel size", kFunction, ".\\ColorManagementTransform(163)");
    // Every grid value divides by gridSize - 1; the image is gridSize^2 wide.
    if (gridSize < 2 || gridSize > 46340)
        return _vyrTraceError("unsupported grid size", kFunction, ".\\ColorManagementTransform(166)");
    if (!buffer)
        return _vyrTraceError("null buffer", kFunction, ".\\ColorManagementTransform(168)");
    const int sampleBytes = VYRSampleByteSize(pixelSize);
    const uint64_t pixelBytes = uint64_t(axes.samples) * uint64_t(sampleBytes);
    // The buffer holds gridSize slices of slicePitch bytes: each slice must
    // hold its rows of nodes and the image row that covers them.
    const uint64_t grid = gridSize;
    // Each row of nodes holds gridSize pixels: a shorter pitch would lay
    // one row's last node over the next row's first.
    if (uint64_t(rowPitch) < grid * pixelBytes)
        return _vyrTraceError("row pitch too small for the grid", kFunction,
                              ".\\ColorManagementTransform(169)");
    if (slicePitch > 0x7FFFFFFFu || uint64_t(slicePitch) < grid * rowPitch ||
        uint64_t(slicePitch) < grid * grid * pixelBytes)
        return _vyrTraceError("slice pitch too small for the grid", kFunction,
                              ".\\ColorManagementTransform(170)");

    unsigned char* base = static_cast<unsigned char*>(buffer);
    const uint32_t last = gridSize - 1;
    for (uint32_t i = 0; i < gridSize; ++i) {
        const uint16_t si = Encode(pixelSize, i * 65535u / last);
        for (uint32_t j = 0; j < gridSize; ++j) {
            const uint16_t sj = Encode(pixelSize, j * 65535u / last);
            unsigned char* node = base + std::size_t(i) * slicePitch + std::size_t(j) * rowPitch;
            for (uint32_t k = 0; k < gridSize; ++k, node += pixelBytes) {
                WriteSample(node, axes.slowest, sampleBytes, si);
                WriteSample(node, axes.middle, sampleBytes, sj);
                WriteSample(node, axes.fastest, sampleBytes, Encode(pixelSize, k * 65535u / last));
            }
        }
    }

    // The cube as one image of gridSize rows, one slice per row, converted
    // in place. The image leaves the attached buffer alone when it goes.
    VYRImage image(int(gridSize * gridSize), int(gridSize), VYRPixelType(1, pixelSize, pixelFormat));
    image.SetChannelBufferAddress(buffer, 0);
    image.SetRowByteSize(int(slicePitch));
    return Transform(&image, &image, nullptr);
}
