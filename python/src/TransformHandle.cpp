/*
 * Opens a pair of profiles on one engine and finds or builds the library transform for each pixel
 * layout asked of it. Convert and the Little CMS side of FillLut go through For, which looks in
 * the object's own map, then in the process-wide cache if allowed, and builds a transform last.
 * ICM work is serialised by one mutex shared by all handles, while the map has a mutex per handle.
 * Failures after construction come back as false or null with a text in error; the constructor
 * throws instead.
 */
#include "python/src/TransformHandle.h"

#include "cache/ICCTransformCache.h"
#include "python/src/TraceCapture.h"

namespace vyr_python {
namespace {

// Conversions through ICM transforms take turns: only Little CMS transforms
// convert on several threads at once.
std::mutex g_icmTurns;

struct NamedIntent {
    const char* name;
    uint32_t intent;
};
// One table serves both directions, IntentFromName and IntentName. The numbers are the ones
// IntentArgument also accepts as ints.
constexpr NamedIntent kIntents[] = {
    {"perceptual", 0}, {"relative", 1}, {"saturation", 2}, {"absolute", 3}};

// The colours of a profile's pixels: 1 gray, 3 RGB, 4 CMYK.
int ColoursOf(const ProfileHandle& profile, const char* role) {
    // A profile without a readable colour space gives an empty string, which the error calls
    // headless.
    const std::string space = profile.ColourSpace();
    if (space == "GRAY") return 1;
    if (space == "RGB") return 3;
    if (space == "CMYK") return 4;
    throw ProfileError(std::string(role) + " profile " + profile.Label() + " is a " +
                       (space.empty() ? "headless" : space) +
                       " profile; arrays convert between RGB, gray and CMYK profiles");
}

}  // namespace

// Colour spaces are checked before anything is opened on the engine. The raw profile pointers kept
// here come from the ProfileHandle objects, so the shared_ptr members have to live as long as the
// pointers are used.
TransformHandle::TransformHandle(std::shared_ptr<ProfileHandle> source, std::shared_ptr<ProfileHandle> destination,
                                 uint32_t intent, VYRColorManagementAPI_ID engine, bool useCache,
                                 const VYRTransformOptions& options, std::shared_ptr<ProfileHandle> proofing)
    : m_source(std::move(source)), m_destination(std::move(destination)), m_proofing(std::move(proofing)),
      m_options(options), m_intent(intent), m_engine(engine), m_useCache(useCache) {
    m_sourceColours = ColoursOf(*m_source, "source");
    m_destinationColours = ColoursOf(*m_destination, "destination");
    std::string error;
    m_sourceProfile = m_source->On(engine, error);
    if (!m_sourceProfile) throw ProfileError(error);
    m_destinationProfile = m_destination->On(engine, error);
    if (!m_destinationProfile) throw ProfileError(error);
    // Drops whatever pointer came with the options, so only the proofing handle held by this
    // object can supply one.
    m_options.proofingProfile = nullptr;
    if (m_proofing) {
        m_options.proofingProfile = m_proofing->On(engine, error);
        if (!m_options.proofingProfile) throw ProfileError(error);
    }
}

// Deletes only the transforms built here. Those taken from the cache belong to it and may be
// serving other handles.
TransformHandle::~TransformHandle() {
    for (auto& entry : m_held)
        if (entry.second.owned) delete entry.second.transform;
}

ConversionLayout TransformHandle::LayoutFor(int bits) const {
    ConversionLayout layout;
    layout.bits = bits;
    layout.inColours = m_sourceColours;
    layout.outColours = m_destinationColours;
    // Set only for RGB to RGB on Little CMS. Gray or CMYK on either side, or the ICM engine,
    // leaves it false.
    layout.quad = m_engine == API_LCMS && m_sourceColours == 3 && m_destinationColours == 3;
    return layout;
}

// Looks in m_held, then in the cache, then builds. Failures are not remembered, so the next call
// for that layout tries again.
VYRColorManagementTransform* TransformHandle::For(const ConversionLayout& layout, bool& fromCache,
                                                  std::string& error) {
    // Held through the build, so two threads that want the same new layout end up with one
    // transform: the second waits and then finds it in the map.
    std::lock_guard<std::mutex> building(m_build);
    auto found = m_held.find(layout);
    if (found != m_held.end()) {
        fromCache = found->second.fromCache;
        return found->second.transform;
    }
    const std::string engine = EngineName(m_engine);
    // Whichever engine asked first built the cached transform that both
    // engines' callers get.
    ICCTransformCache* cache = ICCTransformCache::GetTransformCache();
    // The cache is asked once per layout at most when its transform fits, since the result is then
    // kept in m_held.
    if (m_useCache && cache) {
        VYRColorManagementTransform* cached =
            cache->GetTransform(m_sourceProfile, &SourceTypeOf(layout), m_destinationProfile,
                                const_cast<VYRImage*>(&DestinationTypeOf(layout)), m_intent, m_options);
        TakeTraces();
        // A cached transform is used only if it belongs to this engine and converts this layout.
        // Otherwise it is left to the cache and an own one is built below.
        if (cached && cached->GetAPI_ID() == m_engine && ConvertsLayout(*cached, layout)) {
            m_held[layout] = Held{cached, false, true};
            fromCache = true;
            return cached;
        }
    }
    // The traces taken here are discarded, so that the text taken after a failed build is about
    // that build.
    TakeTraces();
    std::unique_ptr<VYRColorManagementTransform> own(VYRColorManagementTransform::GetNewInstance(m_engine));
    if (!own) {
        error = "engine " + engine + " has no transforms";
        return nullptr;
    }
    if (!own->CreateWithOptions(m_sourceProfile, &SourceTypeOf(layout), m_destinationProfile,
                                &DestinationTypeOf(layout), m_intent, m_options)) {
        const std::string traces = TakeTraces();
        error = "engine " + engine + " cannot build a transform of " + layout.Describe() + " from " +
                m_source->Label() + " to " + m_destination->Label() + (traces.empty() ? "" : ": " + traces);
        return nullptr;
    }
    // Creation can succeed for a layout the transform still does not convert, so the same probe is
    // applied to an own transform. On failure the unique_ptr deletes it.
    if (!ConvertsLayout(*own, layout)) {
        error = "engine " + engine + " cannot convert " + layout.Describe();
        return nullptr;
    }
    // The defaults of an own transform are the process-lived images of
    // SourceTypeOf, so nothing dangles.
    VYRColorManagementTransform* made = own.release();
    // The map now owns the transform, and the destructor deletes it because owned is true.
    m_held[layout] = Held{made, true, false};
    fromCache = false;
    return made;
}

bool TransformHandle::Convert(const ConversionLayout& layout, const PixelGrid& in, const PixelGrid& out,
                              int threads, std::string& error) {
    bool fromCache = false;
    VYRColorManagementTransform* transform = For(layout, fromCache, error);
    if (!transform) return false;
    // A null mutex lets Little CMS use several threads. ICM conversions are given the shared mutex
    // and take turns.
    return ConvertGrid(*transform, layout, in, out, threads, m_engine == API_LCMS ? nullptr : &g_icmTurns, error);
}

// Little CMS fills the table with the transform that also converts arrays of this bit depth. ICM
// builds one for B,G,R triplets that ends with the call. The buffer must hold grid * slicePitch
// bytes.
bool TransformHandle::FillLut(int bits, unsigned grid, unsigned rowPitch, unsigned slicePitch, void* buffer,
                              std::string& error) {
    const VYRPixelSize size = bits == 16 ? PixelSize_16U : PixelSize_8U;
    if (m_engine == API_LCMS) {
        ConversionLayout layout = LayoutFor(bits);
        bool fromCache = false;
        VYRColorManagementTransform* transform = For(layout, fromCache, error);
        if (!transform) return false;
        TakeTraces();
        if (transform->Fill3DLut(grid, PixelFormat_XRGB, size, rowPitch, slicePitch, buffer)) return true;
        const std::string traces = TakeTraces();
        error = "Fill3DLut failed" + (traces.empty() ? std::string() : ": " + traces);
        return false;
    }
    // The ICM engine's one-plane B,G,R bitmaps come in 8 and 16 bits; a
    // transform for them is built for this table alone.
    const VYRPixelType triplets(1, size, PixelFormat_RGB);
    std::unique_ptr<VYRColorManagementTransform> own(VYRColorManagementTransform::GetNewInstance(m_engine));
    TakeTraces();
    // Covers both the build and the fill, and uses the mutex Convert hands to ConvertGrid, so a
    // table never overlaps another ICM conversion.
    std::lock_guard<std::mutex> turn(g_icmTurns);
    if (!own || !own->CreateWithOptions(m_sourceProfile, &triplets, m_destinationProfile, &triplets, m_intent,
                                        m_options)) {
        const std::string traces = TakeTraces();
        error = "engine icm cannot build a transform of RGB " + std::to_string(bits) + "-bit pixels from " +
                m_source->Label() + " to " + m_destination->Label() + (traces.empty() ? "" : ": " + traces);
        return false;
    }
    if (own->Fill3DLut(grid, PixelFormat_RGB, size, rowPitch, slicePitch, buffer)) return true;
    const std::string traces = TakeTraces();
    error = "Fill3DLut failed" + (traces.empty() ? std::string() : ": " + traces);
    return false;
}

void AcquireTransformCache() {
    if (!ICCTransformCache::GetTransformCache()) ICCTransformCache::CreateSingleton();
}

// Matching is exact and case-sensitive. The output is left alone when the name is unknown, as in
// EngineFromName.
bool IntentFromName(const std::string& name, uint32_t& intent) {
    for (const NamedIntent& entry : kIntents)
        if (name == entry.name) {
            intent = entry.intent;
            return true;
        }
    return false;
}

// A number outside the table reads as perceptual, so the result is never null.
const char* IntentName(uint32_t intent) {
    for (const NamedIntent& entry : kIntents)
        if (entry.intent == intent) return entry.name;
    return "perceptual";
}

bool EngineFromName(const std::string& name, VYRColorManagementAPI_ID& engine) {
    if (name == "lcms") engine = API_LCMS;
    else if (name == "icm") engine = API_ICM;
    else return false;
    return true;
}

const char* EngineName(VYRColorManagementAPI_ID engine) { return engine == API_LCMS ? "lcms" : "icm"; }

}  // namespace vyr_python
