#include "cache/ICCTransformCache.h"
#include "cache/TransformCacheFactory.h"
#include "cache/TransformOptionsKey.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "profile/ProfileIdentity.h"
#include "profile/VYRColorManagementProfile.h"
#include "transform/VYRColorManagementTransform.h"

using namespace vyr_internal;

namespace {

// Both constant-initialised: the library creates nothing at load.
ICCTransformCache* g_singleton = nullptr;
std::atomic<TransformCacheFactory> g_factoryForTesting{nullptr};

VYRColorManagementTransform* NewTransform(VYRColorManagementAPI_ID api) {
    TransformCacheFactory factory = g_factoryForTesting.load(std::memory_order_acquire);
    return factory ? factory(api) : VYRColorManagementTransform::GetNewInstance(api);
}

// An entry's key record: the pair of hashes that the exported key holds, and
// the digests of the same two profiles' bytes. The hashes alone can be
// forged; an entry is found only for two profiles with the same hashes and
// the same digests.
// The key also says how the transform was built (TransformOptionsKey.h).
struct IdentityKey : TransformKey {
    unsigned char inputDigest[kVYRProfileDigestBytes];
    unsigned char outputDigest[kVYRProfileDigestBytes];
    TransformOptionsKey built;

    bool Matches(const VYRProfileIdentity& input, const VYRProfileIdentity& output,
                 const TransformOptionsKey& how) const {
        return inputHash == input.hash && outputHash == output.hash &&
               VYRSameProfileDigest(inputDigest, input.digest) &&
               VYRSameProfileDigest(outputDigest, output.digest) && built == how;
    }
};

IdentityKey* NewKey(const VYRProfileIdentity& input, const VYRProfileIdentity& output,
                    const TransformOptionsKey& how) {
    IdentityKey* key = new IdentityKey;
    if (!key) return nullptr;
    key->inputHash = input.hash;
    key->outputHash = output.hash;
    std::memcpy(key->inputDigest, input.digest, kVYRProfileDigestBytes);
    std::memcpy(key->outputDigest, output.digest, kVYRProfileDigestBytes);
    key->built = how;
    return key;
}

// Every key record of a cache is an IdentityKey.
void DeleteKey(TransformKey* key) { delete static_cast<IdentityKey*>(key); }

// Destroy through the table, then the virtual destructor.
void DestroyTransform(VYRColorManagementTransform* transform) {
    transform->Destroy();
    delete transform;
}

}  // namespace

// The lock-free index of the entries: a block of slots that the lock holder
// fills one by one, publishing each with a release store of `count`. When the
// block is full a twice larger copy replaces it; blocks that readers may still
// walk are kept, chained through `previous`, until the cache is destroyed
// (at most twice the last block's size in all).
struct ICCTransformCache::Index {
    struct Slot {
        int32_t inputHash;
        int32_t outputHash;
        VYRColorManagementTransform* transform;
        const IdentityKey* key;  // the entry's record, for the digests
    };
    std::atomic<uint32_t> count;
    uint32_t capacity;
    Index* previous;
    Slot* slots;  // `capacity` of them, in the same block right after the header

    static Index* Make(uint32_t capacity, Index* previous) {
        static_assert(sizeof(Index) % alignof(Slot) == 0, "slots follow the header");
        void* block = vyrAllocate(sizeof(Index) + sizeof(Slot) * capacity);
        if (!block) return nullptr;
        Index* index = new (block) Index;
        index->count.store(0, std::memory_order_relaxed);
        index->capacity = capacity;
        index->previous = previous;
        index->slots = reinterpret_cast<Slot*>(static_cast<unsigned char*>(block) + sizeof(Index));
        return index;
    }
    static void ReleaseChain(Index* index) {
        while (index) {
            Index* previous = index->previous;
            index->~Index();
            vyrFree(index);
            index = previous;
        }
    }
    // The hashes rule out every other entry in the walk; the digests are
    // compared only where both hashes are equal.
    VYRColorManagementTransform* Find(const VYRProfileIdentity& input, const VYRProfileIdentity& output,
                                      const TransformOptionsKey& how) const {
        const uint32_t n = count.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < n; ++i)
            if (slots[i].inputHash == input.hash && slots[i].outputHash == output.hash &&
                slots[i].key->Matches(input, output, how))
                return slots[i].transform;
        return nullptr;
    }
};

ICCTransformCache::ICCTransformCache() = default;

ICCTransformCache::~ICCTransformCache() {
    if (lock.Lock()) {
        for (auto& entry : entries) {
            DestroyTransform(entry.second);
            DeleteKey(entry.first);
        }
        entries.clear();
        lock.Unlock();
    }
    // The index refers to transforms but owns none of them.
    Index::ReleaseChain(index.load(std::memory_order_acquire));
}

VYRColorManagementTransform* ICCTransformCache::FindLocked(const VYRProfileIdentity& input,
                                                           const VYRProfileIdentity& output,
                                                           const TransformOptionsKey& built) const {
    for (const auto& entry : entries)
        if (static_cast<const IdentityKey*>(entry.first)->Matches(input, output, built)) return entry.second;
    return nullptr;
}

