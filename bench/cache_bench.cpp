// What a cache hit costs beside the build it saves.
//
//   BM_Build*          building the Little CMS transform that a hit saves: our
//                      transform (GetNewInstance + Create) and Little CMS directly
//   BM_CacheHit/N      GetTransform on a cache of N entries, cycling over all of
//                      them (every request a hit), 1 and 16 threads at once
//   BM_LockedWalk/N    the same lookup done the plain way, taking the lock and
//                      walking the entries on every request, for comparison
//
// At the end it prints the two ratios the cache is held to: build / hit with
// 16 entries (goal: at least 1000), and the aggregate hit rate of 16 threads
// over that of one (goal: at least 0.5).
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatios.h"
#include "cache/ICCTransformCache.h"
#include "host/image/VYRImage.h"
#include "host/sync/VYRCriticalSection.h"
#include "profile/VYRColorManagementProfile.h"
#include "transform/VYRColorManagementTransform.h"

namespace {

const VYRPixelType kXRGB8(1, PixelSize_8U, PixelFormat_XRGB);

// Caches of 1, 16 and 256 real Little CMS transforms (sRGB to Adobe RGB
// (1998)), told apart by the hashes their input profiles are given.
struct Caches {
    static constexpr int kSizes[] = {1, 16, 256};
    VYRMemoryImage in{16, 1, kXRGB8}, out{16, 1, kXRGB8};
    VYRColorManagementProfile adobe{API_LCMS};
    std::vector<std::unique_ptr<VYRColorManagementProfile>> inputs;
    std::map<int, std::unique_ptr<ICCTransformCache>> bySize;

    Caches() {
        adobe.Create_AdobeRGB();
        for (int i = 0; i < 256; ++i) {
            inputs.push_back(std::make_unique<VYRColorManagementProfile>(API_LCMS));
            inputs.back()->Create_sRGB();
            inputs.back()->SetHash(1000 + i);
        }
        for (int size : kSizes) {
            auto cache = std::make_unique<ICCTransformCache>();
            for (int i = 0; i < size; ++i)
                if (!cache->GetTransform(inputs[i].get(), &in, &adobe, &out)) std::abort();
            bySize[size] = std::move(cache);
        }
    }
    static Caches& Get() {
        static Caches* caches = new Caches;  // lives to the end of the process
        return *caches;
    }
};

void BM_BuildTransform(benchmark::State& state) {
    VYRColorManagementProfile srgb(API_LCMS), adobe(API_LCMS);
    srgb.Create_sRGB();
    adobe.Create_AdobeRGB();
    VYRMemoryImage in(16, 1, kXRGB8), out(16, 1, kXRGB8);
    for (auto _ : state) {
        VYRColorManagementTransform* t = VYRColorManagementTransform::GetNewInstance(API_LCMS);
        if (!t->Create(&srgb, &in, &adobe, &out, 0)) state.SkipWithError("Create failed");
        delete t;
    }
}
BENCHMARK(BM_BuildTransform)->Unit(benchmark::kMillisecond);

void BM_BuildLittleCmsDirectly(benchmark::State& state) {
    VYRColorManagementProfile srgb(API_LCMS), adobe(API_LCMS);
    srgb.Create_sRGB();
    adobe.Create_AdobeRGB();
    for (auto _ : state) {
        cmsHTRANSFORM t = cmsCreateTransform(srgb.GetCMSProfile(), TYPE_BGRA_8, adobe.GetCMSProfile(),
                                             TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
        benchmark::DoNotOptimize(t);
        cmsDeleteTransform(t);
    }
}
BENCHMARK(BM_BuildLittleCmsDirectly)->Unit(benchmark::kMillisecond);

void BM_CacheHit(benchmark::State& state) {
    Caches& caches = Caches::Get();
    const int size = int(state.range(0));
    ICCTransformCache* cache = caches.bySize[size].get();
    int i = state.thread_index() % size;
    for (auto _ : state) {
        VYRColorManagementTransform* t = cache->GetTransform(caches.inputs[i].get(), &caches.in,
                                                             &caches.adobe, &caches.out);
        benchmark::DoNotOptimize(t);
        if (++i == size) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CacheHit)->Arg(1)->Arg(16)->Arg(256)->Threads(1)->Threads(16)->UseRealTime();

// The plain way: lock, walk an ordered map of key records, unlock.
struct Key {
    int32_t in, out;
};
struct LockedEntries {
    VYRCriticalSection lock;
    std::map<Key*, void*> entries;
    std::vector<std::unique_ptr<Key>> keys;
    explicit LockedEntries(int size) {
        for (int i = 0; i < size; ++i) {
            keys.push_back(std::make_unique<Key>(Key{1000 + i, 77}));
            entries[keys.back().get()] = keys.back().get();
        }
    }
    void* Find(int32_t in, int32_t out) {
        if (!lock.Lock()) return nullptr;
        void* found = nullptr;
        for (const auto& e : entries)
            if (e.first->in == in && e.first->out == out) {
                found = e.second;
                break;
            }
        lock.Unlock();
        return found;
    }
};

void BM_LockedWalk(benchmark::State& state) {
    static std::map<int, LockedEntries*>* tables = [] {
        auto* t = new std::map<int, LockedEntries*>;
        for (int size : Caches::kSizes) (*t)[size] = new LockedEntries(size);
        return t;
    }();
    Caches& caches = Caches::Get();
    const int size = int(state.range(0));
    LockedEntries* table = (*tables)[size];
    int i = state.thread_index() % size;
    for (auto _ : state) {
        // The hash reads a hit makes, then the walk under the lock.
        const int32_t in = caches.inputs[i].get()->GetHash();
        const int32_t out = 77 + 0 * caches.adobe.GetHash();
        benchmark::DoNotOptimize(table->Find(in, out));
        if (++i == size) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LockedWalk)->Arg(1)->Arg(16)->Arg(256)->Threads(1)->Threads(16)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vyr_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double build = reporter.Seconds("BM_BuildTransform");
    std::printf("\n");
    for (const char* kind : {"BM_CacheHit", "BM_LockedWalk"}) {
        for (int size : Caches::kSizes) {
            const std::string one = std::string(kind) + "/" + std::to_string(size) + "/real_time/threads:1";
            const std::string many = std::string(kind) + "/" + std::to_string(size) + "/real_time/threads:16";
            const double hit = reporter.Seconds(one);
            const double r1 = reporter.ItemsPerSecond(one), r16 = reporter.ItemsPerSecond(many);
            if (hit <= 0) continue;
            std::printf("%-14s %3d entries: build/hit %10.0f   16 threads/1 thread %5.2f\n", kind, size,
                        build > 0 ? build / hit : 0.0, r1 > 0 ? r16 / r1 : 0.0);
        }
    }
    benchmark::Shutdown();
    return 0;
}
