// The cache with real Little CMS transforms, and under sixteen threads asking
// for a mix of pairs at once: one pointer per pair for every thread, one build
// per pair. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "cache/ICCTransformCache.h"
#include "cache/TransformCacheFactory.h"
#include "host/image/VYRImage.h"
#include "profile/VYRColorManagementProfile.h"
#include "support/Random.h"
#include "support/TestSupport.h"
#include "tests/cache/CountingTransform.h"

using namespace vyr_internal;

using namespace vyr_test;

namespace {

// The engines' own transforms, counted as the cache asks for them.
std::atomic<int> g_realBuilds{0};
VYRColorManagementTransform* CountedRealTransform(VYRColorManagementAPI_ID api) {
    // Counts requests for an object, not successes: one whose Create fails afterwards has been
    // counted already.
    g_realBuilds++;
    return VYRColorManagementTransform::GetNewInstance(api);
}

// Puts the counting factory in place for the length of a test and gives the cache its previous
// factory back at the end. The counter is global, so it restarts at zero here.
class ScopedRealCountingFactory {
public:
    ScopedRealCountingFactory() : m_previous(SetTransformCacheFactoryForTesting(&CountedRealTransform)) {
        g_realBuilds = 0;
    }
    ~ScopedRealCountingFactory() { SetTransformCacheFactoryForTesting(m_previous); }

private:
    TransformCacheFactory m_previous;
};

// Interleaved blue, green, red, extra: one buffer per image.
const VYRPixelType kRGB8(1, PixelSize_8U, PixelFormat_XRGB);
// Three colours and the extra byte, at 8 bits each.
constexpr int kPixelBytes = 4;

// A few real profiles on Little CMS.
std::vector<std::unique_ptr<VYRColorManagementProfile>> RealProfiles() {
    std::vector<std::unique_ptr<VYRColorManagementProfile>> profiles;
    // The tests rely on this order: 0 is sRGB, 1 Adobe RGB, 2 and 3 the two ProPhoto files. The
    // checks below are EXPECT because ASSERT cannot be used in a function that returns a value.
    for (int i = 0; i < 4; ++i) profiles.push_back(std::make_unique<VYRColorManagementProfile>(API_LCMS));
    EXPECT_TRUE(profiles[0]->Create_sRGB());
    EXPECT_TRUE(profiles[1]->Create_AdobeRGB());
    EXPECT_TRUE(profiles[2]->CreateFromFile(kArgyllProPhoto));
    EXPECT_TRUE(profiles[3]->CreateFromFile(kColordProPhoto));
    return profiles;
}

TEST(CacheRealTransforms, TwoArgumentRequestBuildsNothing) {
    ScopedRealCountingFactory counting;
    auto p = RealProfiles();
    ICCTransformCache cache;
    // Little CMS needs both pixel types: nothing is built or kept.
    EXPECT_EQ(cache.GetTransform(p[0].get(), p[1].get()), nullptr);
    EXPECT_EQ(cache.GetTransform(p[0].get(), p[1].get()), nullptr);
    // Each of the two requests got an object and lost it again, so the refusal was not stored
    // under the key.
    EXPECT_EQ(g_realBuilds, 2);

    VYRMemoryImage in(4, 1, kRGB8), out(4, 1, kRGB8);
    VYRColorManagementTransform* t = cache.GetTransform(p[0].get(), &in, p[1].get(), &out);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetAPI_ID(), API_LCMS);
    EXPECT_TRUE(t->IsOk());
    // Now cached, the two-argument form finds it too.
    EXPECT_EQ(cache.GetTransform(p[0].get(), p[1].get()), t);
    EXPECT_EQ(g_realBuilds, 3);
    // sRGB pure green is less saturated in Adobe RGB (1998): red and blue rise
    // (to about 144 and 60).
    uint8_t first = 0, g = 255, third = 0;
    // Converts in place. The two samples around green both start at 0, so the test need not know
    // which is red: with 60 and 144 the smaller passes the bound of 40 and the larger that of 120,
    // in either order.
    ASSERT_TRUE(t->TransformColor8(&first, &g, &third));
    EXPECT_GT(std::min(first, third), 40);
    EXPECT_GT(std::max(first, third), 120);
    EXPECT_GT(g, 200);
}

