// The process-wide cache of transforms, keyed by the identities of their two
// profiles (each profile's hash, GetHash, and a SHA-256 digest of the same
// bytes, so that bytes searched to hash like another profile get an entry of
// their own): every request for a pair of profiles gets the one transform
// built for the first request of that pair. The cache owns the transforms it
// hands out; a caller uses them until the cache is destroyed and never
// deletes them.
//
// What the key leaves out. Neither the engine nor the images (pixel types)
// nor the intent are part of the key: whichever engine asked first built the
// transform that both engines' callers of that pair get, for the pixel types
// of that first request. A Little CMS transform converts only the pixel types
// it was built for, so a later caller whose images are of other pixel types
// gets false from Transform (by its result alone: that engine traces
// nothing). Callers that convert one pair
// of profiles at several pixel types make their own transforms with
// VYRColorManagementTransform::GetNewInstance.
//
// The host calls CreateSingleton once before any thread uses the cache and
// DestroySingleton once after the last use; the singleton pointer itself is
// read and written without synchronisation.
//
// Locking. One lock per cache guards its entries: a request that misses takes
// it, walks every entry, builds the missing transform and inserts it, all
// under one holding, so a pair is never built twice and builds of different
// pairs are serialised. A hit is answered without the lock from a published
// index of the entries (append-only: entries are never removed or replaced
// while the cache lives), so threads that share transforms do not queue on
// the lock. A request that the index does not answer takes the lock and
// answers from the entries themselves.
//
// Copies. A copy would hold the same transforms and destroy them a second
// time, so caches cannot be copied or assigned.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "VYRColorExport.h"
#include "host/sync/VYRCriticalSection.h"
#include "host/utils/NativeAllocator.h"
#include "profile/VYRColorManagementTypes.h"
#include "transform/VYRTransformOptions.h"

class VYRColorManagementProfile;
class VYRColorManagementTransform;
class VYRImage;
struct VYRProfileIdentity;
struct TransformOptionsKey;

// The key of one entry: the hashes of the input and the output profile. The
// cache's own records also hold the two profiles' digests.
struct VYR_COLOR_API TransformKey {
    VYR_HOST_ALLOCATED

    int32_t inputHash;
    int32_t outputHash;
};

class VYR_COLOR_API ICCTransformCache {
public:
    VYR_HOST_ALLOCATED

    // An empty cache.
    ICCTransformCache();
    // Destroys every cached transform (Destroy, then its destructor) and
    // releases the key records. When the lock cannot be taken the transforms
    // and key records are abandoned, not destroyed.
    ~ICCTransformCache();
    ICCTransformCache(const ICCTransformCache&) = delete;
    ICCTransformCache& operator=(const ICCTransformCache&) = delete;

    // The transform for the two profiles' identities, built on a miss on the
    // input profile's engine with the two images as pixel types and intent 0
    // (perceptual). Null for a null profile, profiles on different engines, a
    // lock that cannot be taken on a miss, an engine without transforms, a
    // failed Create (nothing is kept, the next request tries again) or
    // exhausted memory. The images are not part of the key (see above).
    VYRColorManagementTransform* GetTransform(const VYRColorManagementProfile* inputProfile,
                                              const VYRImage* inputImage,
                                              const VYRColorManagementProfile* outputProfile,
                                              VYRImage* outputImage);
    // The same with both images null.
    VYRColorManagementTransform* GetTransform(const VYRColorManagementProfile* inputProfile,
                                              const VYRColorManagementProfile* outputProfile);
    // The transform for the two profiles built with an intent and options
    // (VYRTransformOptions.h): on a miss, through CreateWithOptions with the
    // two images as pixel types. The key covers the intent and every option,
    // the proofing profile by its identity (hash and digest), so a request
    // with other options gets another entry, never a transform built with
    // others; an entry of the plain GetTransform is never handed out here, nor
    // one of these there. Null on the same failures as the plain GetTransform.
    VYRColorManagementTransform* GetTransform(const VYRColorManagementProfile* inputProfile,
                                              const VYRImage* inputImage,
                                              const VYRColorManagementProfile* outputProfile,
                                              VYRImage* outputImage, uint32_t intent,
                                              const VYRTransformOptions& options);

    // True when the singleton holds this transform.
    static bool IsTransformCached(VYRColorManagementTransform* transform);

    static void CreateSingleton();
    static ICCTransformCache* GetTransformCache();
    static void DestroySingleton();

protected:
    // True when this cache holds this transform (compared by pointer).
    bool InnerIsTranformCached(VYRColorManagementTransform* transform);

private:
    struct KeyAddressLess {
        bool operator()(const TransformKey* a, const TransformKey* b) const {
            return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
        }
    };
    using Entry = std::pair<TransformKey* const, VYRColorManagementTransform*>;
    using Entries = std::map<TransformKey*, VYRColorManagementTransform*, KeyAddressLess,
                             VYRHostAllocator<Entry>>;
    struct Index;

    // Under the lock: the entry for the pair built so, or null.
    VYRColorManagementTransform* FindLocked(const VYRProfileIdentity& input,
                                            const VYRProfileIdentity& output,
                                            const TransformOptionsKey& built) const;
    // Lookup, and on a miss building (with options when given) and insertion.
    VYRColorManagementTransform* Lookup(const VYRColorManagementProfile* inputProfile,
                                        const VYRImage* inputImage,
                                        const VYRColorManagementProfile* outputProfile,
                                        VYRImage* outputImage, uint32_t intent,
                                        const VYRTransformOptions* options);
    // Under the lock: makes a new entry visible to lock-free hits.
    void Publish(const TransformKey* key, VYRColorManagementTransform* transform);

    VYRCriticalSection lock;
    Entries entries;
    // The entries for hits without the lock; readers load it with acquire.
    std::atomic<Index*> index{nullptr};
};
