// The library's own conversion of raw pixels, the reference that the Python
// module's results must equal bit for bit. It converts through planar images
// (one plane per colour, the alpha as the extra plane), not the module's
// B,G,R,X rows, so the two meet only in the library's transform.
//
//   library_reference FROM TO BITS HEIGHT WIDTH IN_COLOURS ALPHA OUT_COLOURS INTENT ENGINE
//
// FROM and TO are profile files or "srgb" / "adobergb"; colours are 1 (gray),
// 3 (RGB) or 4 (CMYK); ALPHA is 1 when a last sample is the alpha; ENGINE is
// lcms or icm. Interleaved samples (native byte order) are read from standard
// input and written to standard output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/image/VYRImage.h"
#include "profile/VYRColorManagementProfile.h"
#include "transform/VYRColorManagementTransform.h"
#include "transform/VYRTransformOptions.h"

namespace {

bool Open(VYRColorManagementProfile& p, const std::string& name) {
    if (name == "srgb") return p.Create_sRGB();
    if (name == "adobergb") return p.Create_AdobeRGB();
    return p.CreateFromFile(name.c_str());
}

int Fail(const char* what) {
    std::fprintf(stderr, "library_reference: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 11) return Fail("FROM TO BITS HEIGHT WIDTH IN_COLOURS ALPHA OUT_COLOURS INTENT ENGINE");
    const int bits = std::atoi(argv[3]), height = std::atoi(argv[4]), width = std::atoi(argv[5]);
    const int inColours = std::atoi(argv[6]), outColours = std::atoi(argv[8]);
    const bool alpha = std::atoi(argv[7]) != 0;
    const int inChannels = inColours + (alpha ? 1 : 0);
    const uint32_t intent = uint32_t(std::atoi(argv[9]));
    const VYRColorManagementAPI_ID engine = std::string(argv[10]) == "icm" ? API_ICM : API_LCMS;
    const int outChannels = outColours + (alpha ? 1 : 0);
    const std::size_t sampleBytes = std::size_t(bits / 8), pixels = std::size_t(width) * std::size_t(height);

    VYRColorManagementProfile from(engine), to(engine);
    if (!Open(from, argv[1]) || !Open(to, argv[2])) return Fail("a profile does not open");
    std::vector<unsigned char> in(pixels * std::size_t(inChannels) * sampleBytes);
    if (std::fread(in.data(), 1, in.size(), stdin) != in.size()) return Fail("short input");

    const VYRPixelSize size = bits == 16 ? PixelSize_16U : PixelSize_8U;
    // The alpha as the extra plane where the library has such a format
    // (Little CMS, gray and RGB), which copies it; otherwise the planes are the
    // colours alone and the alpha is copied here.
    const bool extraPlane = alpha && engine == API_LCMS && inColours < 4 && outColours < 4;
    auto type = [&](int colours, int planes) {
        return VYRPixelType(planes, size, colours == 1 ? PixelFormat_Gray : colours == 4 ? PixelFormat_CMYK : PixelFormat_RGB);
    };
    const int inPlanes = inColours + (extraPlane ? 1 : 0), outPlanes = outColours + (extraPlane ? 1 : 0);
    VYRImage source(width, height, type(inColours, inPlanes)), destination(width, height, type(outColours, outPlanes));
    if (!source.Create() || !destination.Create()) return Fail("no memory");
    for (int p = 0; p < inPlanes; ++p)
        for (int y = 0; y < height; ++y) {
            unsigned char* row = static_cast<unsigned char*>(source.GetChannelBufferAddress(p)) +
                                 std::ptrdiff_t(y) * source.GetRowByteSize();
            for (int x = 0; x < width; ++x)
                std::memcpy(row + std::size_t(x) * sampleBytes,
                            &in[((std::size_t(y) * width + x) * inChannels + p) * sampleBytes], sampleBytes);
        }
    VYRColorManagementTransform* t = VYRColorManagementTransform::GetNewInstance(engine);
    // With the default options, as the module asks: the library's choice of
    // precalculation (chains with a CMYK profile evaluated exactly).
    if (!t || !t->CreateWithOptions(&from, &source, &to, &destination, intent, VYRTransformOptions{}))
        return Fail("no transform");
    if (!t->Transform(&source, &destination, nullptr)) return Fail("the conversion failed");
    std::vector<unsigned char> out(pixels * std::size_t(outChannels) * sampleBytes);
    for (int p = 0; p < outChannels; ++p)
        for (int y = 0; y < height; ++y) {
            const bool copiedAlpha = alpha && !extraPlane && p == outColours;
            const VYRImage& image = copiedAlpha ? source : destination;
            const int plane = copiedAlpha ? inColours : p;
            for (int x = 0; x < width; ++x) {
                const std::size_t target = ((std::size_t(y) * width + x) * outChannels + p) * sampleBytes;
                if (copiedAlpha) {
                    std::memcpy(&out[target], &in[((std::size_t(y) * width + x) * inChannels + inColours) * sampleBytes],
                                sampleBytes);
                    continue;
                }
                const unsigned char* row = static_cast<const unsigned char*>(image.GetChannelBufferAddress(plane)) +
                                           std::ptrdiff_t(y) * image.GetRowByteSize();
                std::memcpy(&out[target], row + std::size_t(x) * sampleBytes, sampleBytes);
            }
        }
    delete t;
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
