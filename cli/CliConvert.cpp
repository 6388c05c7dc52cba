/*
 * Runs pixels through a colour transform in two ways: from one planar image to another, and over a
 * regular grid that becomes the text of a .cube file. Both take the engine from the source
 * profile, obtain a transform from it, build it for the exact pixel layout, and use it only once
 * that has succeeded. Every failure returns false with a message in `error`, and the transform is
 * freed on every path out.
 */
#include <cstring>
#include <memory>

#include "cli/CliCommands.h"
#include "host/image/VYRPixelLayout.h"
#include "transform/VYRColorManagementTransform.h"

namespace vyr_cli {

namespace {

struct TransformDeleter {
    void operator()(VYRColorManagementTransform* t) const { delete t; }
};
using TransformPtr = std::unique_ptr<VYRColorManagementTransform, TransformDeleter>;

// The first three planes of `image`, as an image of their own over the same memory.
void ColourPlanes(const VYRImage& image, VYRImage& view) {
    // The view has three channels whatever the image has, so an alpha plane never reaches the
    // engine. It borrows the planes, so the image has to outlive it.
    view.SetGeometry(image.GetWidth(), image.GetHeight(),
                     VYRPixelType(3, image.GetPixelSize(), PixelFormat_RGB));
    for (int p = 0; p < 3; ++p) view.SetChannelBufferAddress(image.GetChannelBufferAddress(p), p);
    // The view steps through memory with the image's own row size, not one worked out from the
    // width.
    view.SetRowByteSize(image.GetRowByteSize());
}

}  // namespace

// The transform is built and run on three-plane views of both images, so results land directly in
// `destination`, whose planes must already be allocated. Only the engine of `from` is looked at
// when choosing the transform.
bool ConvertImage(const VYRColorManagementProfile& from, const VYRImage& source,
                  const VYRColorManagementProfile& to, VYRImage& destination, uint32_t intent,
                  std::string& error) {
    VYRImage in, out;
    ColourPlanes(source, in);
    ColourPlanes(destination, out);
    TransformPtr transform(VYRColorManagementTransform::GetNewInstance(from.GetAPI_ID()));
    if (!transform) {
        error = "this engine has no transforms";
        return false;
    }
    if (!transform->Create(&from, &in, &to, &out, intent)) {
        error = "the engine cannot build a transform between these profiles for these pixels";
        return false;
    }
    if (!transform->Transform(&in, &out, nullptr)) {
        error = "the conversion failed";
        return false;
    }
    // Alpha is copied only after the colours have converted, and only when both images have a
    // fourth plane. The byte count comes from the source alone, so the destination needs the same
    // row size and height. Widening before the multiplication matters for large images: 60000
    // bytes by 40000 rows is 2.4 billion, past a 32-bit int.
    if (source.GetNbChannels() == 4 && destination.GetNbChannels() == 4) {
        const std::size_t bytes = std::size_t(source.GetRowByteSize()) * std::size_t(source.GetHeight());
        std::memcpy(destination.GetChannelBufferAddress(3), source.GetChannelBufferAddress(3), bytes);
    }
    return true;
}

bool WriteCubeLut(const std::string& path, const VYRColorManagementProfile& from,
                  const VYRColorManagementProfile& to, unsigned grid, uint32_t intent, std::string& error) {
    // Little CMS converts one-plane 16-bit XRGB pixels (read as B,G,R,X);
    // the other engine converts one-plane 16-bit RGB ones (B,G,R).
    const bool lcms = from.GetAPI_ID() == API_LCMS;
    const VYRPixelFormat format = lcms ? PixelFormat_XRGB : PixelFormat_RGB;
    const unsigned samples = lcms ? 4 : 3;
    const unsigned pixelBytes = samples * 2;
    // With a grid of 33 on Little CMS a node takes 8 bytes, a row 264 and a slice 8712; 33 slices
    // make 287496 bytes, exactly the 143748 16-bit values of `table`.
    const unsigned rowPitch = grid * pixelBytes, slicePitch = grid * rowPitch;
    std::vector<uint16_t> table(std::size_t(grid) * grid * grid * samples, 0);
    VYRPixelType type(1, PixelSize_16U, format);
    TransformPtr transform(VYRColorManagementTransform::GetNewInstance(from.GetAPI_ID()));
    if (!transform || !transform->Create(&from, &type, &to, &type, intent)) {
        error = "the engine cannot build a transform between these profiles";
        return false;
    }
    if (!transform->Fill3DLut(grid, format, PixelSize_16U, rowPitch, slicePitch, table.data())) {
        error = "sampling the transform failed";
        return false;
    }
    // The file is opened only after sampling has worked, so a transform that cannot be built
    // leaves an existing file as it was.
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        error = "cannot create " + path;
        return false;
    }
    std::fprintf(f, "TITLE \"%s to %s\"\nLUT_3D_SIZE %u\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n",
                 Label(from).c_str(), Label(to).c_str(), grid);
    // Red runs on the fastest axis of the table, as .cube files want.
    VYRInterleavedLayout layout;
    VYRGetInterleavedLayout(format, &layout);
    for (std::size_t n = 0; n < std::size_t(grid) * grid * grid; ++n) {
        const uint16_t* node = &table[n * samples];
        // Dividing by 65535 maps the full 16-bit range onto the 0 to 1 domain declared in the
        // header: 65535 gives 1.000000 and 32768 gives 0.500008.
        std::fprintf(f, "%.6f %.6f %.6f\n", node[layout.red] / 65535.0, node[layout.green] / 65535.0,
                     node[layout.blue] / 65535.0);
    }
    // Closing writes out what is still buffered, so a full disk may show up only here.
    if (std::fclose(f) != 0) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace vyr_cli
