/*
 * Walks a pipeline once, from its input curves through its matrix stages to its output curves, and
 * refuses it at the first stage that does not fit. Each matrix stage is both multiplied into the
 * running affine map and recorded on its own. The recorded list is then shortened by joining
 * stages, which leaves the folded map as it was.
 */
#include "lcms/MatrixShaperFold.h"

#include <lcms2_plugin.h>

#include <cmath>

namespace {

// Hands out pointers into the stage's own data, so they last no longer than the pipeline. A null
// curve can end the loop with `curves` partly filled; the caller then drops its local result.
bool CurvesOf(cmsStage* stage, int channels, const cmsToneCurve** curves) {
    if (!stage || cmsStageType(stage) != cmsSigCurveSetElemType) return false;
    if (int(cmsStageInputChannels(stage)) != channels || int(cmsStageOutputChannels(stage)) != channels)
        return false;
    const auto* data = static_cast<const _cmsStageToneCurvesData*>(cmsStageData(stage));
    if (!data || int(data->nCurves) != channels || !data->TheCurves) return false;
    for (int i = 0; i < channels; ++i) {
        if (!data->TheCurves[i]) return false;
        curves[i] = data->TheCurves[i];
    }
    return true;
}

// Little CMS's joining of adjacent matrix stages (see MatrixShaperFold.h).
int JoinAsLittleCmsDoes(MatrixShaperStage* stages, int count) {
    // i never advances: a product stays at its place to be paired with the stage after it, so
    // three joinable stages shrink to two and then one.
    for (int i = 0; i + 1 < count;) {
        const MatrixShaperStage &first = stages[i], &second = stages[i + 1];
        if (first.offsets || second.offsets || first.inputs != 3 || first.outputs != 3 || second.inputs != 3 ||
            second.outputs != 3)
            break;
        MatrixShaperStage product;
        product.inputs = product.outputs = 3;
        bool identity = true;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                // The second stage multiplies from the left because the first acts on the input
                // first. The result goes to a separate object, as `first` and `second` refer into
                // the array being rewritten.
                product.matrix[r][c] = second.matrix[r][0] * first.matrix[0][c] +
                                       second.matrix[r][1] * first.matrix[1][c] +
                                       second.matrix[r][2] * first.matrix[2][c];
                identity = identity && std::fabs(product.matrix[r][c] - (r == c ? 1.0 : 0.0)) < double(0.00001f);
            }
        const int removed = identity ? 2 : 1;
        if (!identity) stages[i] = product;
        // Closes the gap. With four stages, a product at 0 moves stages 2 and 3 to 1 and 2; an
        // identity moves them to 0 and 1.
        for (int k = i + (identity ? 0 : 1); k + removed < count; ++k) stages[k] = stages[k + removed];
        count -= removed;
    }
    return count;
}

}  // namespace

bool FoldMatrixShaper(const cmsPipeline* pipeline, MatrixShaperStages* stages) {
    if (!pipeline || !stages) return false;
    const int in = int(cmsPipelineInputChannels(pipeline));
    const int out = int(cmsPipelineOutputChannels(pipeline));
    if ((in != 1 && in != 3) || (out != 1 && out != 3)) return false;

    // Filled locally, so `*stages` is untouched whenever the result is false.
    MatrixShaperStages folded;
    folded.inputChannels = in;
    folded.outputChannels = out;
    cmsStage* stage = cmsPipelineGetPtrToFirstStage(pipeline);
    if (!CurvesOf(stage, in, folded.inputCurves)) return false;

    // The affine map so far: `rows` outputs of the `in` inputs.
    int rows = in, count = 0;
    for (int i = 0; i < 3; ++i) folded.matrix[i][i] = 1.0;
    for (stage = cmsStageNext(stage); stage && cmsStageType(stage) == cmsSigMatrixElemType;
         stage = cmsStageNext(stage)) {
        const int cols = int(cmsStageInputChannels(stage));
        const int next = int(cmsStageOutputChannels(stage));
        // Each stage must take exactly what the one before it gave, and the 3 x 3 arrays bound its
        // outputs.
        if (cols != rows || next < 1 || next > 3) return false;
        const auto* data = static_cast<const _cmsStageMatrixData*>(cmsStageData(stage));
        if (!data || !data->Double) return false;
        double matrix[3][3] = {}, offset[3] = {};
        MatrixShaperStage own;
        own.inputs = cols;
        own.outputs = next;
        own.offsets = data->Offset != nullptr;
        for (int r = 0; r < next; ++r) {
            double o = data->Offset ? data->Offset[r] : 0.0;
            own.offset[r] = o;
            for (int k = 0; k < cols; ++k) {
                const double m = data->Double[r * cols + k];
                own.matrix[r][k] = m;
                // The earlier offset passes through this stage's coefficients: an offset of 0.1
                // followed by a gain of 2 and an offset of 0.3 folds to 2x + 0.5.
                o += m * folded.offset[k];
                for (int c = 0; c < in; ++c) matrix[r][c] += m * folded.matrix[k][c];
            }
            offset[r] = o;
        }
        // Copied only after all rows are done, since each row reads the previous map.
        for (int r = 0; r < 3; ++r) {
            folded.offset[r] = offset[r];
            for (int c = 0; c < 3; ++c) folded.matrix[r][c] = matrix[r][c];
        }
        if (count < kMaxMatrixShaperStages) folded.stages[count] = own;
        // Counts stages past the array's end too, which is how the test after the loop learns that
        // the list is incomplete; the folded map still includes them.
        ++count;
        rows = next;
    }
    folded.stagewise = count <= kMaxMatrixShaperStages;
    folded.stageCount = folded.stagewise ? JoinAsLittleCmsDoes(folded.stages, count) : 0;
    if (rows != out) return false;
    if (!CurvesOf(stage, out, folded.outputCurves)) return false;
    if (cmsStageNext(stage)) return false;
    *stages = folded;
    return true;
}
