// What a cache hit costs beside the build it saves.
//
//   BM_Build*          building the Little CMS transform that a hit saves: our
//                      transform (GetNewInstance + Create) and Little CMS directly
//   BM_CacheHit/N      GetTransform on a cache of N entries, cycling over all of
//                      them (every request a hit), 1 and 16 threads at once
//   BM_LockedWalk/N    the same lookup done the plain way, taking the lock and
//                      walking the entries on every request, for comparison
//
// After the table (skipped with --paired) it prints the figures from
// alternating rounds (median and range): a hit's cost, the build a hit saves
// over the hit (goal with 16 entries: at least 1000), and the aggregate hit
// rate of 16 threads over that of one (goal: at least 0.5), beside the plain
// lock-and-walk.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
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

VYRColorManagementTransform* MakeOne(VYRColorManagementProfile& from, VYRImage& in, VYRColorManagementProfile& to,
                                     VYRImage& out) {
    VYRColorManagementTransform* t = VYRColorManagementTransform::GetNewInstance(API_LCMS);
    if (!t->Create(&from, &in, &to, &out, 0)) std::abort();
    return t;
}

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

// The plain tables, one per cache size, kept to the end of the process.
LockedEntries& LockedTable(int size) {
    static std::map<int, LockedEntries*>* tables = [] {
        auto* t = new std::map<int, LockedEntries*>;
        for (int n : Caches::kSizes) (*t)[n] = new LockedEntries(n);
        return t;
    }();
    return *(*tables)[size];
}

void BM_LockedWalk(benchmark::State& state) {
    Caches& caches = Caches::Get();
    const int size = int(state.range(0));
    LockedEntries* table = &LockedTable(size);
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

// `count` lookups on each of `threads` threads at once, cycling over the
// entries of a cache of `size`: through the cache or the plain locked walk.
void Lookups(bool locked, int size, int threads, int count) {
    Caches& caches = Caches::Get();
    ICCTransformCache* cache = caches.bySize[size].get();
    LockedEntries& table = LockedTable(size);
    auto work = [&, locked, size, count](int start) {
        int i = start % size;
        for (int n = 0; n < count; ++n) {
            if (locked) {
                benchmark::DoNotOptimize(table.Find(caches.inputs[i].get()->GetHash(), 77));
            } else {
                benchmark::DoNotOptimize(
                    cache->GetTransform(caches.inputs[i].get(), &caches.in, &caches.adobe, &caches.out));
            }
            if (++i == size) i = 0;
        }
    };
    if (threads == 1) {
        work(0);
        return;
    }
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(work, t);
    for (auto& t : pool) t.join();
}

void PrintPairedFigures() {
    using vyr_bench::PrintFigure;
    vyr_bench::PrintPairedHeading();
    std::printf("sRGB to Adobe RGB (1998), 8-bit XRGB\n");
    VYRColorManagementProfile srgb(API_LCMS), adobe(API_LCMS);
    srgb.Create_sRGB();
    adobe.Create_AdobeRGB();
    VYRMemoryImage in(16, 1, kXRGB8), out(16, 1, kXRGB8);
    constexpr int kBuilds = 20, kHits = 1 << 20;
    auto build = [&] {
        for (int n = 0; n < kBuilds; ++n) delete MakeOne(srgb, in, adobe, out);
    };
    auto buildDirect = [&] {
        for (int n = 0; n < kBuilds; ++n)
            cmsDeleteTransform(cmsCreateTransform(srgb.GetCMSProfile(), TYPE_BGRA_8, adobe.GetCMSProfile(),
                                                  TYPE_BGRA_8, INTENT_PERCEPTUAL, 0));
    };
    {
        const auto t = vyr_bench::TimePaired(build, buildDirect);
        PrintFigure("building the transform a hit saves, ms", vyr_bench::Scaled(t.First(), 1000.0 / kBuilds));
        PrintFigure("overhead: its time / cmsCreateTransform on the same profiles", t.TimeRatio(), "x");
    }
    Caches::Get();
    for (int size : Caches::kSizes) {
        const auto t = vyr_bench::TimePaired(build, [&] { Lookups(false, size, 1, kHits); });
        const std::string entries = std::to_string(size) + (size == 1 ? " entry" : " entries");
        PrintFigure("hit, one thread, ns: " + entries, vyr_bench::Scaled(t.Second(), 1e9 / kHits), "", 1);
        PrintFigure("build / hit: " + entries + (size == 16 ? " (goal >= 1000)" : ""),
                    vyr_bench::Scaled(t.TimeRatio(), double(kHits) / kBuilds), "", 0);
    }
    std::printf("16 threads at once, aggregate rate / one thread's (goal >= 0.5)\n");
    for (bool locked : {false, true})
        for (int size : Caches::kSizes) {
            const int count = kHits / (locked ? 16 : 1);
            const auto t = vyr_bench::TimePaired([&] { Lookups(locked, size, 16, count); },
                                                 [&] { Lookups(locked, size, 1, count); });
            PrintFigure(std::string(locked ? "plain lock-and-walk, " : "cache hits, ") + std::to_string(size) +
                            (size == 1 ? " entry" : " entries"),
                        vyr_bench::Scaled(t.SpeedRatio(), 16), "x");
        }
}

}  // namespace

int main(int argc, char** argv) {
    const vyr_bench::Parts parts = vyr_bench::ChooseParts(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (parts.table) benchmark::RunSpecifiedBenchmarks();
    if (parts.paired) PrintPairedFigures();
    benchmark::Shutdown();
    return 0;
}
