// The exact evaluation of a Little CMS transform, the reference against which
// the library's matrix-shaper transforms are measured: the unoptimised
// pipeline (cmsFLAGS_NOOPTIMIZE) on double-precision samples.
#pragma once

#include <lcms2.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Largest difference from the exact evaluation that a matrix/TRC conversion
// may show, in output codes.
constexpr int kExactTolerance8 = 1;
constexpr int kExactTolerance16 = 16;

// Tolerance for an output of `bytes` bytes per sample.
inline int ExactTolerance(int bytes) { return bytes == 1 ? kExactTolerance8 : kExactTolerance16; }

class ExactReference {
public:
    // Channels 1 (gray), 3 (RGB) or 4 (CMYK) on each side.
    ExactReference(cmsHPROFILE from, int inChannels, cmsHPROFILE to, int outChannels, cmsUInt32Number intent);
    ~ExactReference();
    ExactReference(const ExactReference&) = delete;
    ExactReference& operator=(const ExactReference&) = delete;

    bool ok() const { return transform_ != nullptr; }
    int inChannels() const { return in_; }
    int outChannels() const { return out_; }

    // Output values in [0, 1] (clipped as an integer output clips) of
    // `count` pixels of input codes out of inMax (255 or 65535), channel
    // after channel per pixel.
    std::vector<double> Evaluate(const uint32_t* codes, std::size_t count, double inMax) const;

private:
    cmsHTRANSFORM transform_ = nullptr;
    int in_ = 0, out_ = 0;
};
