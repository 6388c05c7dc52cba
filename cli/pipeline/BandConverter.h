// Converts bands of interleaved rows through one transform of the library,
// shared by every thread that converts. On Little CMS the rows become
// one-plane B,G,R,X images, which its transforms convert without repacking;
// on the other engine they are spread into planar images. Alpha is copied
// as it is.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "profile/VYRColorManagementProfile.h"
#include "transform/VYRColorManagementTransform.h"

namespace vyr_cli {

class BandConverter {
public:
    // Memory of one converting thread, reused from band to band.
    struct Scratch {
        std::vector<unsigned char> source, destination;
    };

    BandConverter() = default;
    BandConverter(const BandConverter&) = delete;
    BandConverter& operator=(const BandConverter&) = delete;

    // Builds the transform from `from` to `to` for rows `width` pixels wide
    // of `bits`-bit samples, with an alpha plane when `alpha`.
    bool Create(const VYRColorManagementProfile& from, const VYRColorManagementProfile& to, uint32_t intent,
                int width, int bits, bool alpha, std::string& error);
    // Samples per output pixel: 4 with alpha, else 3.
    int OutputChannels() const { return m_alpha ? 4 : 3; }
    // Converts `rows` rows of `inChannels` samples per pixel (1 gray, 2
    // gray + alpha, 3 RGB, 4 RGBA) into OutputChannels() samples per pixel.
    // Any number of threads may call it at once, each with its own scratch.
    bool Convert(const unsigned char* in, int inChannels, int rows, unsigned char* out, Scratch& scratch) const;

private:
    bool ConvertQuad(const unsigned char* in, int inChannels, int rows, unsigned char* out, Scratch& scratch) const;
    bool ConvertPlanar(const unsigned char* in, int inChannels, int rows, unsigned char* out, Scratch& scratch) const;
    bool Run(const VYRImage& source, VYRImage& destination) const;

    struct TransformDeleter {
        void operator()(VYRColorManagementTransform* t) const { delete t; }
    };
    std::unique_ptr<VYRColorManagementTransform, TransformDeleter> m_transform;
    // Only Little CMS transforms convert on several threads at once; the
    // other engine's conversions take turns.
    bool m_takeTurns = false;
    bool m_quad = false;  // B,G,R,X images rather than planar ones
    mutable std::mutex m_turn;
    int m_width = 0, m_bits = 8;
    bool m_alpha = false;
};

}  // namespace vyr_cli
