// Recognising a matrix/TRC pipeline and folding its matrices into one.
//
// Little CMS links two matrix/TRC profiles (RGB or gray) into input curves,
// a few matrix stages (the input profile's colorants, the adaptation or the
// black-point scaling between the two, the output profile's inverse
// colorants) and output curves. Evaluated one after another in floating
// point, the matrix stages are one affine map, which is computed here in
// double precision.
#pragma once

#include <lcms2.h>

struct MatrixShaperStages {
    int inputChannels = 0;   // 1 (gray) or 3 (RGB)
    int outputChannels = 0;  // 1 or 3
    const cmsToneCurve* inputCurves[3] = {};
    const cmsToneCurve* outputCurves[3] = {};
    // out[i] = sum_j matrix[i][j] * in[j] + offset[i], for the channels used.
    double matrix[3][3] = {};
    double offset[3] = {};
};

// True when the pipeline is curves, matrices, curves and nothing else, with 1
// or 3 channels on each side; then fills `stages` (the curves stay owned by
// the pipeline).
bool FoldMatrixShaper(const cmsPipeline* pipeline, MatrixShaperStages* stages);
