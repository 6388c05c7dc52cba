/*
 * Plugs a float evaluator for curves-matrix-curves pipelines into Little CMS. When a transform is
 * created, Factory checks its flags and formats, folds the pipeline and has BuildData sample the
 * curves into tables; answering FALSE leaves the transform to Little CMS. Worker then takes pixels
 * in blocks through three steps: unpack samples into planes of integer codes, evaluate the kernel,
 * pack the resulting codes. The data built by BuildData is only read by Worker, whose code planes
 * live on its own stack, and FreeData releases it with the transform.
 */
#include "lcms/MatrixShaperPlugin.h"

#include <lcms2_plugin.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "host/utils/VYRCpu.h"
#include "lcms/FloatPipelineCurve.h"
#include "lcms/LittleCmsContext.h"
#include "lcms/MatrixShaperCurves.h"
#include "lcms/MatrixShaperEval.h"
#include "lcms/MatrixShaperFold.h"
#include "lcms/MatrixShaperLayout.h"

namespace vyr_internal {

using namespace matrix_shaper;

namespace {

// BuildData stamps this into the data, and IsMatrixShaperTransform looks for it to recognise a
// transform that Factory claimed.
constexpr uint32_t kMagic = 0x4D534850u;  // 'MSHP'
// Pixels per evaluation. Worker keeps six planes of this many 32-bit codes on the stack: 6 * 512 *
// 4 = 12288 bytes, so raising it raises stack use.
constexpr std::size_t kBlock = 512;

// What a claimed transform keeps: the layouts, the evaluator's constants and
// the curve tables. They are part of the engine transform and, like the rest
// of it, come from the context's allocator and go with the transform.
struct MatrixShaperData {
    uint32_t magic;
    MatrixShaperLayout in;
    MatrixShaperLayout out;
    MatrixShaperKernel kernel;
    void* tables;
    void* curveTables;  // the output curves' (float_pipeline::ProgramTables)
};

// Little CMS calls this with the transform's context, and BuildData calls it when an output curve
// fails. The tables go first because their pointers are stored in the record itself.
void FreeData(cmsContext context, void* data) {
    auto* d = static_cast<MatrixShaperData*>(data);
    if (!d) return;
    _cmsFree(context, d->tables);
    float_pipeline::FreeTables(context, d->curveTables);
    _cmsFree(context, d);
}

// Interleaved pixels of exactly three samples, which the vector row forms move.
bool IsRgb(const MatrixShaperLayout& layout) {
    return !layout.planar && layout.channels == 3 && layout.extra == 0;
}

// Interleaved 8-bit pixels of three colour samples and one extra (B,G,R,X).
bool IsQuad8(const MatrixShaperLayout& layout) {
    return !layout.planar && layout.channels == 3 && layout.extra == 1 && layout.bytes == 1;
}

// Unpacks `count` pixels starting at pixel `first`. A vector form may convert only a leading part
// and returns how many it did; the scalar reader finishes the rest. If it returns 480 of 500, the
// scalar call starts at first + 480 for 20 pixels. Planar, gray and other layouts leave `done` at
// 0, so the scalar reader does everything.
void ReadCodes(bool vector, const MatrixShaperLayout& layout, const unsigned char* line, std::size_t planeBytes,
               std::size_t first, std::size_t count, std::size_t readable, uint32_t* const planes[3]) {
    std::size_t done = 0;
#if defined(VYR_LCMS_HAVE_AVX2)
    // The vector forms take a pointer already advanced to `first`, at 3, 6 or 4 bytes per pixel
    // (first = 512 gives 1536, 3072 or 2048), while the scalar reader takes the start of the line
    // and a pixel index.
    if (vector && IsRgb(layout))
        done = layout.bytes == 1 ? ReadRgb8Avx2(layout, line + 3 * first, count, readable, planes)
                                 : ReadRgb16Avx2(layout, line + 6 * first, count, readable, planes);
    else if (vector && IsQuad8(layout))
        done = ReadQuad8Avx2(layout, line + 4 * first, count, planes);
#else
    (void)vector;
    (void)readable;
#endif
    uint32_t* const rest[3] = {planes[0] + done, planes[1] + done, planes[2] + done};
    ReadMatrixShaperCodes(layout, line, planeBytes, first + done, count - done, rest);
}

// Mirror of ReadCodes: the vector form packs a leading run and the scalar writer continues at
// first + done, with the plane pointers moved on by the same amount.
void WriteCodes(bool vector, const MatrixShaperLayout& layout, unsigned char* line, std::size_t planeBytes,
                std::size_t first, std::size_t count, const uint32_t* const planes[3]) {
    std::size_t done = 0;
#if defined(VYR_LCMS_HAVE_AVX2)
    if (vector && IsRgb(layout))
        done = layout.bytes == 1 ? WriteRgb8Avx2(layout, line + 3 * first, count, planes)
                                 : WriteRgb16Avx2(layout, line + 6 * first, count, planes);
    else if (vector && IsQuad8(layout))
        done = WriteQuad8Avx2(layout, line + 4 * first, count, planes);
#else
    (void)vector;
#endif
    const uint32_t* const rest[3] = {planes[0] + done, planes[1] + done, planes[2] + done};
    WriteMatrixShaperCodes(layout, line, planeBytes, first + done, count - done, rest);
}

void Worker(struct _cmstransform_struct* transform, const void* input, void* output,
            cmsUInt32Number pixelsPerLine, cmsUInt32Number lineCount, const cmsStride* stride) {
    const auto* d = static_cast<const MatrixShaperData*>(_cmsGetTransformUserData(transform));
    const bool copyExtras = (_cmsGetTransformFlags(transform) & cmsFLAGS_COPY_ALPHA) != 0;
    const VYRCpuLevel level = VYRCpuGetLevel();
    // The evaluator and the `vector` flag for packing come from the same CPU level.
    const MatrixShaperEvalFn evaluate = MatrixShaperEvaluator(level);
    const bool vector = level >= VYRCpu_AVX2;

    uint32_t codesIn[3][kBlock];
    uint32_t codesOut[3][kBlock];
    uint32_t* const inPlanes[3] = {codesIn[0], codesIn[1], codesIn[2]};
    uint32_t* const outPlanes[3] = {codesOut[0], codesOut[1], codesOut[2]};
    // A gray input feeds its one plane to all three columns of the matrix
    // (the other two are zero); a gray output takes the first row.
    const uint32_t* const kernelIn[3] = {codesIn[0], codesIn[d->in.channels == 3 ? 1 : 0],
                                         codesIn[d->in.channels == 3 ? 2 : 0]};
    const uint32_t* const written[3] = {codesOut[0], codesOut[1], codesOut[2]};

    // Lines of one pixel each (TranslateColors hands its colours so):
    // a block of lines at a time, one pixel from each.
    if (pixelsPerLine == 1 && !d->in.planar && !d->out.planar) {
        // With 1000 one-pixel lines this makes two evaluations, of 512 and 488 pixels, where the
        // general loop below would make 1000 evaluations of one pixel.
        for (std::size_t first = 0; first < lineCount; first += kBlock) {
            const std::size_t count = std::min<std::size_t>(kBlock, lineCount - first);
            for (std::size_t j = 0; j < count; ++j) {
                uint32_t* const at[3] = {codesIn[0] + j, codesIn[1] + j, codesIn[2] + j};
                // Each line holds just pixel 0, so the pixel index is 0 and the count 1. The plane
                // distance can be 0 because planar layouts were excluded above.
                ReadMatrixShaperCodes(d->in, static_cast<const unsigned char*>(input) + (first + j) * stride->BytesPerLineIn,
                                      0, 0, 1, at);
            }
            evaluate(d->kernel, kernelIn, outPlanes, count);
            for (std::size_t j = 0; j < count; ++j) {
                const unsigned char* inLine = static_cast<const unsigned char*>(input) + (first + j) * stride->BytesPerLineIn;
                unsigned char* outLine = static_cast<unsigned char*>(output) + (first + j) * stride->BytesPerLineOut;
                if (copyExtras) CopyMatrixShaperExtras(d->in, inLine, d->out, outLine, 1);
                const uint32_t* const at[3] = {codesOut[0] + j, codesOut[1] + j, codesOut[2] + j};
                WriteMatrixShaperCodes(d->out, outLine, 0, 0, 1, at);
            }
        }
        return;
    }
    for (cmsUInt32Number y = 0; y < lineCount; ++y) {
        const unsigned char* inLine =
            static_cast<const unsigned char*>(input) + std::size_t(y) * stride->BytesPerLineIn;
        unsigned char* outLine = static_cast<unsigned char*>(output) + std::size_t(y) * stride->BytesPerLineOut;
        for (std::size_t first = 0; first < pixelsPerLine; first += kBlock) {
            const std::size_t count = std::min<std::size_t>(kBlock, pixelsPerLine - first);
            // The last size argument is what remains of the line, which can exceed `count`: a
            // 1000-pixel line gives count 512 with 1000 readable, then 488 with 488.
            ReadCodes(vector, d->in, inLine, stride->BytesPerPlaneIn, first, count, pixelsPerLine - first,
                      inPlanes);
            evaluate(d->kernel, kernelIn, outPlanes, count);
            if (copyExtras)
                CopyMatrixShaperExtras(d->in, d->in.Sample(inLine, 0, first, 0), d->out,
                                       const_cast<unsigned char*>(d->out.Sample(outLine, 0, first, 0)),
                                       count);
            // Colours are packed after the extras are copied. When converting in place, packing
            // first could overwrite source extras not yet copied, whereas the source colours are
            // already held in codesIn.
            WriteCodes(vector, d->out, outLine, stride->BytesPerPlaneOut, first, count, written);
        }
    }
}

// Builds the claimed transform's data; null when memory runs out.
MatrixShaperData* BuildData(cmsContext context, const MatrixShaperStages& stages, const MatrixShaperLayout& in,
                            const MatrixShaperLayout& out) {
    // One float per possible input code, so evaluation can index by code. Three 16-bit channels
    // need 3 * 65536 = 196608 floats, or 786432 bytes.
    const std::size_t inputEntries = in.bytes == 1 ? 256 : 65536;
    const std::size_t floats = std::size_t(stages.inputChannels) * inputEntries;
    float_pipeline::ProgramTables curveTables(context);
    auto* d = static_cast<MatrixShaperData*>(_cmsMalloc(context, cmsUInt32Number(sizeof(MatrixShaperData))));
    if (!d) return nullptr;
    // Value-initialisation leaves both table pointers null, so FreeData can be called on a partly
    // built record.
    new (d) MatrixShaperData();
    d->magic = kMagic;
    d->in = in;
    d->out = out;
    d->tables = _cmsMalloc(context, cmsUInt32Number(floats * sizeof(float)));
    if (!d->tables) {
        _cmsFree(context, d);
        return nullptr;
    }
    float* next = static_cast<float*>(d->tables);
    MatrixShaperKernel& k = d->kernel;
    for (int c = 0; c < stages.inputChannels; ++c) {
        SampleInputCurve(stages.inputCurves[c], inputEntries, next);
        // `next` advances only when the new table is kept. With three equal 8-bit curves, red
        // fills entries 0 to 255, green is sampled into 256 to 511 and found equal, so it points
        // at red's table; blue is then sampled over those same entries. The block is sized for the
        // case of no sharing.
        k.input[c] = next;
        // The same curve on several channels (most RGB profiles) is one table.
        for (int p = 0; p < c; ++p)
            if (std::memcmp(k.input[p], next, inputEntries * sizeof(float)) == 0) {
                k.input[c] = k.input[p];
                break;
            }
        if (k.input[c] == next) next += inputEntries;
    }
    // A gray input has one table; the other slots point to it so that they hold valid addresses,
    // while their matrix columns are zero.
    for (int c = stages.inputChannels; c < 3; ++c) k.input[c] = k.input[0];
    for (int c = 0; c < stages.outputChannels; ++c) {
        if (!float_pipeline::SampleCurve(stages.outputCurves[c], &curveTables, &k.output[c])) {
            FreeData(context, d);
            return nullptr;
        }
        for (int p = 0; p < c; ++p)
            if (stages.outputCurves[p] == stages.outputCurves[c]) k.output[c] = k.output[p];
    }
    for (int c = stages.outputChannels; c < 3; ++c) k.output[c] = k.output[0];
    for (int r = 0; r < 3; ++r) {
        // For a gray output all three rows repeat row 0, matching the output curves repeated
        // above, so the unused planes still get defined values.
        const int row = r < stages.outputChannels ? r : 0;
        for (int c = 0; c < 3; ++c)
            k.matrix[r][c] = c < stages.inputChannels ? float(stages.matrix[row][c]) : 0.0f;
        // The fourth column holds the row's offset, giving out = m0*a + m1*b + m2*c + offset.
        k.matrix[r][3] = float(stages.offset[row]);
    }
    // Outputs read at a 16-bit code take the stages one by one (MatrixShaperEval.h).
    bool readsCodes = false;
    for (int c = 0; c < 3; ++c)
        readsCodes = readsCodes || k.output[c].kind == float_pipeline::Curve::Table16 ||
                     k.output[c].kind == float_pipeline::Curve::Codes16;
    // Stage-by-stage evaluation needs both an output curve of a 16-bit kind and a fold that allows
    // it. Otherwise the stage count is 0 and the copy loop below does nothing.
    k.stagewise = readsCodes && stages.stagewise;
    k.stageCount = k.stagewise ? stages.stageCount : 0;
    for (int s = 0; s < k.stageCount; ++s) {
        const MatrixShaperStage& st = stages.stages[s];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) k.stages[s][r][c] = st.matrix[r][c];
            k.stages[s][r][3] = st.offset[r];
        }
    }
    // The largest code of the output sample size.
    k.scale = out.bytes == 1 ? 255.0f : 65535.0f;
    // The output tables pass to the record only here, after the last step that can fail.
    d->curveTables = curveTables.Release();
    return d;
}

