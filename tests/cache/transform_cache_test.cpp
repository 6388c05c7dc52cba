// The transform cache: one transform per pair of profile hashes, built once
// under the lock, owned and destroyed by the cache.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <type_traits>
#include <vector>

#include "cache/ICCTransformCache.h"
#include "host/image/VYRImage.h"
#include "host/sync/CriticalSectionTesting.h"
#include "host/sync/VYRCriticalSection.h"
#include "host/utils/NativeAllocatorTesting.h"
#include "profile/VYRColorManagementProfile.h"
#include "support/TestSupport.h"
#include "tests/cache/CountingTransform.h"

using namespace vyr_internal;

using namespace vyr_test;

namespace {

// Copies would destroy the same transforms twice: there are none.
static_assert(!std::is_copy_constructible<ICCTransformCache>::value, "caches are not copied");
static_assert(!std::is_copy_assignable<ICCTransformCache>::value, "caches are not assigned");

// Profiles on one engine whose hashes the test chooses (the counting
// transforms never look inside them).
class Profiles {
public:
    // Makes a genuine sRGB profile first and then overwrites its hash, so the object is valid
    // while its key is the number the test picked. The pointer is borrowed: it lives until this
    // Profiles is destroyed or assigned over. A hash used before still gives a new object.
    const VYRColorManagementProfile* operator()(int32_t hash, VYRColorManagementAPI_ID api = API_LCMS) {
        auto p = std::make_unique<VYRColorManagementProfile>(api);
        EXPECT_TRUE(p->Create_sRGB());
        p->SetHash(hash);
        m_profiles.push_back(std::move(p));
        return m_profiles.back().get();
    }

private:
    // Held by pointer so that growth of the vector moves only the owners; profiles already handed
    // out keep their addresses.
    std::vector<std::unique_ptr<VYRColorManagementProfile>> m_profiles;
};

class CacheTest : public ::testing::Test {
protected:
    // The count of locks to fail lives outside the fixture, so a test that stops early must not
    // leave a failure armed for the next one.
    void TearDown() override {
        FailNextCriticalSectionLocksForTesting(0);
    }
    // As a fixture member it is in place before a test body makes a cache and is still there when
    // a cache local to that body is destroyed, so the teardown is logged too.
    ScopedCountingFactory m_factory;
    Profiles m_profiles;
};

TEST_F(CacheTest, NullProfilesAndMixedEnginesTakeNoLock) {
    ICCTransformCache cache;
    const VYRColorManagementProfile* a = m_profiles(10);
    const VYRColorManagementProfile* icm = m_profiles(11, API_ICM);
    // Armed before the four refused requests: if one of them took the lock it would use up the
    // failure, and the valid request after them would succeed instead of giving null.
    FailNextCriticalSectionLocksForTesting(1);
    EXPECT_EQ(cache.GetTransform(nullptr, a), nullptr);
    EXPECT_EQ(cache.GetTransform(a, nullptr), nullptr);
    EXPECT_EQ(cache.GetTransform(a, icm), nullptr);
    EXPECT_EQ(cache.GetTransform(icm, a), nullptr);
    // The one failing Lock is still there for the next real request.
    EXPECT_EQ(cache.GetTransform(a, a), nullptr);
    // The failed lock stopped the request before the factory was asked for an object.
    EXPECT_EQ(m_factory.log().made, 0);
    EXPECT_NE(cache.GetTransform(a, a), nullptr);
}

TEST_F(CacheTest, OnePointerPerPairAndTheReversedPairIsAnother) {
    ICCTransformCache cache;
    const VYRColorManagementProfile* a = m_profiles(10);
    const VYRColorManagementProfile* b = m_profiles(20);
    VYRImage in(2, 2, VYRPixelType(1, PixelSize_8U, PixelFormat_RGB));
    VYRImage out(2, 2, VYRPixelType(3, PixelSize_16U, PixelFormat_RGB));
    VYRColorManagementTransform* ab = cache.GetTransform(a, &in, b, &out);
    ASSERT_NE(ab, nullptr);
    // Create got the images as the pixel types and the perceptual intent.
    EXPECT_EQ(m_factory.log().lastSource, a);
    EXPECT_EQ(m_factory.log().lastSourceType, &in);
    EXPECT_EQ(m_factory.log().lastDestinationType, &out);
    EXPECT_EQ(m_factory.log().lastIntent, 0u);
    EXPECT_EQ(m_factory.log().lastEngine, API_LCMS);

    EXPECT_EQ(cache.GetTransform(a, &in, b, &out), ab);
    // Other images, or none: the transform built for the first request.
    VYRImage other(8, 8, VYRPixelType(1, PixelSize_16U, PixelFormat_BGR));
    EXPECT_EQ(cache.GetTransform(a, &other, b, &other), ab);
    EXPECT_EQ(cache.GetTransform(a, b), ab);
    // The three requests after the first were all hits, so Create ran once.
    EXPECT_EQ(m_factory.log().creates, 1);

    // The key is ordered: 20 to 10 is not the entry of 10 to 20. Without images Create is given
    // null pixel types, which the counting transform accepts.
    VYRColorManagementTransform* ba = cache.GetTransform(b, a);
    ASSERT_NE(ba, nullptr);
    EXPECT_NE(ba, ab);
    EXPECT_EQ(m_factory.log().lastSourceType, nullptr);
    EXPECT_EQ(cache.GetTransform(b, &in, a, &out), ba);
    EXPECT_EQ(m_factory.log().creates, 2);
}

TEST_F(CacheTest, ProfilesWithEqualHashesShareOneTransform) {
    ICCTransformCache cache;
    // Two objects from one file hash alike.
    VYRColorManagementProfile fileA(API_LCMS), fileB(API_LCMS), srgb(API_LCMS);
    ASSERT_TRUE(fileA.CreateFromFile(kArgyllProPhoto));
    ASSERT_TRUE(fileB.CreateFromFile(kArgyllProPhoto));
    ASSERT_TRUE(srgb.Create_sRGB());
    VYRColorManagementTransform* t = cache.GetTransform(&fileA, &srgb);
    ASSERT_NE(t, nullptr);
    // Found by hash and not by address: the cache has not met fileB before.
    EXPECT_EQ(cache.GetTransform(&fileB, &srgb), t);
    // The same bytes on the other engine: whichever engine asked first built it.
    VYRColorManagementProfile icmFile(API_ICM), icmSRGB(API_ICM);
    ASSERT_TRUE(icmFile.CreateFromFile(kArgyllProPhoto));
    ASSERT_TRUE(icmSRGB.Create_sRGB());
    // The engine is not part of the key. Both profiles of this pair are ICM, so the check for
    // mixed engines passes, and the hashes then lead to the entry that Little CMS built.
    EXPECT_EQ(cache.GetTransform(&icmFile, &icmSRGB), t);
    EXPECT_EQ(t->GetAPI_ID(), API_LCMS);
    EXPECT_EQ(m_factory.log().creates, 1);
    // An ICM pair asked first is built on that engine.
    VYRColorManagementTransform* back = cache.GetTransform(&icmSRGB, &icmFile);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetAPI_ID(), API_ICM);
    EXPECT_EQ(cache.GetTransform(&srgb, &fileB), back);
}

