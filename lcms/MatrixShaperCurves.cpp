/*
 * Turns knot indices into curve positions by building floats from their bits, and samples a tone
 * curve at evenly spaced inputs.
 */
#include "lcms/MatrixShaperCurves.h"

#include <cstring>

namespace vyr_internal::matrix_shaper {

static_assert(sizeof(float) == sizeof(uint32_t), "IEEE single-precision floats");

double KnotValue(std::size_t k) {
    // Knot 0 is 2^-40, giving 0; knot 128 is one exponent up, 2^-39, giving 2^-40.
    const uint32_t bits = kKnotFirstBits + (uint32_t(k) << kKnotFractionBits);
    float knot;
    std::memcpy(&knot, &bits, sizeof knot);
    return double(knot) - double(kKnotBias);
}

void SampleInputCurve(const cmsToneCurve* curve, std::size_t entries, float* table) {
    const double last = double(entries - 1);
    for (std::size_t i = 0; i < entries; ++i)
        table[i] = cmsEvalToneCurveFloat(curve, cmsFloat32Number(double(i) / last));
}

}  // namespace vyr_internal::matrix_shaper