// Decides whether to claim a transform. The worker, data and free function are set only once
// everything has succeeded, so a refusal leaves the caller's values untouched.
cmsBool Factory(_cmsTransform2Fn* worker, void** userData, _cmsFreeUserDataFn* freeUserData,
                cmsPipeline** pipeline, cmsUInt32Number* inputFormat, cmsUInt32Number* outputFormat,
                cmsUInt32Number* flags) {
    if (!pipeline || !*pipeline) return FALSE;
    // A gamut check needs the stock worker.
    if (*flags & (cmsFLAGS_GAMUTCHECK | cmsFLAGS_NULLTRANSFORM)) return FALSE;
    MatrixShaperLayout in, out;
    if (!DescribeMatrixShaperLayout(*inputFormat, &in) || !DescribeMatrixShaperLayout(*outputFormat, &out))
        return FALSE;
    // Extra planes copied are left to the stock worker.
    if ((*flags & cmsFLAGS_COPY_ALPHA) && ((in.planar && in.extra) || (out.planar && out.extra))) return FALSE;
    MatrixShaperStages stages;
    if (!FoldMatrixShaper(*pipeline, &stages)) return FALSE;
    // Worker picks its planes by the layout's channel count while the tables and matrix follow the
    // pipeline's, so the two must agree.
    if (stages.inputChannels != in.channels || stages.outputChannels != out.channels) return FALSE;
    // The factory signature carries no context, so the library's own is used. It has to be the one
    // the plug-in is registered in, because FreeData is later given the transform's context to
    // free with.
    MatrixShaperData* d = BuildData(VYRLittleCmsContext(), stages, in, out);
    if (!d) return FALSE;
    *worker = Worker;
    *userData = d;
    *freeUserData = FreeData;
    return TRUE;
}

// Little CMS takes a transform plug-in that expects a version below 2080 to use the older worker
// signature without strides, so this number must not be lowered. The null ends the chain after
// this one record.
cmsPluginTransform g_plugin = {
    {cmsPluginMagicNumber, 2080, cmsPluginTransformSig, nullptr},
    {nullptr},
};

}  // namespace

void* MatrixShaperPluginChain() {
    // Brace initialisation can only reach the union's first member, the older factory type, so the
    // factory is assigned here. Repeated calls store the same value.
    g_plugin.factories.xform = Factory;
    return &g_plugin;
}

bool IsMatrixShaperTransform(cmsHTRANSFORM transform) {
    // The context is compared before the user data is read, so data belonging to transforms of
    // other contexts is not interpreted as this record.
    if (!transform || cmsGetTransformContextID(transform) != VYRLittleCmsContext()) return false;
    const auto* d = static_cast<const MatrixShaperData*>(
        _cmsGetTransformUserData(static_cast<struct _cmstransform_struct*>(transform)));
    return d && d->magic == kMagic;
}

}  // namespace vyr_internal
