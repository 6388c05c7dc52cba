// Helpers for the ICM-engine transform tests: profiles on either engine,
// transforms made through the factory, and images with pixels set by colour.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "host/image/VYRImage.h"
#include "profile/VYRColorManagementProfile.h"
#include "support/TestSupport.h"
#include "transform/VYRColorManagementTransform.h"
#include "transform/icm/VYRColorManagementTransformICM.h"

namespace vyr_test {

inline std::unique_ptr<VYRColorManagementProfile> SRGBOn(VYRColorManagementAPI_ID api) {
    auto p = std::make_unique<VYRColorManagementProfile>(api);
    return p->Create_sRGB() ? std::move(p) : nullptr;
}

inline std::unique_ptr<VYRColorManagementProfile> AdobeOn(VYRColorManagementAPI_ID api) {
    auto p = std::make_unique<VYRColorManagementProfile>(api);
    return p->Create_AdobeRGB() ? std::move(p) : nullptr;
}

inline std::unique_ptr<VYRColorManagementProfile> FileOn(VYRColorManagementAPI_ID api, const char* path) {
    auto p = std::make_unique<VYRColorManagementProfile>(api);
    return p->CreateFromFile(path) ? std::move(p) : nullptr;
}

inline std::unique_ptr<VYRColorManagementTransform> NewTransform(VYRColorManagementAPI_ID api) {
    return std::unique_ptr<VYRColorManagementTransform>(VYRColorManagementTransform::GetNewInstance(api));
}

// Where each colour sits in an interleaved pixel, as the host lays pixels out
// (RGB is B,G,R; BGR is R,G,B; XRGB is B,G,R,X; XBGR is X,R,G,B); planar
// images hold red, green, blue in planes 0, 1, 2.
struct Positions {
    int samples, red, green, blue, extra;
};

inline Positions PositionsOf(VYRPixelFormat format) {
    switch (format) {
        case PixelFormat_RGB: return {3, 2, 1, 0, -1};
        case PixelFormat_BGR: return {3, 0, 1, 2, -1};
        case PixelFormat_XRGB: return {4, 2, 1, 0, 3};
        case PixelFormat_XBGR: return {4, 1, 2, 3, 0};
        default: return {1, 0, 0, 0, -1};
    }
}

// Sample `role` (0 red, 1 green, 2 blue, 3 extra) of pixel (x, y).
inline unsigned char* SampleAddress(const VYRImage& image, int x, int y, int role) {
    const int bytes = VYRSampleByteSize(image.GetPixelSize());
    if (image.GetNbChannels() > 1) {
        const int plane = image.GetNbChannels() == 2 ? (role == 3 ? 1 : 0) : role;
        return static_cast<unsigned char*>(image.GetChannelBufferAddress(plane)) +
               std::ptrdiff_t(y) * image.GetRowByteSize() + std::ptrdiff_t(x) * bytes;
    }
    const Positions p = PositionsOf(image.GetPixelFormat());
    const int position = role == 0 ? p.red : role == 1 ? p.green : role == 2 ? p.blue : p.extra;
    return static_cast<unsigned char*>(image.GetChannelBufferAddress(0)) +
           std::ptrdiff_t(y) * image.GetRowByteSize() + std::ptrdiff_t(x) * p.samples * bytes +
           position * bytes;
}

inline unsigned GetColour(const VYRImage& image, int x, int y, int role) {
    const unsigned char* a = SampleAddress(image, x, y, role);
    if (VYRSampleByteSize(image.GetPixelSize()) == 1) return *a;
    uint16_t w;
    std::memcpy(&w, a, 2);
    return w;
}

inline void SetColour(VYRImage& image, int x, int y, int role, unsigned v) {
    unsigned char* a = SampleAddress(image, x, y, role);
    if (VYRSampleByteSize(image.GetPixelSize()) == 1) {
        *a = static_cast<unsigned char>(v);
    } else {
        const uint16_t w = static_cast<uint16_t>(v);
        std::memcpy(a, &w, 2);
    }
}

inline void SetRGB(VYRImage& image, int x, int y, unsigned r, unsigned g, unsigned b) {
    SetColour(image, x, y, 0, r);
    SetColour(image, x, y, 1, g);
    SetColour(image, x, y, 2, b);
}

}  // namespace vyr_test