TEST(CacheRealTransforms, EnginesShareTheTransformOfWhicheverAskedFirst) {
    ScopedRealCountingFactory counting;
    VYRColorManagementProfile lcmsIn(API_LCMS), lcmsOut(API_LCMS), icmIn(API_ICM), icmOut(API_ICM);
    ASSERT_TRUE(lcmsIn.CreateFromFile(kArgyllProPhoto));
    ASSERT_TRUE(icmIn.CreateFromFile(kArgyllProPhoto));
    ASSERT_TRUE(lcmsOut.Create_sRGB());
    ASSERT_TRUE(icmOut.Create_sRGB());
    VYRMemoryImage in(4, 1, kRGB8), out(4, 1, kRGB8);
    ICCTransformCache cache;
    VYRColorManagementTransform* t = cache.GetTransform(&icmIn, &in, &icmOut, &out);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetAPI_ID(), API_ICM);
    // The hashes are those of the ICM pair, so the Little CMS profiles are given the ICM
    // transform.
    EXPECT_EQ(cache.GetTransform(&lcmsIn, &in, &lcmsOut, &out), t);
    // The reversed pair is a new key, and this time Little CMS asks first and so decides the
    // engine.
    VYRColorManagementTransform* back = cache.GetTransform(&lcmsOut, &in, &lcmsIn, &out);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetAPI_ID(), API_LCMS);
    EXPECT_EQ(cache.GetTransform(&icmOut, &in, &icmIn, &out), back);
    // Four requests, two keys, two builds.
    EXPECT_EQ(g_realBuilds, 2);
    // The ICM-engine transform converts the images it was built for.
    EXPECT_TRUE(t->Transform(&in, &out, nullptr));
}

TEST(CacheRealTransforms, TeardownReleasesRealTransforms) {
    auto p = RealProfiles();
    // Set after the profiles are made, so that the balance covers what is taken from here on and
    // the profiles may outlive it.
    CountingAllocator allocator;
    {
        ICCTransformCache cache;
        VYRMemoryImage in(4, 1, kRGB8), out(4, 1, kRGB8);
        // All 16 ordered pairs, including each profile to itself.
        for (auto& a : p)
            for (auto& b : p) ASSERT_NE(cache.GetTransform(a.get(), &in, b.get(), &out), nullptr);
        // Two objects from one ProPhoto file would be one key; these are two files.
        EXPECT_NE(p[2]->GetHash(), p[3]->GetHash());
    }
    // The images are declared after the cache and so are destroyed before it: its teardown has to
    // manage without them.
    EXPECT_EQ(allocator.Outstanding(), 0);
}

// Sixteen threads start together and ask in their own random order.
template <class Body>
void RunTogether(int threads, Body body) {
    // A starting gate: each thread counts itself in and spins until all have arrived, so that the
    // first requests collide instead of running one thread after another.
    std::atomic<int> ready{0};
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) {
        // The index is copied because the loop goes on changing it. The rest may be captured by
        // reference, since the join below comes before this function returns.
        pool.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < threads) std::this_thread::yield();
            body(i);
        });
    }
    // After the join all writes of the threads are visible to the caller, which can then read
    // plain vectors without a lock.
    for (auto& t : pool) t.join();
}

TEST(CacheStress, SixteenThreadsGetOnePointerPerPairBuiltOnce) {
    ScopedCountingFactory counting;
    constexpr int kThreads = 16, kProfiles = 6, kRounds = 400;
    std::vector<std::unique_ptr<VYRColorManagementProfile>> profiles;
    for (int i = 0; i < kProfiles; ++i) {
        profiles.push_back(std::make_unique<VYRColorManagementProfile>(API_LCMS));
        ASSERT_TRUE(profiles.back()->Create_sRGB());
        // Keys 1000 to 1005, so the 36 ordered pairs are all different although the profiles are
        // the same sRGB.
        profiles.back()->SetHash(1000 + i);
    }
    constexpr int kPairs = kProfiles * kProfiles;
    ICCTransformCache::CreateSingleton();
    ICCTransformCache* cache = ICCTransformCache::GetTransformCache();
    ASSERT_NE(cache, nullptr);
    // One row per thread, written by that thread alone, so the rows need no lock.
    std::vector<std::vector<VYRColorManagementTransform*>> seen(kThreads, std::vector<VYRColorManagementTransform*>(kPairs));
    // The threads only count what goes wrong; the expectations are checked on the main thread
    // after the join.
    std::atomic<int> mismatches{0}, nulls{0}, notCached{0};
    RunTogether(kThreads, [&](int thread) {
        TestRandom random(static_cast<uint32_t>(thread));
        for (int round = 0; round < kRounds; ++round) {
            // One number holds both profiles: pair 20 is 20 / 6 = 3 as the source and 20 % 6 = 2
            // as the destination.
            const int pair = random.Range(0, kPairs - 1);
            VYRColorManagementTransform* t =
                cache->GetTransform(profiles[pair / kProfiles].get(), profiles[pair % kProfiles].get());
            if (!t) nulls++;
            if (!seen[thread][pair]) seen[thread][pair] = t;
            else if (seen[thread][pair] != t) mismatches++;
            // Asked in 8 of the 400 rounds, so the lookup by pointer also runs while other threads
            // are requesting transforms.
            if (round % 50 == 0 && !ICCTransformCache::IsTransformCached(t)) notCached++;
        }
    });
    EXPECT_EQ(nulls, 0);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(notCached, 0);
    std::set<VYRColorManagementTransform*> distinct;
    for (int pair = 0; pair < kPairs; ++pair) {
        // The mismatch count compares a thread with itself only; this loop compares the threads
        // with each other.
        VYRColorManagementTransform* first = nullptr;
        for (int thread = 0; thread < kThreads; ++thread) {
            VYRColorManagementTransform* t = seen[thread][pair];
            // A thread that never drew this pair has nothing to compare.
            if (!t) continue;
            if (!first) first = t;
            EXPECT_EQ(t, first) << "pair " << pair << " thread " << thread;
        }
        if (first) distinct.insert(first);
    }
    // A transform built by two threads at once and then dropped by one would make this count
    // exceed the pointers seen.
    EXPECT_EQ(counting.log().creates, int(distinct.size()));
    EXPECT_LE(counting.log().creates, kPairs);
    ICCTransformCache::DestroySingleton();
    EXPECT_TRUE(counting.log().EachDestroyedOnceInOrder(counting.log().creates));
}

