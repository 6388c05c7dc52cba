// Recognising a matrix/TRC pipeline and folding its matrices into one.
//
// Little CMS links two matrix/TRC profiles (RGB or gray) into input curves,
// a few matrix stages (the input profile's colorants, the adaptation or the
// black-point scaling between the two, the output profile's inverse
// colorants) and output curves. Evaluated one after another in floating
// point, the matrix stages are one affine map, which is computed here in
// double precision.
//
// The stages are kept as well, as Little CMS evaluates them even without
// optimisation (cmsFLAGS_NOOPTIMIZE): before it evaluates a pipeline it joins
// each two adjacent 3 x 3 matrix stages without offsets into one (their
// product in double precision), drops a product within 1e-5 of the identity,
// and stops joining at the first adjacent pair it cannot join; then it
// evaluates each stage left in double precision and rounds its result to
// float (see MatrixShaperEval.h).
#pragma once

#include <lcms2.h>

// One matrix stage of the pipeline: out[r] = sum_c matrix[r][c] * in[c] +
// offset[r] for r < outputs, c < inputs; the rest of the 3 x 3 is zero.
struct MatrixShaperStage {
    int inputs = 0, outputs = 0;
    bool offsets = false;  // whether the stage has offsets (even zero ones)
    double matrix[3][3] = {};
    double offset[3] = {};
};

constexpr int kMaxMatrixShaperStages = 6;

struct MatrixShaperStages {
    int inputChannels = 0;   // 1 (gray) or 3 (RGB)
    int outputChannels = 0;  // 1 or 3
    const cmsToneCurve* inputCurves[3] = {};
    const cmsToneCurve* outputCurves[3] = {};
    // out[i] = sum_j matrix[i][j] * in[j] + offset[i], for the channels used.
    double matrix[3][3] = {};
    double offset[3] = {};
    // The matrix stages as Little CMS evaluates them, first to last (possibly
    // none); `stagewise` false when the pipeline has more than
    // kMaxMatrixShaperStages of them (only the folded map then).
    bool stagewise = false;
    int stageCount = 0;
    MatrixShaperStage stages[kMaxMatrixShaperStages];
};

// True when the pipeline is curves, matrices, curves and nothing else, with 1
// or 3 channels on each side; then fills `stages` (the curves stay owned by
// the pipeline).
bool FoldMatrixShaper(const cmsPipeline* pipeline, MatrixShaperStages* stages);
