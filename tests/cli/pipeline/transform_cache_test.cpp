// The convert command's transform cache: which conversions share a
// transform (a table of keys that must and must not), a bounded cache that
// lets the least recently used transform go, one build for a key however
// many threads ask at once, and converters that share a transform convert
// as one of their own does.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cli/pipeline/BandConverter.h"
#include "cli/pipeline/ConversionKey.h"
#include "cli/pipeline/TransformCache.h"
#include "profile/VYRColorManagementProfile.h"
#include "support/TestSupport.h"

using namespace vyr_cli;

namespace {

// Hashes the characters without the terminating null, so a short text can take the place of a
// profile's bytes wherever only the key matters.
ProfileDigest Digest(const char* text) {
    const std::string s(text);
    return DigestOf(std::vector<unsigned char>(s.begin(), s.end()));
}

// The proof digest is filled in even though Base() asks for no proof, so the table can show that
// it is then ignored.
ConversionProfiles Pair() {
    ConversionProfiles profiles;
    profiles.source = Digest("source");
    profiles.destination = Digest("destination");
    profiles.proof = Digest("printer");
    return profiles;
}

// The reference of the table: each case below changes one thing about this call, or nothing that
// counts. The null options are part of it, since a pointer to default options must give another
// key.
ConversionKey Base() { return ConversionKey::Between(API_LCMS, Pair(), 0, 8, 3, 3, nullptr); }

// `make` is a function rather than a finished key, so the key is built inside the running test and
// not while the cases are registered.
struct KeyCase {
    const char* name;
    std::function<ConversionKey()> make;
    bool shares;  // with Base()
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

// Both operators are checked, because == and != could disagree if one were changed without the
// other.
TEST_P(KeyTable, SharesOnlyWhatBuildsTheSame) {
    EXPECT_EQ(GetParam().make() == Base(), GetParam().shares);
    EXPECT_EQ(GetParam().make() != Base(), !GetParam().shares);
}

VYRTransformOptions WithBlackPoint() {
    VYRTransformOptions o;
    o.blackPointCompensation = true;
    return o;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(
        KeyCase{"same_request", [] { return Base(); }, true},
        // The profiles by their bytes: equal bytes share, whatever their file.
        KeyCase{"same_bytes_again",
                [] {
                    // The proof digest is left as it was constructed, unlike in Base(), and the
                    // keys must still be equal.
                    ConversionProfiles p;
                    p.source = Digest("source");
                    p.destination = Digest("destination");
                    return ConversionKey::Between(API_LCMS, p, 0, 8, 3, 3, nullptr);
                },
                true},
        // A proofing digest without a proof is no part of the key.
        KeyCase{"proof_digest_unused",
                [] {
                    ConversionProfiles p = Pair();
                    p.proof = Digest("another printer");
                    return ConversionKey::Between(API_LCMS, p, 0, 8, 3, 3, nullptr);
                },
                true},
        KeyCase{"other_source_profile",
                [] {
                    ConversionProfiles p = Pair();
                    // One trailing space more than Base()'s text: a single extra byte must give
                    // another key.
                    p.source = Digest("source ");
                    return ConversionKey::Between(API_LCMS, p, 0, 8, 3, 3, nullptr);
                },
                false},
        KeyCase{"other_destination_profile",
                [] {
                    ConversionProfiles p = Pair();
                    p.destination = Digest("Destination");
                    return ConversionKey::Between(API_LCMS, p, 0, 8, 3, 3, nullptr);
                },
                false},
        KeyCase{"profiles_swapped",
                [] {
                    ConversionProfiles p = Pair();
                    // The same two digests in the other order: a key that combined them without
                    // regard to their roles would wrongly share here.
                    std::swap(p.source, p.destination);
                    return ConversionKey::Between(API_LCMS, p, 0, 8, 3, 3, nullptr);
                },
                false},
        KeyCase{"other_engine", [] { return ConversionKey::Between(API_ICM, Pair(), 0, 8, 3, 3, nullptr); }, false},
        KeyCase{"other_intent", [] { return ConversionKey::Between(API_LCMS, Pair(), 1, 8, 3, 3, nullptr); }, false},
        KeyCase{"sixteen_bits", [] { return ConversionKey::Between(API_LCMS, Pair(), 0, 16, 3, 3, nullptr); }, false},
        KeyCase{"gray_source", [] { return ConversionKey::Between(API_LCMS, Pair(), 0, 8, 1, 3, nullptr); }, false},
        KeyCase{"gray_destination", [] { return ConversionKey::Between(API_LCMS, Pair(), 0, 8, 3, 1, nullptr); },
                false},
        KeyCase{"cmyk_destination", [] { return ConversionKey::Between(API_LCMS, Pair(), 0, 8, 3, 4, nullptr); },
                false},
        // Options that change nothing still build through another call.
        KeyCase{"default_options",
                [] {
                    const VYRTransformOptions o;
                    return ConversionKey::Between(API_LCMS, Pair(), 0, 8, 3, 3, &o);
                },
                false},
        KeyCase{"black_point",
                [] {
                    const VYRTransformOptions o = WithBlackPoint();
                    return ConversionKey::Between(API_LCMS, Pair(), 0, 8, 3, 3, &o);
                },
                false},
        KeyCase{"from_lab", [] { return ConversionKey::FromLab(Pair().destination, 0, 8, 3, false, false); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Keys with options, against each other.
TEST(ConversionKeyOptions, EveryOptionCounts) {
    // No profile is loaded into it. The options only need a non-null pointer to ask for a proof;
    // which printer is meant comes from the digest in ConversionProfiles.
    VYRColorManagementProfile printer(API_LCMS);
    const VYRTransformOptions plain = WithBlackPoint();
    const ConversionKey base = ConversionKey::Between(API_LCMS, Pair(), 0, 8, 3, 3, &plain);
    // Equal options must give equal keys first, or the inequalities in the loop below would prove
    // nothing.
    EXPECT_EQ(ConversionKey::Between(API_LCMS, Pair(), 0, 8, 3, 3, &plain), base);
    // Each entry has to set a value that differs from the one in `plain`, or its key would equal
    // `base`. The proofing intent is changed without a proofing profile and must count even so.
    const std::vector<std::function<void(VYRTransformOptions&)>> changes = {
        [](VYRTransformOptions& o) { o.blackPointCompensation = false; },
        [&](VYRTransformOptions& o) { o.proofingProfile = &printer; },
        [](VYRTransformOptions& o) { o.proofingIntent = 3; },
        [](VYRTransformOptions& o) { o.gamutCheck = true; },
        [](VYRTransformOptions& o) { o.alarmColor[1] = 0; },
        [](VYRTransformOptions& o) { o.adaptationState = 0.5; },
        [](VYRTransformOptions& o) { o.inkLimit = 300; },
        [](VYRTransformOptions& o) { o.precalculation = VYRPrecalc_Exact; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // A fresh copy for each change, so that a key differs from `base` by one option alone and
        // a forgotten option cannot hide behind an earlier one.
        VYRTransformOptions changed = plain;
        changes[i](changed);
        EXPECT_NE(ConversionKey::Between(API_LCMS, Pair(), 0, 8, 3, 3, &changed), base) << "change " << i;
    }
    // Two proofs on different printers.
    VYRTransformOptions proof = plain;
    // Both keys below use this same pointer, so only the proof digests can tell them apart.
    proof.proofingProfile = &printer;
    ConversionProfiles otherPrinter = Pair();
    otherPrinter.proof = Digest("another printer");
    EXPECT_NE(ConversionKey::Between(API_LCMS, Pair(), 0, 8, 3, 3, &proof),
              ConversionKey::Between(API_LCMS, otherPrinter, 0, 8, 3, 3, &proof));
    // From CIELab, the alpha that Little CMS carries counts.
    EXPECT_NE(ConversionKey::FromLab(Pair().destination, 0, 8, 3, false, false),
              ConversionKey::FromLab(Pair().destination, 0, 8, 3, true, false));
}

TEST(ConversionKeyDigest, IsSha256OfTheBytes) {
    // SHA-256 of "abc" (FIPS 180-2).
    const ProfileDigest abc = Digest("abc");
    // The first two bytes and the last of the 32, which also pins down the byte order. Hashing the
    // terminating null along with the text would change them all.
    EXPECT_EQ(abc[0], 0xba);
    EXPECT_EQ(abc[1], 0x78);
    EXPECT_EQ(abc[31], 0xad);
}

// Uses the intent as a counter to get distinct keys. No transform is built from these keys, so the
// number need not make sense as an intent.
ConversionKey KeyNumber(int n) { return ConversionKey::Between(API_LCMS, Pair(), uint32_t(n), 8, 3, 3, nullptr); }

// Makes a new empty object on each call, so equal pointers mean that the cache returned a kept
// transform and different ones that it built again.
std::shared_ptr<const SharedTransform> Made() { return std::make_shared<SharedTransform>(); }

TEST(TransformCache, KeepsAtMostItsCapacityLettingTheLeastRecentlyUsedGo) {
    TransformCache cache(3);
    // Holding `first` and `second` keeps both objects alive, so a later build cannot land on the
    // same address and pass for the old one.
    const auto first = cache.Get(KeyNumber(0), Made);
    const auto second = cache.Get(KeyNumber(1), Made);
    cache.Get(KeyNumber(2), Made);
    EXPECT_EQ(cache.Get(KeyNumber(0), Made), first);  // 0 is now the most recent
    cache.Get(KeyNumber(3), Made);                      // 1 goes
    EXPECT_EQ(cache.Size(), 3u);
    EXPECT_EQ(cache.Builds(), 4u);
    // From least to most recent the cache holds 2, 0, 3 before this call and 2, 3, 0 after it.
    // Asking for 1 next therefore drops 2 and makes the fifth build.
    EXPECT_EQ(cache.Get(KeyNumber(0), Made), first);
    const auto again = cache.Get(KeyNumber(1), Made);
    EXPECT_NE(again, second);  // built anew; the converter holding `second` still has it
    EXPECT_EQ(cache.Builds(), 5u);
    // Only the test's own pointer is left: the cache gave up its reference when it let key 1 go.
    EXPECT_EQ(second.use_count(), 1);
}

TEST(TransformCache, KeepsNothingOfAFailedBuild) {
    TransformCache cache;
    // A null pointer from the builder means failure. It is handed to the caller but takes no place
    // in the cache, so the next request for the key runs its builder.
    EXPECT_EQ(cache.Get(KeyNumber(0), [] { return std::shared_ptr<const SharedTransform>(); }), nullptr);
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_NE(cache.Get(KeyNumber(0), Made), nullptr);
    // The failed attempt counts as a build too.
    EXPECT_EQ(cache.Builds(), 2u);
}

// Sixteen threads ask for two keys, even threads for key 0 and odd ones for key 1. `got` has its
// full size before they start, and each thread writes only its own element, so it needs no lock.
TEST(TransformCache, BuildsAKeyOnceForManyThreads) {
    TransformCache cache;
    std::atomic<int> builds{0};
    std::vector<std::shared_ptr<const SharedTransform>> got(16);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < got.size(); ++t)
        threads.emplace_back([&, t] {
            got[t] = cache.Get(KeyNumber(int(t % 2)), [&] {
                // Counts the runs of the builder itself, independently of what the cache reports;
                // atomic because builders of the two keys may run at the same time.
                ++builds;
                return Made();
            });
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(builds.load(), 2);
    // Threads 0 and 1 hold the reference for their keys; thread 5, for instance, must have the
    // same pointer as thread 1.
    for (std::size_t t = 2; t < got.size(); ++t) EXPECT_EQ(got[t], got[t % 2]);
}

// Converters of one conversion from one cache share its transform and
// convert, on several threads at once, what a converter of its own
// converts; a gray source gets a transform of its own.
TEST(TransformCache, SharedConvertersConvertAsTheirOwn) {
    VYRColorManagementProfile srgb(API_LCMS), adobe(API_LCMS), gray(API_LCMS);
    ASSERT_TRUE(srgb.CreateFromFile(vyr_test::kColordSRGB));
    ASSERT_TRUE(adobe.CreateFromFile(vyr_test::kColordAdobeRGB));
    ASSERT_TRUE(gray.CreateFromFile(vyr_test::kFreeGray));
    ConversionProfiles profiles;
    // Labels are hashed instead of the files' bytes. Within this one cache it is enough that
    // different profiles get different digests.
    profiles.source = Digest("sRGB");
    profiles.destination = Digest("Adobe RGB");
    ConversionProfiles fromGray = profiles;
    fromGray.source = Digest("gray");
    TransformCache cache;
    std::string error;
    constexpr int kPixels = 300;
    BandConverter own, wide, narrow, grayConverter;
    // Gets no cache, so its transform is its own and its output can serve as the reference for the
    // others.
    ASSERT_TRUE(own.Create(srgb, adobe, 0, kPixels, 16, 3, 3, false, nullptr, error)) << error;
    ASSERT_TRUE(wide.Create(srgb, adobe, 0, kPixels, 16, 3, 3, true, nullptr, error, &cache, profiles)) << error;
    ASSERT_TRUE(narrow.Create(srgb, adobe, 0, 7, 16, 3, 3, false, nullptr, error, &cache, profiles)) << error;
    ASSERT_TRUE(grayConverter.Create(gray, adobe, 0, kPixels, 16, 1, 3, false, nullptr, error, &cache, fromGray))
        << error;
    // One build for `wide` and `narrow` together and one for the gray source. Neither the width
    // (300 against 7) nor the fourth channel that `wide` carries may lead to another transform.
    EXPECT_EQ(cache.Builds(), 2u);
    // Created for 7 pixels and now widened to the full row, so its output can be compared with
    // `expected`. This happens before the threads start, since they all use this one converter.
    narrow.SetWidth(kPixels);
    std::vector<uint16_t> rgb(kPixels * 3), rgba(kPixels * 4);
    // The products are cut to 16 bits, which spreads the samples over the whole range: pixel 1 has
    // 12961 in channel 0, and in channel 1 273104, which wraps to 10960. Both buffers get the same
    // colours, at 3 and at 4 samples a pixel.
    for (int i = 0; i < kPixels; ++i)
        for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = rgb[i * 3 + c] = uint16_t((i * 997 + c * 20011) * 13);
    // The largest alpha is 299 * 200 = 59800, so these do not wrap and each pixel has an alpha of
    // its own.
    for (int i = 0; i < kPixels; ++i) rgba[i * 4 + 3] = uint16_t(i * 200);
    std::vector<uint16_t> expected(kPixels * 3);
    BandConverter::Scratch scratch;
    ASSERT_TRUE(own.Convert(reinterpret_cast<unsigned char*>(rgb.data()), 3, 1,
                            reinterpret_cast<unsigned char*>(expected.data()), scratch));
    // One output buffer per thread, allocated before the threads start, so no two threads write to
    // the same memory.
    std::vector<std::vector<uint16_t>> fromWide(8, std::vector<uint16_t>(kPixels * 4)),
        fromNarrow(8, std::vector<uint16_t>(kPixels * 3));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // The converters are shared between the threads, but each thread brings its own
            // scratch, as Convert is handed it to work in.
            BandConverter::Scratch mine;
            // Repeating makes it likelier that the threads really overlap. Each round overwrites
            // the thread's buffers, so the comparison after the join sees the last round; of the
            // earlier ones only the success is checked.
            for (int round = 0; round < 20; ++round) {
                EXPECT_TRUE(wide.Convert(reinterpret_cast<unsigned char*>(rgba.data()), 4, 1,
                                         reinterpret_cast<unsigned char*>(fromWide[t].data()), mine));
                EXPECT_TRUE(narrow.Convert(reinterpret_cast<unsigned char*>(rgb.data()), 3, 1,
                                           reinterpret_cast<unsigned char*>(fromNarrow[t].data()), mine));
            }
        });
    for (std::thread& t : threads) t.join();
    // Compared exactly, without a tolerance: the same transform has to give the same codes
    // whichever converter or thread runs it.
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(fromNarrow[t], expected);
        for (int i = 0; i < kPixels; ++i) {
            for (int c = 0; c < 3; ++c) ASSERT_EQ(fromWide[t][i * 4 + c], expected[i * 3 + c]) << i;
            // Alpha must come through unchanged, although the shared transform was asked for with
            // three channels on both sides.
            ASSERT_EQ(fromWide[t][i * 4 + 3], rgba[i * 4 + 3]) << i;
        }
    }
}

}  // namespace