TEST_F(CacheTest, FailedCreateLeavesNoEntryAndIsTriedAgain) {
    ICCTransformCache cache;
    const VYRColorManagementProfile* a = m_profiles(10);
    const VYRColorManagementProfile* b = m_profiles(20);
    // From here the factory still gives an object but its Create fails, so the cache has to
    // dispose of what it was given.
    m_factory.log().failCreate = true;
    EXPECT_EQ(cache.GetTransform(a, b), nullptr);
    EXPECT_EQ(cache.GetTransform(a, b), nullptr);
    // Two requests, two Create calls: a failure is not remembered as an answer for the pair.
    EXPECT_EQ(m_factory.log().creates, 2);
    // Deleted through the destructor alone, no Destroy.
    {
        // The block ends the hold on the log before the cache is asked again.
        std::lock_guard<std::mutex> hold(m_factory.log().mutex);
        ASSERT_EQ(m_factory.log().events.size(), 2u);
        EXPECT_EQ(m_factory.log().events[0].what, '~');
        EXPECT_EQ(m_factory.log().events[1].what, '~');
    }
    m_factory.log().failCreate = false;
    VYRColorManagementTransform* t = cache.GetTransform(a, b);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(cache.GetTransform(a, b), t);
    // Two failed builds and one good one; the last request was a hit.
    EXPECT_EQ(m_factory.log().creates, 3);
}

TEST_F(CacheTest, EngineWithoutTransforms) {
    ICCTransformCache cache;
    // This fails one step earlier than a failed Create: there is no object at all to dispose of.
    m_factory.log().factoryGivesNothing = true;
    const VYRColorManagementProfile* a = m_profiles(10);
    EXPECT_EQ(cache.GetTransform(a, a), nullptr);
    m_factory.log().factoryGivesNothing = false;
    EXPECT_NE(cache.GetTransform(a, a), nullptr);
}