void ICCTransformCache::Publish(const TransformKey* key, VYRColorManagementTransform* transform) {
    Index* current = index.load(std::memory_order_relaxed);
    uint32_t n = current ? current->count.load(std::memory_order_relaxed) : 0;
    if (!current || n == current->capacity) {
        Index* grown = Index::Make(current ? current->capacity * 2 : 16, current);
        // Without memory for a larger index the entry is found under the lock.
        if (!grown) return;
        for (uint32_t i = 0; i < n; ++i) grown->slots[i] = current->slots[i];
        grown->count.store(n, std::memory_order_relaxed);
        index.store(grown, std::memory_order_release);
        current = grown;
    }
    current->slots[n] = {key->inputHash, key->outputHash, transform,
                         static_cast<const IdentityKey*>(key)};
    current->count.store(n + 1, std::memory_order_release);
}

VYRColorManagementTransform* ICCTransformCache::GetTransform(
    const VYRColorManagementProfile* inputProfile, const VYRImage* inputImage,
    const VYRColorManagementProfile* outputProfile, VYRImage* outputImage) {
    return Lookup(inputProfile, inputImage, outputProfile, outputImage, 0, nullptr);
}

VYRColorManagementTransform* ICCTransformCache::GetTransform(
    const VYRColorManagementProfile* inputProfile, const VYRImage* inputImage,
    const VYRColorManagementProfile* outputProfile, VYRImage* outputImage, uint32_t intent,
    const VYRTransformOptions& options) {
    return Lookup(inputProfile, inputImage, outputProfile, outputImage, intent, &options);
}

VYRColorManagementTransform* ICCTransformCache::Lookup(const VYRColorManagementProfile* inputProfile,
                                                       const VYRImage* inputImage,
                                                       const VYRColorManagementProfile* outputProfile,
                                                       VYRImage* outputImage, uint32_t intent,
                                                       const VYRTransformOptions* options) {
    if (!inputProfile || !outputProfile) return nullptr;
    const VYRColorManagementAPI_ID api = inputProfile->GetAPI_ID();
    if (outputProfile->GetAPI_ID() != api) return nullptr;
    // Each profile's hash and digest from one validity test, as GetHash reads
    // the hash alone.
    const VYRProfileIdentity input = VYRProfileIdentityAccess::Of(*inputProfile);
    const VYRProfileIdentity output = VYRProfileIdentityAccess::Of(*outputProfile);
    const TransformOptionsKey built =
        options ? TransformOptionsKey::Of(intent, *options) : TransformOptionsKey::Plain();

    // A hit, without the lock.
    if (const Index* published = index.load(std::memory_order_acquire))
        if (VYRColorManagementTransform* hit = published->Find(input, output, built)) return hit;

    // Lookup, build and insertion under one holding of the lock.
    if (!lock.Lock()) return nullptr;
    VYRColorManagementTransform* transform = FindLocked(input, output, built);
    if (transform) {
        lock.Unlock();
        return transform;
    }
    transform = NewTransform(api);
    if (!transform) {
        lock.Unlock();
        return nullptr;
    }
    const bool created =
        options ? transform->CreateWithOptions(inputProfile, inputImage, outputProfile, outputImage, intent,
                                               *options)
                : transform->Create(inputProfile, inputImage, outputProfile, outputImage, 0);
    if (!created) {
        delete transform;
        lock.Unlock();
        return nullptr;
    }
    IdentityKey* key = NewKey(input, output, built);
    bool inserted = false;
    if (key) {
        try {
            entries.emplace(key, transform);
            inserted = true;
        } catch (const std::bad_alloc&) {  // no memory for the map node
        }
    }
    if (!inserted) {
        // Nothing can own it: it goes as a cached transform would.
        DestroyTransform(transform);
        DeleteKey(key);
        lock.Unlock();
        return nullptr;
    }
    Publish(key, transform);
    lock.Unlock();
    return transform;
}

VYRColorManagementTransform* ICCTransformCache::GetTransform(
    const VYRColorManagementProfile* inputProfile, const VYRColorManagementProfile* outputProfile) {
    return GetTransform(inputProfile, nullptr, outputProfile, nullptr);
}

bool ICCTransformCache::InnerIsTranformCached(VYRColorManagementTransform* transform) {
    if (!transform) return false;
    if (!lock.Lock()) return false;
    bool found = false;
    for (const auto& entry : entries) {
        if (entry.second == transform) {
            found = true;
            break;
        }
    }
    lock.Unlock();
    return found;
}

bool ICCTransformCache::IsTransformCached(VYRColorManagementTransform* transform) {
    ICCTransformCache* cache = GetTransformCache();
    return cache && cache->InnerIsTranformCached(transform);
}

void ICCTransformCache::CreateSingleton() {
    // The class's operator new gives null on exhausted memory, and then no
    // constructor runs.
    g_singleton = new ICCTransformCache;
}

ICCTransformCache* ICCTransformCache::GetTransformCache() { return g_singleton; }

void ICCTransformCache::DestroySingleton() {
    delete g_singleton;
    g_singleton = nullptr;
}

TransformCacheFactory vyr_internal::SetTransformCacheFactoryForTesting(TransformCacheFactory factory) {
    return g_factoryForTesting.exchange(factory, std::memory_order_acq_rel);
}
