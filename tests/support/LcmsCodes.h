// Rows of integer codes for the Little CMS plug-in tests: Little CMS format
// numbers, sets of input codes, packing them into rows and back, and their
// errors against an exact evaluation.
#pragma once

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace vyr_test {

// Gray, RGB or CMYK, 1 or 2 bytes, interleaved or planar.
inline cmsUInt32Number CodeFormat(int channels, int bytes, bool planar) {
    const cmsUInt32Number space = channels == 1 ? PT_GRAY : channels == 4 ? PT_CMYK : PT_RGB;
    return COLORSPACE_SH(space) | CHANNELS_SH(cmsUInt32Number(channels)) | BYTES_SH(cmsUInt32Number(bytes)) |
           PLANAR_SH(planar ? 1 : 0);
}

// Input codes: every channel's full ramp (the shadows where curves are
// steepest), a grid, and random colours.
inline std::vector<uint32_t> TestCodes(int channels, int bytes, std::size_t randomCount) {
    const uint32_t max = bytes == 1 ? 255 : 65535;
    std::vector<uint32_t> codes;
    const uint32_t step = bytes == 1 ? 1 : 7;
    for (uint32_t v = 0; v <= max; v += step)
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < channels; ++k) codes.push_back(k == c || channels == 1 ? v : (c == 0 ? v / 3 : 0));
    const uint32_t grid = 17;
    if (channels == 3)
        for (uint32_t r = 0; r < grid; ++r)
            for (uint32_t g = 0; g < grid; ++g)
                for (uint32_t b = 0; b < grid; ++b)
                    for (uint32_t v : {r, g, b}) codes.push_back(v * max / (grid - 1));
    std::mt19937 random(1234);
    std::uniform_int_distribution<uint32_t> any(0, max);
    for (std::size_t i = 0; i < randomCount * std::size_t(channels); ++i) codes.push_back(any(random));
    // Pixels whole.
    codes.resize(codes.size() / std::size_t(channels) * std::size_t(channels));
    return codes;
}

// Packs codes (pixel after pixel) into a row of the format.
inline std::vector<unsigned char> PackCodes(const std::vector<uint32_t>& codes, int channels, int bytes,
                                            bool planar) {
    const std::size_t pixels = codes.size() / std::size_t(channels);
    std::vector<unsigned char> row(codes.size() * std::size_t(bytes));
    for (std::size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < channels; ++c) {
            const std::size_t sample =
                planar ? std::size_t(c) * pixels + i : i * std::size_t(channels) + std::size_t(c);
            const uint32_t v = codes[i * std::size_t(channels) + std::size_t(c)];
            if (bytes == 1) {
                row[sample] = static_cast<unsigned char>(v);
            } else {
                const uint16_t w = static_cast<uint16_t>(v);
                std::memcpy(&row[sample * 2], &w, 2);
            }
        }
    return row;
}

inline std::vector<uint32_t> UnpackCodes(const std::vector<unsigned char>& row, std::size_t pixels, int channels,
                                         int bytes, bool planar) {
    std::vector<uint32_t> codes(pixels * std::size_t(channels));
    for (std::size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < channels; ++c) {
            const std::size_t sample =
                planar ? std::size_t(c) * pixels + i : i * std::size_t(channels) + std::size_t(c);
            uint32_t v;
            if (bytes == 1) {
                v = row[sample];
            } else {
                uint16_t w;
                std::memcpy(&w, &row[sample * 2], 2);
                v = w;
            }
            codes[i * std::size_t(channels) + std::size_t(c)] = v;
        }
    return codes;
}

struct CodeErrors {
    double max = 0;
    std::size_t beyondOne = 0;  // samples more than one code off the exact value rounded
};

inline CodeErrors CompareCodes(const std::vector<uint32_t>& got, const std::vector<double>& exact, double outMax) {
    CodeErrors e;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const double d = std::fabs(double(got[i]) - exact[i] * outMax);
        e.max = std::max(e.max, d);
        // Against the exact value rounded, as an integer output would hold it.
        if (std::fabs(double(got[i]) - std::floor(exact[i] * outMax + 0.5)) > 1) ++e.beyondOne;
    }
    return e;
}

}  // namespace vyr_test
