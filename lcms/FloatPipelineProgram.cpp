/*
 * Translates a Little CMS pipeline into the flat list of ops that the float evaluator runs.
 * BuildProgram walks the stages in order, checks that their channel counts join up and lets a
 * helper fill one op for each stage it keeps; curves at the front are then replaced by tables
 * indexed by the input code. Curve and CLUT values go into blocks chained in ProgramTables, and
 * the program holds bare pointers to them, so the blocks must outlive every copy of the program. A
 * failed build leaves its blocks with ProgramTables, whose destructor frees them.
 */
#include "lcms/FloatPipelineProgram.h"

#include <lcms2_plugin.h>

#include <cstring>

#include "lcms/FloatPipelineCurve.h"
#include "lcms/MatrixShaperCurves.h"

namespace vyr_internal::float_pipeline {

// Each block: the next block's address, then the floats (16-byte aligned).
struct TableBlock {
    void* next;
    // With 8-byte pointers this brings the header to 16 bytes, so the floats after it are aligned
    // as well as the block itself.
    void* pad;
};

ProgramTables::~ProgramTables() { FreeTables(context_, first_); }

float* ProgramTables::Allocate(std::size_t floats) {
    const std::size_t bytes = sizeof(TableBlock) + floats * sizeof(float);
    // Checked before the cast to 32 bits, which would otherwise wrap a large size into a small
    // block. With a 16-byte header, 256 floats need 1040 bytes.
    if (bytes > 0xFFFFFFF0u) return nullptr;
    auto* block = static_cast<TableBlock*>(_cmsMalloc(context_, cmsUInt32Number(bytes)));
    if (!block) return nullptr;
    block->next = first_;
    first_ = block;
    return reinterpret_cast<float*>(block + 1);
}

void* ProgramTables::Release() {
    void* chain = first_;
    // Emptying the chain leaves the destructor nothing to free; the caller now owns the blocks.
    first_ = nullptr;
    return chain;
}

void FreeTables(cmsContext context, void* chain) {
    while (chain) {
        // The link is read first because it lies inside the block about to be freed.
        void* next = static_cast<TableBlock*>(chain)->next;
        _cmsFree(context, chain);
        chain = next;
    }
}

namespace {

// The affine map being gathered from consecutive matrix stages, in double.
struct Affine {
    // out == 0 means that no matrix has been added. Column `in` of each row of m holds the offset.
    int in = 0, out = 0;
    double m[kMaxChannels][kMaxChannels + 1] = {};
};

bool AddMatrix(const cmsStage* stage, Affine* a) {
    const int cols = int(cmsStageInputChannels(stage)), rows = int(cmsStageOutputChannels(stage));
    const auto* data = static_cast<const _cmsStageMatrixData*>(cmsStageData(stage));
    if (!data || !data->Double || rows > kMaxChannels || cols > kMaxChannels) return false;
    if (a->out == 0) {
        // The first: the identity of its inputs.
        a->in = a->out = cols;
        for (int i = 0; i < cols; ++i) a->m[i][i] = 1;
    }
    if (cols != a->out) return false;
    Affine next;
    next.in = a->in;
    next.out = rows;
    // Applies the stage after the map in `a`: y = 2x + 1 followed by 3y + 4 gives 3 * 2 = 6 and 4
    // + 3 * 1 = 7, so 6x + 7. The result goes to `next` because every row still reads the old
    // a->m.
    for (int r = 0; r < rows; ++r) {
        next.m[r][a->in] = data->Offset ? data->Offset[r] : 0.0;
        for (int k = 0; k < cols; ++k) {
            const double m = data->Double[r * cols + k];
            for (int c = 0; c <= a->in; ++c) next.m[r][c] += m * a->m[k][c];
        }
    }
    *a = next;
    return true;
}

// False on failure; *identity tells curves that all map every code to itself.
bool AddCurves(const cmsStage* stage, ProgramTables* tables, Op* op, bool* identity) {
    const int n = int(cmsStageInputChannels(stage));
    const auto* data = static_cast<const _cmsStageToneCurvesData*>(cmsStageData(stage));
    if (!data || int(data->nCurves) != n || !data->TheCurves || n > kMaxChannels) return false;
    op->kind = Op::Curves;
    op->in = op->out = n;
    bool any = false;
    for (int c = 0; c < n; ++c) {
        if (!data->TheCurves[c] || !SampleCurve(data->TheCurves[c], tables, &op->curves[c])) return false;
        // The same curve on several channels is one table.
        for (int p = 0; p < c; ++p)
            if (data->TheCurves[p] == data->TheCurves[c] && op->curves[p].kind == op->curves[c].kind) {
                op->curves[c] = op->curves[p];
                break;
            }
        any = any || op->curves[c].kind != Curve::Identity;
    }
    *identity = !any;
    return true;
}

bool AddClut(const cmsStage* stage, ProgramTables* tables, Op* op) {
    const auto* data = static_cast<const _cmsStageCLutData*>(cmsStageData(stage));
    if (!data || !data->Params) return false;
    const cmsInterpParams* p = data->Params;
    const int in = int(p->nInputs), out = int(p->nOutputs);
    if ((in != 1 && in != 3 && in != 4) || out < 1 || out > kMaxChannels) return false;
    const bool trilinear = (p->dwFlags & CMS_LERP_FLAGS_TRILINEAR) != 0;
    if (trilinear && in != 3) return false;
    if (int(cmsStageInputChannels(stage)) != in || int(cmsStageOutputChannels(stage)) != out) return false;
    // Interpolation needs two neighbouring points on each axis, and domain is the point count less
    // one.
    for (int d = 0; d < in; ++d)
        if (p->nSamples[d] < 2) return false;
    // 32-bit words either way: float values, or 16-bit ones widened (which the
    // vector code gathers as they are).
    float* words = tables->Allocate(data->nEntries);
    if (!words) return false;
    if (data->HasFloatValues) {
        std::memcpy(words, data->Tab.TFloat, data->nEntries * sizeof(float));
        op->table = words;
    } else {
        auto* codes = reinterpret_cast<int32_t*>(words);
        for (cmsUInt32Number i = 0; i < data->nEntries; ++i) codes[i] = data->Tab.T[i];
        op->codes = codes;
    }
    op->kind = Op::Clut;
    op->in = in;
    op->out = out;
    op->trilinear = trilinear;
    // Little CMS: opta[0] is the output count, opta[i] the stride of input
    // in - 1 - i, so the first input varies slowest.
    for (int d = 0; d < in; ++d) {
        // Three inputs of 17 points and three outputs give opta 3, 51, 867, so stride becomes 867,
        // 51, 3 and each domain 16. The highest grid point starts at 16 * (867 + 51 + 3) = 14736,
        // and its three values end the 14739 entries.
        op->domain[d] = p->Domain[d];
        op->stride[d] = p->opta[in - 1 - d];
    }
    return true;
}

void EmitMatrix(const Affine& a, Op* op) {
    op->kind = Op::Matrix;
    op->in = a.in;
    op->out = a.out;
    for (int r = 0; r < a.out; ++r) {
        for (int c = 0; c <= a.in; ++c) op->matrix[r][c] = a.m[r][c];
    }
}

}  // namespace

bool BuildProgram(const cmsPipeline* pipeline, int inBytes, int outBytes, ProgramTables* tables,
                  Program* program) {
    if (!pipeline || !tables || !program) return false;
    // Built in a local, so *program is untouched when the build fails.
    Program prog;
    prog.inChannels = int(cmsPipelineInputChannels(pipeline));
    prog.outChannels = int(cmsPipelineOutputChannels(pipeline));
    if (prog.inChannels < 1 || prog.inChannels > kMaxChannels || prog.outChannels < 1 ||
        prog.outChannels > kMaxChannels)
        return false;
    prog.inputMax = inBytes == 1 ? 255.0f : 65535.0f;
    prog.outBytes = outBytes;

    // Matrix ops leave their entry null; only the entry of a leading curve set is read later.
    const cmsStage* opStage[kMaxOps] = {};  // the stage each op comes from
    Affine affine;
    int channels = prog.inChannels;
    auto flushMatrix = [&]() {
        // An empty map needs no op, so flushing with nothing pending succeeds even when the
        // program is full.
        if (affine.out == 0) return true;
        if (prog.ops == kMaxOps) return false;
        EmitMatrix(affine, &prog.op[prog.ops++]);
        affine = Affine();
        return true;
    };
    for (const cmsStage* stage = cmsPipelineGetPtrToFirstStage(pipeline); stage; stage = cmsStageNext(stage)) {
        if (int(cmsStageInputChannels(stage)) != channels) return false;
        const cmsStageSignature type = cmsStageType(stage);
        if (type == cmsSigMatrixElemType) {
            // One op per stage, as Little CMS evaluates it: in double, the
            // result rounded to float.
            if (!AddMatrix(stage, &affine) || !flushMatrix()) return false;
            channels = int(cmsStageOutputChannels(stage));
            continue;
        }
        if (!flushMatrix()) return false;
        if (type == cmsSigIdentityElemType) continue;
        // Checked before the stage is examined, so even a curve set that would be dropped needs a
        // free slot.
        if (prog.ops == kMaxOps) return false;
        Op& op = prog.op[prog.ops];
        // A dropped curve set leaves its data in this slot without advancing prog.ops, so the slot
        // is reset.
        op = Op();
        bool ok = false, drop = false;
        switch (type) {
        case cmsSigCurveSetElemType:
            ok = AddCurves(stage, tables, &op, &drop);
            break;
        case cmsSigCLutElemType:
            ok = AddClut(stage, tables, &op);
            break;
        case cmsSigLab2XYZElemType:
        case cmsSigXYZ2LabElemType:
            ok = channels == 3 && int(cmsStageOutputChannels(stage)) == 3;
            op.kind = type == cmsSigLab2XYZElemType ? Op::Lab2Xyz : Op::Xyz2Lab;
            op.in = op.out = 3;
            break;
        case cmsSigClipNegativesElemType:
            ok = true;
            op.kind = Op::ClipNegatives;
            op.in = op.out = channels;
            break;
        default:
            // One unknown stage refuses the whole pipeline, since skipping it would change the
            // colours.
            return false;
        }
        if (!ok) return false;
        channels = int(cmsStageOutputChannels(stage));
        // Identity curves are checked like other stages but get no op, as they change no value.
        if (!drop) opStage[prog.ops++] = stage;
    }
    if (!flushMatrix()) return false;
    if (channels != prog.outChannels) return false;

    // Leading curves on integer codes: their value at every code.
    if (prog.ops > 0 && prog.op[0].kind == Op::Curves) {
        const std::size_t entries = inBytes == 1 ? 256 : 65536;
        const auto* data = static_cast<const _cmsStageToneCurvesData*>(cmsStageData(opStage[0]));
        for (int c = 0; c < prog.inChannels; ++c) {
            // Channels that share a curve object share its table: for curves A, B, A the third
            // channel takes the first one's table and nothing is allocated.
            for (int p = 0; p < c; ++p)
                if (data->TheCurves[p] == data->TheCurves[c]) prog.inputCodes[c] = prog.inputCodes[p];
            if (prog.inputCodes[c]) continue;
            float* table = tables->Allocate(entries);
            if (!table) return false;
            matrix_shaper::SampleInputCurve(data->TheCurves[c], entries, table);
            prog.inputCodes[c] = table;
        }
        // The tables now do the work of op 0, so the rest move down one place: of four ops, 1 to 3
        // become 0 to 2. opStage is not shifted and no longer matches the ops after this.
        for (int i = 1; i < prog.ops; ++i) prog.op[i - 1] = prog.op[i];
        --prog.ops;
    }
    *program = prog;
    return true;
}

}  // namespace vyr_internal::float_pipeline