TEST_F(CacheTest, TeardownDestroysEachTransformOnceThenReleasesEverything) {
    // Declared outside the block so that it outlives the cache and sees each of its blocks come
    // back.
    CountingAllocator allocator;
    {
        ICCTransformCache* cache = new ICCTransformCache;
        ASSERT_NE(cache, nullptr);
        // More pairs than the first block of the lock-free index holds.
        constexpr int kPairs = 40;
        std::vector<VYRColorManagementTransform*> got;
        // Every call of m_profiles makes a new object, so the loop after this one asks with other
        // pointers of the same hashes, 100 to 139 against 7, and can only hit through the hash.
        for (int i = 0; i < kPairs; ++i) got.push_back(cache->GetTransform(m_profiles(100 + i), m_profiles(7)));
        for (int i = 0; i < kPairs; ++i) {
            ASSERT_NE(got[i], nullptr);
            EXPECT_EQ(cache->GetTransform(m_profiles(100 + i), m_profiles(7)), got[i]) << i;
        }
        // Forty different pointers: no two pairs were given the same transform.
        EXPECT_EQ(std::set<VYRColorManagementTransform*>(got.begin(), got.end()).size(), size_t(kPairs));
        EXPECT_EQ(m_factory.log().creates, kPairs);
        // Nothing may be destroyed while the cache lives, since callers hold bare pointers to its
        // transforms.
        EXPECT_TRUE(m_factory.log().events.empty());
        delete cache;
        EXPECT_TRUE(m_factory.log().EachDestroyedOnceInOrder(kPairs));
        // The profiles were made under the counting allocator as well, so they have to go before
        // the balance is taken.
        m_profiles = Profiles();
    }
    EXPECT_EQ(allocator.Outstanding(), 0);  // transforms, key records, map nodes, index
}

TEST_F(CacheTest, FailingLock) {
    const VYRColorManagementProfile* a = m_profiles(10);
    const VYRColorManagementProfile* b = m_profiles(20);
    // IsTransformCached is static and asks the singleton, so a cache local to the test would not
    // do here.
    ICCTransformCache::CreateSingleton();
    ICCTransformCache* cache = ICCTransformCache::GetTransformCache();
    ASSERT_NE(cache, nullptr);
    VYRColorManagementTransform* ab = cache->GetTransform(a, b);
    ASSERT_NE(ab, nullptr);

    FailNextCriticalSectionLocksForTesting(1);
    EXPECT_EQ(cache->GetTransform(b, a), nullptr);  // a miss needs the lock
    EXPECT_EQ(m_factory.log().made, 1);
    FailNextCriticalSectionLocksForTesting(1);
    // With the lock failing the answer is false even for a transform that is cached; the same
    // question just after gives true. A false therefore does not prove that the transform is
    // absent.
    EXPECT_FALSE(ICCTransformCache::IsTransformCached(ab));
    EXPECT_TRUE(ICCTransformCache::IsTransformCached(ab));
    // A hit is answered without the lock.
    FailNextCriticalSectionLocksForTesting(1);
    EXPECT_EQ(cache->GetTransform(a, b), ab);
    // The hit left the failure unused. It must be cleared before the singleton goes, because a
    // teardown that cannot lock abandons its transforms.
    FailNextCriticalSectionLocksForTesting(0);
    ICCTransformCache::DestroySingleton();
}

// Counts blocks and frees those still out at its end, so that what a cache
// abandons can be counted and does not leak from the test.
class ReclaimingAllocator : public NativeAllocator {
public:
    // Installs itself and keeps the allocator it replaces, which goes on doing the real work.
    ReclaimingAllocator() : m_previous(SetNativeAllocatorForTesting(this)) {}
    ~ReclaimingAllocator() override {
        // The previous allocator is put back first, so no new block is recorded while the
        // leftovers are freed through it.
        SetNativeAllocatorForTesting(m_previous);
        for (void* block : m_live) m_previous->Free(block);
    }
    void* Allocate(std::size_t bytes) override {
        void* block = m_previous->Allocate(bytes);
        // A failed allocation is passed on and not recorded.
        if (!block) return nullptr;
        std::lock_guard<std::mutex> hold(m_mutex);
        m_live.insert(block);
        return block;
    }
    void Free(void* block) override {
        if (!block) return;
        std::lock_guard<std::mutex> hold(m_mutex);
        // The erase comes before the block is given back: once freed, its address may be handed to
        // another thread, whose insert a late erase would wipe out.
        m_live.erase(block);
        m_previous->Free(block);
    }
    std::size_t Live() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_live.size();
    }

private:
    NativeAllocator* m_previous;
    std::mutex m_mutex;
    std::set<void*> m_live;
};

