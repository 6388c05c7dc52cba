// The tables through which the float evaluator reads a pipeline's curves,
// sampled from Little CMS's own evaluation of each curve.
//
// - A tabulated curve Little CMS evaluates at its input rounded to a 16-bit
//   code (cmsEvalToneCurveFloat), interpolating its 16-bit table in fixed
//   point: the evaluator keeps the table and does the same arithmetic, so it
//   gives the same value whatever the table's shape (decreasing,
//   non-monotonic, flat, 2 to 4096 entries, or the inverse Little CMS built of
//   another curve, which then picks the same preimage).
// - A parametric or segmented curve Little CMS evaluates exactly: it is
//   sampled at knots spaced by the distance from a centre, 128 per octave of
//   that distance (MatrixShaperCurves.h), and interpolated. The centre is
//   where the curve is steepest or breaks: where an inverted power curve
//   starts (0, or the lifted black of ICC types 2 and 4, Little CMS's -3 and
//   -5), so that its steep start is followed as closely as a plain gamma's
//   start at 0; or, for the inverses of ICC types 3 and 4 with a linear
//   segment, where Little CMS's inverse switches from one part to the other,
//   so that no knot interval spans a jump or a bend.
// - A curve that maps every 16-bit code to itself is left out.
#pragma once

#include <cstddef>

#include <lcms2.h>

#include "lcms/FloatPipelineProgram.h"

namespace vyr_internal::float_pipeline {

// Fills `curve` for `tone`, its tables from `tables`; false when memory runs out.
bool SampleCurve(const cmsToneCurve* tone, ProgramTables* tables, Curve* curve);

// The knots' centre for `tone` (see above).
float CurveCentre(const cmsToneCurve* tone);

}  // namespace vyr_internal::float_pipeline
