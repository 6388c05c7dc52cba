// Searches 12 bytes that, appended after a profile's declared size, give the
// profile the same folded lookup2 hash (GetHash) as the built-in sRGB bytes:
// the forged collision that the identity tests replay. The search takes
// seconds on a few cores; its result is kept as a fixture, not searched again.
//
//   find_hash_collision <profile in> <forged profile out> [threads]
//
// lookup2 reads 12-byte blocks, so the state after the blocks that lie wholly
// in the profile is worked out once; each candidate then costs the mixes of
// the last block and of the tail.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "host/icc/BuiltinProfiles.h"
#include "profile/Lookup2Hash.h"
#include "profile/VYRColorManagementProfile.h"

using namespace vyr_internal;

namespace {

constexpr std::size_t kAppended = 12;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <profile in> <forged profile out> [threads]\n", argv[0]);
        return 2;
    }
    FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<unsigned char> bytes;
    unsigned char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(in);
    const unsigned threads = argc > 3 ? unsigned(std::atoi(argv[3])) : std::thread::hardware_concurrency();

    const int32_t target = VYRColorManagementProfile::ComputeHash(sRGB_ICC, kSRGBProfileBytes);
    // Folding reads the lookup2 value as signed and negates a negative one,
    // so two values give the target (the raise by 5 only touches 0..5).
    const uint32_t wanted[2] = {uint32_t(target), uint32_t(0) - uint32_t(target)};
    const uint32_t total = uint32_t(bytes.size() + kAppended);

    VYRLookup2State prefix = VYRLookup2Start(0);
    const std::size_t whole = bytes.size() / 12 * 12;
    VYRLookup2Blocks(prefix, bytes.data(), whole / 12);
    const std::size_t kept = bytes.size() - whole;  // profile bytes before the appended ones

    std::atomic<bool> found{false};
    std::vector<unsigned char> result;
    std::atomic_flag claimed = ATOMIC_FLAG_INIT;
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            unsigned char rest[24] = {};
            std::memcpy(rest, &bytes[whole], kept);
            unsigned char* appended = rest + kept;
            for (uint64_t counter = 0; !found.load(std::memory_order_relaxed); ++counter) {
                for (int i = 0; i < 8; ++i) appended[i] = uint8_t(counter >> (8 * i));
                for (int i = 0; i < 4; ++i) appended[8 + i] = uint8_t(t >> (8 * i));
                const uint32_t h = VYRLookup2Finish(prefix, rest, kept + kAppended, total);
                if ((h == wanted[0] || h == wanted[1]) && !claimed.test_and_set()) {
                    result.assign(appended, appended + kAppended);
                    found.store(true);
                }
            }
        });
    }
    for (std::thread& th : pool) th.join();

    bytes.insert(bytes.end(), result.begin(), result.end());
    const int32_t got = VYRColorManagementProfile::ComputeHash(bytes.data(), uint32_t(bytes.size()));
    if (got != target) {
        std::fprintf(stderr, "the search gave hash %d, not %d\n", got, target);
        return 1;
    }
    FILE* out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    std::printf("%s: %zu bytes, hash %d (the built-in sRGB's)\n", argv[2], bytes.size(), got);
    return 0;
}
