/*
 * Offers Little CMS a transform factory that takes over a transform when its pipeline can be
 * turned into a float program. Factory checks the flags, layouts and stages, builds the program
 * and hands over a FloatPipelineData as the transform's user data, together with Worker and
 * FreeData. On each call Worker reads pixels into planes of integer codes, runs the evaluator on a
 * block of them and writes the resulting codes in the output layout. Worker only reads the user
 * data, which stays as Factory filled it until FreeData.
 */
#include "lcms/FloatPipelinePlugin.h"

#include <lcms2_plugin.h>

#include <algorithm>
#include <new>

#include "host/utils/VYRCpu.h"
#include "lcms/FloatPipelineEval.h"
#include "lcms/FloatPipelineProgram.h"
#include "lcms/LittleCmsContext.h"
#include "lcms/MatrixShaperFold.h"
#include "lcms/MatrixShaperLayout.h"

namespace vyr_internal {

using float_pipeline::Program;

namespace {

constexpr uint32_t kMagic = 0x46505050u;  // 'FPPP'
constexpr std::size_t kBlock = kFloatPipelineBlock;

// What a claimed transform keeps; from the context's allocator, freed with the transform.
struct FloatPipelineData {
    // Kept first, so that IsFloatPipelineTransform looks at no more than the leading four bytes of
    // user data that another plug-in may have set.
    uint32_t magic;
    MatrixShaperLayout in;
    MatrixShaperLayout out;
    Program program;
    void* tables;
};

void FreeData(cmsContext context, void* data) {
    auto* d = static_cast<FloatPipelineData*>(data);
    if (!d) return;
    // The chain's address lives in d, so the tables go before d itself.
    float_pipeline::FreeTables(context, d->tables);
    _cmsFree(context, d);
}

void Worker(struct _cmstransform_struct* transform, const void* input, void* output,
            cmsUInt32Number pixelsPerLine, cmsUInt32Number lineCount, const cmsStride* stride) {
    const auto* d = static_cast<const FloatPipelineData*>(_cmsGetTransformUserData(transform));
    const bool copyExtras = (_cmsGetTransformFlags(transform) & cmsFLAGS_COPY_ALPHA) != 0;
    const FloatPipelineEvalFn evaluate = FloatPipelineEvaluator(VYRCpuGetLevel());

    uint32_t codesIn[4][kBlock];
    uint32_t codesOut[4][kBlock];
    uint32_t* const inPlanes[4] = {codesIn[0], codesIn[1], codesIn[2], codesIn[3]};
    uint32_t* const outPlanes[4] = {codesOut[0], codesOut[1], codesOut[2], codesOut[3]};
    const uint32_t* const programIn[4] = {codesIn[0], codesIn[1], codesIn[2], codesIn[3]};
    const uint32_t* const written[4] = {codesOut[0], codesOut[1], codesOut[2], codesOut[3]};

    // Lines of one pixel each (TranslateColors hands its colours so):
    // a block of lines at a time, one pixel from each.
    if (pixelsPerLine == 1 && !d->in.planar && !d->out.planar) {
        for (std::size_t first = 0; first < lineCount; first += kBlock) {
            // The last block is short: were kBlock 64, 150 lines would run as 64, 64 and 22.
            const std::size_t count = std::min<std::size_t>(kBlock, lineCount - first);
            for (std::size_t j = 0; j < count; ++j) {
                // Pixel 0 of line first + j goes to slot j of each plane, so the evaluator sees
                // pixels of separate lines as one run.
                uint32_t* const at[4] = {codesIn[0] + j, codesIn[1] + j, codesIn[2] + j, codesIn[3] + j};
                ReadMatrixShaperCodes(d->in, static_cast<const unsigned char*>(input) + (first + j) * stride->BytesPerLineIn,
                                      0, 0, 1, at);
            }
            evaluate(d->program, programIn, outPlanes, count);
            for (std::size_t j = 0; j < count; ++j) {
                const unsigned char* inLine = static_cast<const unsigned char*>(input) + (first + j) * stride->BytesPerLineIn;
                unsigned char* outLine = static_cast<unsigned char*>(output) + (first + j) * stride->BytesPerLineOut;
                if (copyExtras)
                    CopyMatrixShaperExtras(d->in, inLine, d->out, outLine, 1);
                const uint32_t* const at[4] = {codesOut[0] + j, codesOut[1] + j, codesOut[2] + j, codesOut[3] + j};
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
            ReadMatrixShaperCodes(d->in, inLine, stride->BytesPerPlaneIn, first, count, inPlanes);
            evaluate(d->program, programIn, outPlanes, count);
            // Extras are copied after the block's colours are read and before new ones are
            // written; this order matters when input and output are the same buffer.
            if (copyExtras)
                CopyMatrixShaperExtras(d->in, d->in.Sample(inLine, 0, first, 0), d->out,
                                       const_cast<unsigned char*>(d->out.Sample(outLine, 0, first, 0)),
                                       count);
            WriteMatrixShaperCodes(d->out, outLine, stride->BytesPerPlaneOut, first, count, written);
        }
    }
}

cmsBool Factory(_cmsTransform2Fn* worker, void** userData, _cmsFreeUserDataFn* freeUserData,
                cmsPipeline** pipeline, cmsUInt32Number* inputFormat, cmsUInt32Number* outputFormat,
                cmsUInt32Number* flags) {
    if (!pipeline || !*pipeline) return FALSE;
    // Worker has no gamut check and always writes output, so it cannot stand in for either kind of
    // transform.
    if (*flags & (cmsFLAGS_GAMUTCHECK | cmsFLAGS_NULLTRANSFORM)) return FALSE;
    MatrixShaperLayout in, out;
    if (!DescribeMatrixShaperLayout(*inputFormat, &in) || !DescribeMatrixShaperLayout(*outputFormat, &out))
        return FALSE;
    // Worker gives the extras copy no plane stride, so extras can only be copied between
    // interleaved layouts.
    if ((*flags & cmsFLAGS_COPY_ALPHA) && ((in.planar && in.extra) || (out.planar && out.extra))) return FALSE;
    // Curves, matrices, curves: the matrix-shaper plug-in's.
    MatrixShaperStages stages;
    if (FoldMatrixShaper(*pipeline, &stages)) return FALSE;

    cmsContext context = VYRLittleCmsContext();
    float_pipeline::ProgramTables tables(context);
    Program program;
    if (!float_pipeline::BuildProgram(*pipeline, in.bytes, out.bytes, &tables, &program)) return FALSE;
    // BuildProgram accepts up to kMaxChannels at either end; the program must use just the
    // channels that the layouts read and write.
    if (program.inChannels != in.channels || program.outChannels != out.channels) return FALSE;
    auto* d = static_cast<FloatPipelineData*>(_cmsMalloc(context, cmsUInt32Number(sizeof(FloatPipelineData))));
    if (!d) return FALSE;
    // _cmsMalloc returns raw memory; this starts the object's lifetime and sets the members'
    // defaults before the assignments.
    new (d) FloatPipelineData();
    d->magic = kMagic;
    d->in = in;
    d->out = out;
    d->program = program;
    // Released only after the last check that can fail: on an earlier return the destructor of
    // `tables` frees the blocks, while from here FreeData owns them.
    d->tables = tables.Release();
    *worker = Worker;
    *userData = d;
    *freeUserData = FreeData;
    return TRUE;
}

cmsPluginTransform g_plugin = {
    {cmsPluginMagicNumber, 2080, cmsPluginTransformSig, nullptr},
    {nullptr},
};

}  // namespace

void* FloatPipelinePluginChain() {
    // The braces above can only initialise the union's first member, the legacy factory type, so
    // the newer one is set here, before the record is registered.
    g_plugin.factories.xform = Factory;
    return &g_plugin;
}

bool IsFloatPipelineTransform(cmsHTRANSFORM transform) {
    if (!transform || cmsGetTransformContextID(transform) != VYRLittleCmsContext()) return false;
    const auto* d = static_cast<const FloatPipelineData*>(
        _cmsGetTransformUserData(static_cast<struct _cmstransform_struct*>(transform)));
    // Transforms in the same context may have no user data or another plug-in's; the magic number
    // tells this one's apart.
    return d && d->magic == kMagic;
}

}  // namespace vyr_internal
