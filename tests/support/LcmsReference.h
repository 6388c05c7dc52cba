// Images and direct Little CMS references for the transform tests.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "host/image/VYRImage.h"
#include "profile/VYRColorManagementProfile.h"
#include "support/ImageSamples.h"
#include "support/Random.h"

namespace vyr_test {

inline std::unique_ptr<VYRColorManagementProfile> LcmsProfileFromFile(const char* path) {
    auto profile = std::make_unique<VYRColorManagementProfile>(API_LCMS);
    if (!profile->CreateFromFile(path)) return nullptr;
    return profile;
}

inline int SampleBytesOf(const VYRImage& image) { return VYRSampleByteSize(image.GetPixelSize()); }

// The bytes of sample s (0-based, in row order) of plane p, row y.
inline unsigned char* RowOf(const VYRImage& image, int plane, int y) {
    return static_cast<unsigned char*>(image.GetChannelBufferAddress(plane)) +
           std::ptrdiff_t(y) * image.GetRowByteSize();
}

// The image's pixel bytes, row by row without padding, plane after plane.
inline std::vector<unsigned char> PixelBytes(const VYRImage& image) {
    const std::size_t rowBytes = std::size_t(image.GetWidth()) * image.GetChannelSampleByteSize();
    std::vector<unsigned char> bytes;
    for (int p = 0; p < image.GetNbChannels(); ++p)
        for (int y = 0; y < image.GetHeight(); ++y) {
            const unsigned char* row = RowOf(image, p, y);
            bytes.insert(bytes.end(), row, row + rowBytes);
        }
    return bytes;
}

// Little CMS called directly on the whole image with the planar (or BGRA)
// format number: every plane of the source image back to back (one buffer
// of width * height pixels per plane), the result in the same arrangement.
// 15-bit sides (`fifteen`) are widened before and narrowed after, as the
// transform's contract says. Built in Little CMS's default context: its stock
// path, or with `exact` its exact evaluation (no optimisation), the reference
// for the library's matrix-shaper transforms (support/ExactReference.h).
inline std::vector<unsigned char> DirectLittleCms(const VYRColorManagementProfile& from,
                                                  uint32_t fromFormat, const VYRImage& source,
                                                  bool sourceFifteen,
                                                  const VYRColorManagementProfile& to,
                                                  uint32_t toFormat, int toPlanes, int toSampleBytes,
                                                  int toPixelSamples, bool destinationFifteen,
                                                  const std::vector<unsigned char>* destinationStart = nullptr,
                                                  int intent = INTENT_PERCEPTUAL, bool exact = false) {
    std::vector<unsigned char> in = PixelBytes(source);
    if (sourceFifteen)
        for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
            uint16_t v;
            std::memcpy(&v, &in[i], 2);
            v = Widen15(v);
            std::memcpy(&in[i], &v, 2);
        }
    const std::size_t pixels = std::size_t(source.GetWidth()) * source.GetHeight();
    std::vector<unsigned char> out(pixels * toPlanes * toPixelSamples * toSampleBytes);
    if (destinationStart) out = *destinationStart;
    cmsHTRANSFORM t = cmsCreateTransformTHR(nullptr, from.GetCMSProfile(), fromFormat, to.GetCMSProfile(),
                                            toFormat, cmsUInt32Number(intent), exact ? cmsFLAGS_NOOPTIMIZE : 0);
    if (!t) return {};
    cmsDoTransform(t, in.data(), out.data(), cmsUInt32Number(pixels));
    cmsDeleteTransform(t);
    if (destinationFifteen)
        for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
            uint16_t w;
            std::memcpy(&w, &out[i], 2);
            w = uint16_t(w >> 1);
            std::memcpy(&out[i], &w, 2);
        }
    return out;
}

}  // namespace vyr_test
