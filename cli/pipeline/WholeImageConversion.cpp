/*
 * Converts a planar image in one engine call, working on three-plane views so that the engine
 * never sees an alpha plane. The source profile's engine makes the transform, which is built for
 * the views' geometry, run once and then deleted. Alpha is copied afterwards, unconverted, when
 * both images have four channels.
 */
#include <cstring>
#include <memory>

#include "cli/pipeline/WholeImageConversion.h"
#include "host/image/VYRPixelLayout.h"
#include "transform/VYRColorManagementTransform.h"
#include "host/image/VYRImage.h"

namespace vyr_cli {

namespace {

struct TransformDeleter {
    void operator()(VYRColorManagementTransform* t) const { delete t; }
};
using TransformPtr = std::unique_ptr<VYRColorManagementTransform, TransformDeleter>;

// The first three planes of `image`, as an image of their own over the same memory.
void ColourPlanes(const VYRImage& image, VYRImage& view) {
    // The view only borrows the planes, so the image must outlive it. The row size is taken over
    // as well, so that rows are stepped exactly as in the image itself.
    view.SetGeometry(image.GetWidth(), image.GetHeight(),
                     VYRPixelType(3, image.GetPixelSize(), PixelFormat_RGB));
    for (int p = 0; p < 3; ++p) view.SetChannelBufferAddress(image.GetChannelBufferAddress(p), p);
    view.SetRowByteSize(image.GetRowByteSize());
}

}  // namespace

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
    if (source.GetNbChannels() == 4 && destination.GetNbChannels() == 4) {
        // The plane is copied as one block, padding included, using the source's row size for both
        // images; the destination's rows must therefore have the same size.
        const std::size_t bytes = std::size_t(source.GetRowByteSize()) * std::size_t(source.GetHeight());
        std::memcpy(destination.GetChannelBufferAddress(3), source.GetChannelBufferAddress(3), bytes);
    }
    return true;
}

}  // namespace vyr_cli