TEST(CacheStress, SixteenThreadsConvertThroughSharedLittleCmsTransforms) {
    ScopedRealCountingFactory counting;
    auto p = RealProfiles();
    constexpr int kThreads = 16, kRounds = 60, kWidth = 64;
    const int kPairs = int(p.size() * p.size());
    ICCTransformCache cache;

    // Reference results, one thread, through transforms of our own.
    VYRMemoryImage source(kWidth, 1, kRGB8);
    auto* row = static_cast<uint8_t*>(source.GetChannelBufferAddress(0));
    // The row has 64 * 4 = 256 bytes and 37 is odd, so each byte value appears exactly once.
    for (int i = 0; i < kWidth * kPixelBytes; ++i) row[i] = uint8_t(i * 37);
    std::vector<std::vector<uint8_t>> expected(kPairs);
    for (int pair = 0; pair < kPairs; ++pair) {
        // Taken from the engine directly, past the counting factory, so that the reference does
        // not depend on the cache.
        std::unique_ptr<VYRColorManagementTransform> own(VYRColorManagementTransform::GetNewInstance(API_LCMS));
        VYRMemoryImage out(kWidth, 1, kRGB8);
        ASSERT_TRUE(own->Create(p[pair / p.size()].get(), &source, p[pair % p.size()].get(), &out, 0));
        ASSERT_TRUE(own->Transform(&source, &out, nullptr));
        auto* o = static_cast<uint8_t*>(out.GetChannelBufferAddress(0));
        expected[pair].assign(o, o + kWidth * kPixelBytes);
    }
    ASSERT_EQ(g_realBuilds, 0);  // the references were not the cache's

    std::vector<std::vector<VYRColorManagementTransform*>> seen(kThreads, std::vector<VYRColorManagementTransform*>(kPairs));
    std::atomic<int> wrong{0};
    RunTogether(kThreads, [&](int thread) {
        TestRandom random(static_cast<uint32_t>(100 + thread));
        // Each thread converts between images of its own; the transforms and the profiles are what
        // is shared.
        VYRMemoryImage in(kWidth, 1, kRGB8), out(kWidth, 1, kRGB8);
        std::memcpy(in.GetChannelBufferAddress(0), source.GetChannelBufferAddress(0), kWidth * kPixelBytes);
        for (int round = 0; round < kRounds; ++round) {
            const int pair = random.Range(0, kPairs - 1);
            VYRColorManagementTransform* t =
                cache.GetTransform(p[pair / p.size()].get(), &in, p[pair % p.size()].get(), &out);
            // With no output to compare, the round counts as wrong once and is left.
            if (!t || !t->Transform(&in, &out, nullptr)) {
                wrong++;
                continue;
            }
            // The bytes must be identical to the single-threaded result, the extra one of each
            // pixel included: state shared between calls would show up here.
            if (std::memcmp(out.GetChannelBufferAddress(0), expected[pair].data(), kWidth * kPixelBytes) != 0) wrong++;
            if (!seen[thread][pair]) seen[thread][pair] = t;
            else if (seen[thread][pair] != t) wrong++;
        }
    });
    EXPECT_EQ(wrong, 0);
    int pairsSeen = 0;
    for (int pair = 0; pair < kPairs; ++pair) {
        VYRColorManagementTransform* first = nullptr;
        for (int thread = 0; thread < kThreads; ++thread) {
            if (!seen[thread][pair]) continue;
            if (!first) {
                first = seen[thread][pair];
                ++pairsSeen;
            }
            EXPECT_EQ(seen[thread][pair], first);
        }
    }
    EXPECT_EQ(g_realBuilds, pairsSeen);  // each pair seen was built once
}

}  // namespace
