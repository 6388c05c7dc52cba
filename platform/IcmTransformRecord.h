// What an HTRANSFORM of this layer holds: its own Little CMS copies of the
// profiles, the intents, and the Little CMS transforms built so far, one per
// pair of formats.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include <lcms2.h>

#include "host/utils/NativeAllocator.h"
#include "platform/IcmTypes.h"

namespace vyr_internal {

class IcmTransformRecord {
public:
    VYR_HOST_ALLOCATED

    static constexpr DWORD kMaxProfiles = 255;

    // Takes `count` open Little CMS profiles (owned from now on, closed on
    // every path) and one intent per profile; null when memory is exhausted.
    static IcmTransformRecord* Make(cmsHPROFILE* profiles, const cmsUInt32Number* intents,
                                    DWORD count);
    // Takes this layer's extras (IcmTypes.h) for every transform the record
    // builds; false when they do not fit the chain or no context could be
    // made for a gamut alarm.
    bool SetExtras(const ICMTRANSFORMEXTRAS& extras);
    ~IcmTransformRecord();
    IcmTransformRecord(const IcmTransformRecord&) = delete;
    IcmTransformRecord& operator=(const IcmTransformRecord&) = delete;

    // The Little CMS transform for a pair of formats, built at the first
    // request and kept; null when Little CMS cannot link the profiles for
    // those formats (remembered as well). Safe on several threads at once:
    // a request for a pair already built takes no lock.
    cmsHTRANSFORM TransformFor(uint32_t inputFormat, uint32_t outputFormat);
    // Whether Little CMS links the profiles for a pair of formats, checked
    // cheaply (no precalculation) and kept nowhere.
    bool Links(uint32_t inputFormat, uint32_t outputFormat);

    // The registry's bookkeeping (platform/IcmTransformRegistry.cpp).
    uint64_t id = 0;
    IcmTransformRecord* next = nullptr;
    IcmTransformRecord* previous = nullptr;
    std::atomic<long> references{1};

    // How many pairs of formats the record has built transforms for (or found
    // refused).
    long BuildCount() const { return m_builds.load(); }

private:
    IcmTransformRecord() = default;
    // Called with m_buildLock held.
    cmsHTRANSFORM Build(uint32_t inputFormat, uint32_t outputFormat, uint32_t flags, bool withGamutCheck);

    // Every pair of the eight bitmap formats and the colour format.
    static constexpr unsigned kMaxPairs = 81;
    struct Pair {
        uint32_t input;
        uint32_t output;
        cmsHTRANSFORM transform;  // null: Little CMS refused the pair
    };

    cmsHPROFILE m_profiles[kMaxProfiles] = {};
    cmsUInt32Number m_intents[kMaxProfiles] = {};
    DWORD m_count = 0;
    // The extras: per profile black-point compensation and adaptation state
    // (the context's state unless given), the gamut check, the flags; and
    // the context the transforms are built in, a copy of the library's
    // holding the alarm colour when the gamut is checked (null: the
    // library's own).
    cmsBool m_blackPoint[kMaxProfiles] = {};
    cmsFloat64Number m_adaptation[kMaxProfiles] = {};
    bool m_hasAdaptation = false;
    DWORD m_gamutProfile = 0;
    DWORD m_gamutPosition = 0;
    uint32_t m_engineFlags = 0;
    bool m_tryFloatPipeline = false;
    cmsContext m_ownContext = nullptr;

    std::mutex m_buildLock;                 // serialises building and the profiles' use
    std::atomic<unsigned> m_published{0};   // pairs [0, m_published) are complete
    Pair m_pairs[kMaxPairs] = {};
    std::atomic<long> m_builds{0};
};

}  // namespace vyr_internal