TEST_F(CacheTest, TeardownWithAFailingLockAbandonsTransformsAndKeys) {
    Profiles profiles;  // made before the allocator: not counted
    std::vector<const VYRColorManagementProfile*> p;
    for (int i = 0; i < 3; ++i) p.push_back(profiles(50 + i));
    ReclaimingAllocator allocator;
    ICCTransformCache* cache = new ICCTransformCache;
    // The keys are 50, 51 and 52, each to 50: three entries.
    for (int i = 0; i < 3; ++i) ASSERT_NE(cache->GetTransform(p[i], p[0]), nullptr);
    // Armed right before the delete, so that the lock that fails is the one taken by the
    // destructor.
    FailNextCriticalSectionLocksForTesting(1);
    delete cache;
    EXPECT_EQ(m_factory.log().events.size(), 0u);  // neither Destroy nor destructor
    EXPECT_EQ(allocator.Live(), 6u);               // three transforms, three key records
}

TEST_F(CacheTest, Singleton) {
    const VYRColorManagementProfile* a = m_profiles(10);
    ASSERT_EQ(ICCTransformCache::GetTransformCache(), nullptr);
    // Made directly and not through a cache, so it must be reported as not cached both without a
    // singleton and with one.
    VYRColorManagementTransform* own = CountingTransform::Make(API_LCMS);
    EXPECT_FALSE(ICCTransformCache::IsTransformCached(own));
    EXPECT_FALSE(ICCTransformCache::IsTransformCached(nullptr));

    ICCTransformCache::CreateSingleton();
    ICCTransformCache* cache = ICCTransformCache::GetTransformCache();
    ASSERT_NE(cache, nullptr);
    VYRColorManagementTransform* cached = cache->GetTransform(a, a);
    ASSERT_NE(cached, nullptr);
    EXPECT_TRUE(ICCTransformCache::IsTransformCached(cached));
    EXPECT_FALSE(ICCTransformCache::IsTransformCached(own));
    EXPECT_FALSE(ICCTransformCache::IsTransformCached(nullptr));
    ICCTransformCache::DestroySingleton();
    EXPECT_EQ(ICCTransformCache::GetTransformCache(), nullptr);
    EXPECT_TRUE(m_factory.log().EachDestroyedOnceInOrder(1));
    ICCTransformCache::DestroySingleton();  // nothing the second time
    EXPECT_EQ(ICCTransformCache::GetTransformCache(), nullptr);
    // The test owns this one; the log was checked before the delete adds to it.
    delete own;

    CountingAllocator allocator;
    // With zero allocations allowed the very next one fails, so CreateSingleton has to leave the
    // pointer null.
    allocator.FailAllocationAfter(0);
    ICCTransformCache::CreateSingleton();
    EXPECT_EQ(ICCTransformCache::GetTransformCache(), nullptr);
    EXPECT_FALSE(ICCTransformCache::IsTransformCached(cached));
}

TEST_F(CacheTest, ExhaustedMemoryNeverGivesTwoTransformsForAPair) {
    constexpr int kPairs = 20;
    // Made once, before any allocator is set, so their memory neither fails nor counts in the
    // passes below.
    std::vector<const VYRColorManagementProfile*> p;
    for (int i = 0; i < kPairs; ++i) p.push_back(m_profiles(300 + i));
    // Fail each allocation in turn: the transform, its key record, its map
    // node, an index block.
    for (long failAt = 0; failAt < 4 * kPairs; ++failAt) {
        CountingLog& log = m_factory.log();
        // The ids of the events index a vector sized by the made count further down, so both have
        // to start afresh in each pass.
        log.Reset();
        CountingAllocator allocator;
        {
            ICCTransformCache cache;
            std::vector<VYRColorManagementTransform*> first(kPairs, nullptr);
            // Armed only once the cache exists, so the failure strikes a request. A failAt of 0
            // hits the first allocation of the first pair, and the passes run up to 79.
            allocator.FailAllocationAfter(failAt);
            for (int round = 0; round < 3; ++round) {
                for (int i = 0; i < kPairs; ++i) {
                    VYRColorManagementTransform* t = cache.GetTransform(p[i], p[0]);
                    // The first pointer a pair yields is the one that all later rounds must
                    // repeat. A null before it is allowed in round 0.
                    if (t && !first[i]) first[i] = t;
                    if (t) {
                        EXPECT_EQ(t, first[i]) << failAt << " " << i;
                    }
                    // From the second round on each pair must have its transform: the failed
                    // request left nothing behind that blocks a retry.
                    if (round > 0) {
                        EXPECT_NE(t, nullptr) << failAt << " " << i;
                    }
                }
            }
        }
        // Every object built was destroyed exactly once.
        std::lock_guard<std::mutex> hold(log.mutex);
        // Sized by all objects made, including those that never reached the cache because a later
        // step failed.
        std::vector<int> destructors(log.made.load(), 0);
        for (const auto& e : log.events)
            if (e.what == '~') destructors.at(e.id)++;
        // A count of 0 would be a leaked transform, 2 a double delete.
        for (int d : destructors) EXPECT_EQ(d, 1) << failAt;
        EXPECT_EQ(allocator.Outstanding(), 0) << failAt;
    }
}

}  // namespace
