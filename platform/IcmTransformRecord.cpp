#include "platform/IcmTransformRecord.h"

#include <new>

#include "lcms/FloatPipelinePlugin.h"
#include "lcms/LittleCmsContext.h"

namespace vyr_internal {

IcmTransformRecord* IcmTransformRecord::Make(cmsHPROFILE* profiles,
                                             const cmsUInt32Number* intents, DWORD count) {
    IcmTransformRecord* record = count <= kMaxProfiles ? new IcmTransformRecord() : nullptr;
    if (!record) {
        for (DWORD i = 0; i < count; ++i)
            if (profiles[i]) cmsCloseProfile(profiles[i]);
        return nullptr;
    }
    for (DWORD i = 0; i < count; ++i) {
        record->m_profiles[i] = profiles[i];
        record->m_intents[i] = intents[i];
    }
    record->m_count = count;
    return record;
}

IcmTransformRecord::~IcmTransformRecord() {
    const unsigned published = m_published.load(std::memory_order_acquire);
    for (unsigned i = 0; i < published; ++i)
        if (m_pairs[i].transform) cmsDeleteTransform(m_pairs[i].transform);
    for (DWORD i = 0; i < m_count; ++i)
        if (m_profiles[i]) cmsCloseProfile(m_profiles[i]);
    // The transforms read their context until they are deleted.
    if (m_ownContext) cmsDeleteContext(m_ownContext);
}

bool IcmTransformRecord::SetExtras(const ICMTRANSFORMEXTRAS& extras) {
    if (extras.gamutProfile > m_count) return false;
    if (extras.gamutProfile && (extras.gamutPosition < 1 || extras.gamutPosition >= m_count)) return false;
    for (DWORD i = 0; i < m_count; ++i) {
        m_blackPoint[i] = extras.blackPointCompensation && extras.blackPointCompensation[i] ? TRUE : FALSE;
        if (extras.adaptationStates) {
            const double state = extras.adaptationStates[i];
            if (!(state >= 0.0 && state <= 1.0)) return false;
            m_adaptation[i] = state;
        }
    }
    m_hasAdaptation = extras.adaptationStates != nullptr;
    m_gamutProfile = extras.gamutProfile;
    m_gamutPosition = extras.gamutPosition;
    m_engineFlags = extras.engineFlags;
    m_tryFloatPipeline = extras.tryFloatPipeline != 0;
    if (m_gamutProfile && !m_ownContext) {
        // Little CMS paints the alarm with its context's codes, read at
        // every conversion: this record's transforms get a context of their own.
        m_ownContext = cmsDupContext(VYRLittleCmsContext(), nullptr);
        if (!m_ownContext) return false;
        cmsUInt16Number alarm[cmsMAXCHANNELS] = {};
        for (int i = 0; i < 16 && i < cmsMAXCHANNELS; ++i) alarm[i] = extras.alarm[i];
        cmsSetAlarmCodesTHR(m_ownContext, alarm);
    }
    return true;
}

cmsHTRANSFORM IcmTransformRecord::Build(uint32_t inputFormat, uint32_t outputFormat, uint32_t flags,
                                        bool withGamutCheck) {
    // What cmsCreateTransformTHR passes for each profile: no black-point
    // compensation and the context's adaptation state. Built in the
    // library's context, as engine 0's transforms are, so that both engines
    // take the same matrix-shaper path.
    // Without extras that is what cmsCreateTransformTHR passes for each
    // profile; Little CMS writes into the black-point array, so it gets a copy.
    cmsBool blackPoint[kMaxProfiles];
    cmsFloat64Number adaptation[kMaxProfiles];
    const cmsFloat64Number state = cmsSetAdaptationStateTHR(VYRLittleCmsContext(), -1);
    for (DWORD i = 0; i < m_count; ++i) {
        blackPoint[i] = m_blackPoint[i];
        adaptation[i] = m_hasAdaptation ? m_adaptation[i] : state;
    }
    cmsContext context = m_ownContext ? m_ownContext : VYRLittleCmsContext();
    cmsHPROFILE gamut = m_gamutProfile && withGamutCheck ? m_profiles[m_gamutProfile - 1] : nullptr;
    if (gamut) flags |= cmsFLAGS_GAMUTCHECK;
    return cmsCreateExtendedTransform(context, m_count, m_profiles, blackPoint, m_intents, adaptation, gamut,
                                      m_gamutPosition, inputFormat, outputFormat, flags);
}

bool IcmTransformRecord::Links(uint32_t inputFormat, uint32_t outputFormat) {
    std::lock_guard<std::mutex> hold(m_buildLock);
    // Whether they link: the gamut check, costly to build, is left to the
    // transforms that convert.
    cmsHTRANSFORM probe =
        Build(inputFormat, outputFormat, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE | m_engineFlags, false);
    if (!probe) return false;
    cmsDeleteTransform(probe);
    return true;
}

cmsHTRANSFORM IcmTransformRecord::TransformFor(uint32_t inputFormat, uint32_t outputFormat) {
    // A pair is written whole before m_published counts it, so a reader that
    // sees the count sees the pair.
    unsigned published = m_published.load(std::memory_order_acquire);
    for (unsigned i = 0; i < published; ++i)
        if (m_pairs[i].input == inputFormat && m_pairs[i].output == outputFormat)
            return m_pairs[i].transform;

    std::lock_guard<std::mutex> hold(m_buildLock);
    // Another thread may have built it meanwhile.
    published = m_published.load(std::memory_order_relaxed);
    for (unsigned i = 0; i < published; ++i)
        if (m_pairs[i].input == inputFormat && m_pairs[i].output == outputFormat)
            return m_pairs[i].transform;
    // Every pair of the layer's formats fits; a full table means a format
    // this layer does not make.
    if (published == kMaxPairs) return nullptr;

    // Built as cmsCreateTransformTHR builds engine 0's (no flags), so that both
    // engines compute alike; only Little CMS's one-pixel cache is left out
    // where a side has 16-bit samples. The cache gives back the last result
    // when a pixel repeats the one before it, which changes no result; at 16
    // bits neighbours rarely repeat exactly, and the comparison it makes for
    // every pixel costs about a tenth of the conversion of a whole bitmap.
    const bool wide = T_BYTES(inputFormat) == 2 || T_BYTES(outputFormat) == 2;
    Pair& pair = m_pairs[published];
    pair.input = inputFormat;
    pair.output = outputFormat;
    // When both sides carry an extra sample (the X of xRGB and xBGR quads),
    // the destination's takes the source's, as engine 0 does, instead of
    // keeping whatever the destination held: a conversion does not drop a
    // bitmap's alpha.
    const bool bothExtra = T_EXTRA(inputFormat) != 0 && T_EXTRA(outputFormat) != 0;
    const uint32_t flags = (wide ? cmsFLAGS_NOCACHE : 0) | (bothExtra ? cmsFLAGS_COPY_ALPHA : 0);
    pair.transform = nullptr;
    if (m_tryFloatPipeline && (m_engineFlags & cmsFLAGS_NOOPTIMIZE)) {
        // The library's float pipeline evaluates as exactly, faster, but is
        // not asked under the no-optimisation flag: kept when it takes the pair.
        pair.transform =
            Build(inputFormat, outputFormat, flags | (m_engineFlags & ~uint32_t(cmsFLAGS_NOOPTIMIZE)), true);
        if (pair.transform && !IsFloatPipelineTransform(pair.transform)) {
            cmsDeleteTransform(pair.transform);
            pair.transform = nullptr;
        }
    }
    if (!pair.transform) pair.transform = Build(inputFormat, outputFormat, flags | m_engineFlags, true);
    m_builds.fetch_add(1, std::memory_order_relaxed);
    m_published.store(published + 1, std::memory_order_release);
    return pair.transform;
}

}  // namespace vyr_internal
