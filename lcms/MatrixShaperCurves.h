// The tables through which the evaluators read a pipeline's curves, sampled
// from Little CMS's own evaluation of each curve (parametric curves from
// their parameters, sampled curves by the profile's linear interpolation).
//
// Input curves: one value per input code (256 or 65536), exact at every code.
//
// Parametric curves on float values (FloatPipelineCurve.h): knots at the
// distances from a centre whose float representation,
// after a bias of 2^-40 is added, has its low 16 bits clear: 128 knots per
// octave from 2^-40 up to 2, evenly spaced within each octave. An octave's
// knots are as dense relative to the value as the next octave's, so the
// inverse of a gamma curve, whose slope grows without bound towards black, is
// followed as closely near black as near white (about 2e-6 of the value for
// gamma 1/2.2), and the bias makes the first octave a plain linear stretch
// from 0. A value's knot index and the fraction between two knots come
// straight from its bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include <lcms2.h>

namespace vyr_internal::matrix_shaper {

constexpr float kKnotBias = 0x1p-40f;
constexpr int kKnotFractionBits = 16;             // low bits below a knot
constexpr uint32_t kKnotFirstBits = 0x2B800000u;  // the bits of 2^-40
constexpr uint32_t kKnotFirst = kKnotFirstBits >> kKnotFractionBits;
constexpr uint32_t kKnotLastBits = 0x3FFFFFFFu;   // the largest float below 2
constexpr std::size_t kKnotCount = ((0x40000000u - kKnotFirstBits) >> kKnotFractionBits) + 1;

// The linear value of knot k (the knot's float less the bias), exact in double.
double KnotValue(std::size_t k);

// Fills `table` (entries values) with the curve at code / (entries - 1).
void SampleInputCurve(const cmsToneCurve* curve, std::size_t entries, float* table);


}  // namespace vyr_internal::matrix_shaper
