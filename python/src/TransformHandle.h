// One Python Transform: two profiles, an intent and an engine, and the
// library's transforms that convert each pixel layout asked of it so far.
//
// Through the cache. The process-wide cache hands out one transform per pair
// of profiles, intent and options, built for the pixel layout of the first
// request; its key does not hold the layout. So a transform comes from the
// cache when the cached transform converts the layout at hand (a probe of
// one pixel tells); otherwise this object builds its own, and keeps it as
// long as it lives.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "python/src/GridConversion.h"
#include "python/src/ProfileHandle.h"
#include "transform/VYRTransformOptions.h"

namespace vyr_python {

class TransformHandle {
public:
    // Throws ProfileError when a profile does not open on `engine`.
    // `options.proofingProfile` is ignored: `proofing` (or null) stands for it.
    TransformHandle(std::shared_ptr<ProfileHandle> source, std::shared_ptr<ProfileHandle> destination,
                    uint32_t intent, VYRColorManagementAPI_ID engine, bool useCache,
                    const VYRTransformOptions& options, std::shared_ptr<ProfileHandle> proofing);
    ~TransformHandle();
    TransformHandle(const TransformHandle&) = delete;
    TransformHandle& operator=(const TransformHandle&) = delete;

    const std::shared_ptr<ProfileHandle>& source() const { return m_source; }
    const std::shared_ptr<ProfileHandle>& destination() const { return m_destination; }
    uint32_t intent() const { return m_intent; }
    const VYRTransformOptions& options() const { return m_options; }
    const std::shared_ptr<ProfileHandle>& proofing() const { return m_proofing; }
    VYRColorManagementAPI_ID engine() const { return m_engine; }
    bool useCache() const { return m_useCache; }
    // Colours per pixel of each side: 1 gray, 3 RGB, 4 CMYK.
    int sourceColours() const { return m_sourceColours; }
    int destinationColours() const { return m_destinationColours; }

    // The layout that converts `bits`-bit pixels between these profiles.
    ConversionLayout LayoutFor(int bits) const;
    // The library's transform for a layout; null with the cause in `error`.
    // Any thread may call it.
    VYRColorManagementTransform* For(const ConversionLayout& layout, bool& fromCache, std::string& error);
    // Converts `in` into `out` for the layout on up to `threads` threads.
    bool Convert(const ConversionLayout& layout, const PixelGrid& in, const PixelGrid& out, int threads,
                 std::string& error);

    // Fill3DLut into `buffer` (grid slices of slicePitch bytes): B,G,R,X
    // nodes on Little CMS, B,G,R nodes on the ICM engine.
    bool FillLut(int bits, unsigned grid, unsigned rowPitch, unsigned slicePitch, void* buffer, std::string& error);

private:
    struct Held {
        VYRColorManagementTransform* transform = nullptr;
        bool owned = false;
        bool fromCache = false;
    };

    std::shared_ptr<ProfileHandle> m_source, m_destination, m_proofing;
    VYRTransformOptions m_options;
    const VYRColorManagementProfile* m_sourceProfile = nullptr;
    const VYRColorManagementProfile* m_destinationProfile = nullptr;
    uint32_t m_intent;
    VYRColorManagementAPI_ID m_engine;
    bool m_useCache;
    int m_sourceColours = 3, m_destinationColours = 3;
    std::mutex m_build;
    std::map<ConversionLayout, Held> m_held;
};

// Makes the cache's singleton when the module is imported, unless the
// process has one already. It is never destroyed: a Python process cannot
// tell its last conversion (a thread may still convert while the
// interpreter ends), so the cached transforms go with the process.
void AcquireTransformCache();

// The names of the intents and engines in Python: "perceptual",
// "relative", "saturation", "absolute"; "lcms", "icm". False for a name
// not known.
bool IntentFromName(const std::string& name, uint32_t& intent);
bool EngineFromName(const std::string& name, VYRColorManagementAPI_ID& engine);
const char* IntentName(uint32_t intent);
const char* EngineName(VYRColorManagementAPI_ID engine);

}  // namespace vyr_python
