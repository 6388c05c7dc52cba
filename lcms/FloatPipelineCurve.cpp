#include "lcms/FloatPipelineCurve.h"

#include <cmath>

#include "lcms/MatrixShaperCurves.h"

namespace vyr_internal::float_pipeline {

namespace {

bool IsIdentity(const cmsToneCurve* tone) {
    for (uint32_t code = 0; code <= 65535; ++code) {
        const double x = code / 65535.0;
        if (std::fabs(double(cmsEvalToneCurveFloat(tone, cmsFloat32Number(x))) - x) > 0.25 / 65535.0) return false;
    }
    return true;
}

// Little CMS evaluates a tabulated curve (one without segments) at its input
// rounded to a 16-bit code; a parametric or segmented one exactly. A
// tabulated curve answers alike on both sides of a code's middle.
bool IsTabulated(const cmsToneCurve* tone) {
    if (cmsGetToneCurveParametricType(tone) != 0) return false;
    for (uint32_t code = 1; code < 65535; code += 97) {
        const float below = cmsEvalToneCurveFloat(tone, cmsFloat32Number((code - 0.3) / 65535.0));
        const float above = cmsEvalToneCurveFloat(tone, cmsFloat32Number((code + 0.3) / 65535.0));
        if (below != above) return false;
    }
    return true;
}

}  // namespace

float CurveCentre(const cmsToneCurve* tone) {
    const cmsInt32Number type = cmsGetToneCurveParametricType(tone);
    const cmsFloat64Number* p = cmsGetToneCurveParams(tone);
    if (!p) return 0;
    switch (type) {
    case -3:
        // Y = (aX + b)^g + c for X >= -b/a, else c: the inverse rises from c.
        return float(p[3]);
    case -4: {
        // Y = (aX + b)^g for X >= d, else cX: Little CMS's inverse switches
        // branches at (ad + b)^g, where the curve may jump or bend.
        const double e = p[1] * p[4] + p[2];
        return e > 0 ? float(std::pow(e, p[0])) : 0.0f;
    }
    case -5:
        // Y = (aX + b)^g + e for X >= d, else cX + f: the power part starts
        // flat at e when ad + b is 0; else the inverse switches branches at cd + f.
        return std::fabs(p[1] * p[4] + p[2]) <= 1e-6 ? float(p[5]) : float(p[3] * p[4] + p[6]);
    default:
        return 0;
    }
}

bool SampleCurve(const cmsToneCurve* tone, ProgramTables* tables, Curve* curve) {
    using namespace matrix_shaper;
    *curve = Curve();
    if (IsIdentity(tone)) return true;
    const cmsUInt32Number entries = cmsGetToneCurveEstimatedTableEntries(tone);
    const cmsUInt16Number* values = cmsGetToneCurveEstimatedTable(tone);
    if (IsTabulated(tone) && entries >= 2 && entries <= 4096 && values) {
        auto* codes = reinterpret_cast<int32_t*>(tables->Allocate(entries + 1));
        if (!codes) return false;
        for (cmsUInt32Number i = 0; i < entries; ++i) codes[i] = values[i];
        codes[entries] = values[entries - 1];
        curve->kind = Curve::Table16;
        curve->codes = codes;
        curve->domain = entries - 1;
        return true;
    }
    if (IsTabulated(tone)) {
        float* table = tables->Allocate(65536);
        if (!table) return false;
        for (uint32_t code = 0; code <= 65535; ++code)
            table[code] = float(cmsEvalToneCurve16(tone, cmsUInt16Number(code)) / 65535.0);
        curve->kind = Curve::Codes16;
        curve->table = table;
        return true;
    }
    float* table = tables->Allocate(2 * kKnotCount);
    if (!table) return false;
    const double centre = CurveCentre(tone);
    for (std::size_t k = 0; k < kKnotCount; ++k) {
        table[k] = cmsEvalToneCurveFloat(tone, cmsFloat32Number(centre + KnotValue(k)));
        table[kKnotCount + k] = cmsEvalToneCurveFloat(tone, cmsFloat32Number(centre - KnotValue(k)));
    }
    curve->kind = Curve::Knots;
    curve->table = table;
    curve->centre = float(centre);
    return true;
}

}  // namespace vyr_internal::float_pipeline
