// The profile calls of our Windows-colour-system layer: opening profile bytes,
// the handle registry, header queries, refusals, and memory.
#include "platform/IcmProfile.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/icc/BuiltinProfiles.h"
#include "support/TestSupport.h"

using namespace vyr_internal;

using namespace vyr_test;

namespace {

// Opens profiles from memory, queries the handles, and checks the answers against the raw bytes
// and against Little CMS reading the same bytes directly. The two Open helpers wrap the bytes in a
// PROFILE and call OpenColorProfileA; a null handle means refusal, and the other calls answer 0 or
// null for failure. Tests close the handles they open. Where allocations matter, a
// CountingAllocator is set up before the first open, so that its counts cover the handles.
uint32_t BE32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Writes the most significant byte first, as the header and the tag table store numbers: 256
// becomes 00 00 01 00.
void PutBE32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// Type and size are passed on unchecked, so that the refusal tests can hand in wrong ones.
HPROFILE Open(const void* data, size_t size, DWORD type = PROFILE_MEMBUFFER) {
    PROFILE profile{type, const_cast<void*>(data), static_cast<DWORD>(size)};
    return OpenColorProfileA(&profile, PROFILE_READWRITE, 0, 0);
}

HPROFILE Open(const std::vector<unsigned char>& bytes) { return Open(bytes.data(), bytes.size()); }

std::vector<unsigned char> Builtin_sRGB() { return {sRGB_ICC, sRGB_ICC + kSRGBProfileBytes}; }

// The bytes come from a function, so a profile file is read when its test runs and not during
// static initialization. The lambdas below capture nothing, which is what lets them convert to a
// function pointer.
struct Source {
    const char* name;
    std::vector<unsigned char> (*bytes)();
};

const Source kSources[] = {
    {"BuiltinSRGB", [] { return Builtin_sRGB(); }},
    {"BuiltinAdobeRGB",
     [] { return std::vector<unsigned char>(AdobeRGB_ICC, AdobeRGB_ICC + kAdobeRGBProfileBytes); }},
    {"ColordProPhotoV4", [] { return ReadFile(kColordProPhoto); }},
    {"FreeGray", [] { return ReadFile(kFreeGray); }},
    {"ArgyllProPhotoV2", [] { return ReadFile(kArgyllProPhoto); }},
};

class IcmProfileSource : public ::testing::TestWithParam<Source> {};

// The header in host order agrees with the raw bytes and with what Little CMS
// reads from the same profile; the handle keeps its own copy of the bytes.
TEST_P(IcmProfileSource, OpensAndAnswersFromTheHeader) {
    const std::vector<unsigned char> bytes = GetParam().bytes();
    // An ICC header is 128 bytes long and the fixed offsets below stay within it; a shorter result
    // stops the test before they are read.
    ASSERT_GE(bytes.size(), 128u) << "profile missing";
    const unsigned char* raw = bytes.data();

    HPROFILE h = Open(bytes);
    ASSERT_NE(h, nullptr);
    BOOL valid = 0;
    EXPECT_NE(IsColorProfileValid(h, &valid), 0);
    EXPECT_EQ(valid, 1);
    EXPECT_NE(IsColorProfileValid(h, nullptr), 0);

    PROFILEHEADER header;
    // Filled with a pattern, so that a field the call leaves unset doesn't pass by happening to be
    // zero.
    std::memset(&header, 0xCD, sizeof header);
    ASSERT_NE(GetColorProfileHeader(h, &header), 0);
    EXPECT_EQ(header.phSize, bytes.size());
    EXPECT_EQ(header.phSize, BE32(raw));
    EXPECT_EQ(header.phCMMType, BE32(raw + 4));
    EXPECT_EQ(header.phVersion, BE32(raw + 8));
    EXPECT_EQ(header.phSignature, 0x61637370u);  // 'acsp'
    EXPECT_EQ(header.phDateTime[0], BE32(raw + 24));
    EXPECT_EQ(header.phPlatform, BE32(raw + 40));
    EXPECT_EQ(header.phAttributes[1], BE32(raw + 60));
    // In decimal, 0xF6D6 is 63190 and 63190 / 65536 = 0.9642; 0x10000 is 1.0; 0xD32D / 65536 =
    // 0.8249.
    EXPECT_EQ(header.phIlluminant[0], 0xF6D6);   // D50 in s15.16 (every profile here)
    EXPECT_EQ(header.phIlluminant[1], 0x10000);
    EXPECT_EQ(header.phIlluminant[2], 0xD32D);
    EXPECT_EQ(0, std::memcmp(header.phReserved, raw + 84, sizeof header.phReserved));

    cmsHPROFILE reference = cmsOpenProfileFromMem(raw, static_cast<cmsUInt32Number>(bytes.size()));
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(header.phClass, static_cast<DWORD>(cmsGetDeviceClass(reference)));
    EXPECT_EQ(header.phDataColorSpace, static_cast<DWORD>(cmsGetColorSpace(reference)));
    EXPECT_EQ(header.phConnectionSpace, static_cast<DWORD>(cmsGetPCS(reference)));
    EXPECT_EQ(header.phVersion, cmsGetEncodedICCversion(reference));
    EXPECT_EQ(header.phRenderingIntent, cmsGetHeaderRenderingIntent(reference));
    EXPECT_EQ(header.phProfileFlags, cmsGetHeaderFlags(reference));
    EXPECT_EQ(header.phManufacturer, cmsGetHeaderManufacturer(reference));
    EXPECT_EQ(header.phModel, cmsGetHeaderModel(reference));
    EXPECT_EQ(header.phCreator, cmsGetHeaderCreator(reference));
    cmsUInt64Number attributes = 0;
    cmsGetHeaderAttributes(reference, &attributes);
    // The attributes are one 64-bit number in Little CMS and two 32-bit words here, the high word
    // first. The low word was compared with the raw bytes at offset 60 above.
    EXPECT_EQ(header.phAttributes[0], static_cast<DWORD>(attributes >> 32));

    // The engine profile behind the handle is the same profile.
    auto* lcms = static_cast<cmsHPROFILE>(IcmLittleCmsProfile(h));
    ASSERT_NE(lcms, nullptr);
    // The handle has an engine profile of its own. Only reference is closed by hand below; the
    // other belongs to h.
    EXPECT_NE(lcms, reference);
    EXPECT_EQ(cmsGetDeviceClass(lcms), cmsGetDeviceClass(reference));
    EXPECT_EQ(cmsGetColorSpace(lcms), cmsGetColorSpace(reference));
    cmsCloseProfile(reference);

    const void* kept = nullptr;
    DWORD keptSize = 0;
    ASSERT_NE(IcmGetProfileBytes(h, &kept, &keptSize), 0);
    // A different address shows that the bytes were copied; equal contents alone wouldn't.
    EXPECT_NE(kept, static_cast<const void*>(raw));
    ASSERT_EQ(keptSize, bytes.size());
    EXPECT_EQ(0, std::memcmp(kept, raw, keptSize));

    EXPECT_NE(CloseColorProfile(h), 0);
    // The first close ends the handle, so a second one has to be refused.
    EXPECT_EQ(CloseColorProfile(h), 0);
}

INSTANTIATE_TEST_SUITE_P(Profiles, IcmProfileSource, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IcmProfile, BuiltinHeaderIsDisplayRGB) {
    const std::vector<unsigned char> bytes = Builtin_sRGB();
    HPROFILE h = Open(bytes);
    ASSERT_NE(h, nullptr);
    PROFILEHEADER header{};
    ASSERT_NE(GetColorProfileHeader(h, &header), 0);
    EXPECT_EQ(header.phClass, 0x6D6E7472u);           // 'mntr'
    EXPECT_EQ(header.phDataColorSpace, 0x52474220u);  // 'RGB '
    EXPECT_EQ(header.phConnectionSpace, 0x58595A20u); // 'XYZ '
    // Version 2.1: the top byte is the major number, the next four bits the minor one.
    EXPECT_EQ(header.phVersion, 0x02100000u);
    EXPECT_EQ(header.phSize, kSRGBProfileBytes);
    EXPECT_NE(CloseColorProfile(h), 0);
}

// A buffer longer than the profile opens; the handle keeps the profile's bytes
// (the header's size), not the tail.
TEST(IcmProfile, BufferLongerThanTheProfile) {
    std::vector<unsigned char> bytes = Builtin_sRGB();
    // Just the buffer grows; the size field in the header still gives the old length.
    bytes.resize(bytes.size() + 100, 0xEE);
    HPROFILE h = Open(bytes);
    ASSERT_NE(h, nullptr);
    const void* kept = nullptr;
    DWORD size = 0;
    ASSERT_NE(IcmGetProfileBytes(h, &kept, &size), 0);
    EXPECT_EQ(size, kSRGBProfileBytes);
    EXPECT_NE(CloseColorProfile(h), 0);
}

int g_engineMessages = 0;
void CountEngineMessage(cmsContext, cmsUInt32Number, const char*) { ++g_engineMessages; }

TEST(IcmProfile, RefusesBadInput) {
    const std::vector<unsigned char> good = Builtin_sRGB();
    std::vector<unsigned char> garbage(4096);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<unsigned char>(i * 131 + 7);
    auto withSize = [&](uint32_t size) {
        std::vector<unsigned char> b = good;
        PutBE32(b.data(), size);
        return b;
    };
    std::vector<unsigned char> noAcsp = good;
    noAcsp[36] = 'x';
    // A sound header in front of a tag table that Little CMS refuses.
    std::vector<unsigned char> badTags(good.begin(), good.begin() + 256);
    // The header is made to agree with the cut length, and the tag count at offset 128 is then set
    // to an impossible number. Size and signature are thus in order, and the refusal is left to
    // Little CMS.
    PutBE32(badTags.data(), 256);
    PutBE32(badTags.data() + 128, 0xFFFFFFFF);

    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        size_t size;  // bytes passed
    };
    const std::vector<Case> cases = {
        {"size 0", good, 0},
        {"truncated to 100 bytes", good, 100},
        {"header only", good, 128},
        {"cut in half", good, good.size() / 2},
        {"garbage 4 KiB", garbage, garbage.size()},
        {"header size larger than buffer", withSize(kSRGBProfileBytes + 1), kSRGBProfileBytes},
        {"header size below 128", withSize(127), kSRGBProfileBytes},
        {"header size 0", withSize(0), kSRGBProfileBytes},
        {"no acsp signature", noAcsp, noAcsp.size()},
        {"tag table the engine refuses", badTags, badTags.size()},
    };

    // A host's engine message handler that counts: the layer opens profiles
    // in the library's own Little CMS context, whose handler is silent, so
    // none of the refusals reaches the host's.
    cmsSetLogErrorHandler(CountEngineMessage);
    g_engineMessages = 0;
    // Set up before the first refused open, so the count at the end covers the ten cases and the
    // five calls after them.
    CountingAllocator allocator;
    for (const Case& c : cases) {
        EXPECT_EQ(Open(c.bytes.data(), c.size), nullptr) << c.what;
    }
    EXPECT_EQ(g_engineMessages, 0);
    // A null handler puts Little CMS's default one back, so later tests don't count here.
    cmsSetLogErrorHandler(nullptr);

    EXPECT_EQ(OpenColorProfileA(nullptr, PROFILE_READWRITE, 0, 0), nullptr);
    EXPECT_EQ(Open(nullptr, good.size()), nullptr);
    EXPECT_EQ(Open(good.data(), good.size(), PROFILE_FILENAME), nullptr);
    EXPECT_EQ(Open(good.data(), good.size(), 0), nullptr);
    EXPECT_EQ(Open(good.data(), good.size(), 3), nullptr);
    EXPECT_EQ(allocator.Outstanding(), 0);
}

// Null, garbage, foreign and closed handles are answered with 0 or null and are
// never dereferenced (an unmapped address would crash otherwise).
TEST(IcmProfile, UnknownHandlesAnswerZero) {
    // A handle that was good once. The test opens nothing after closing it, so its address can't
    // have been handed out again.
    HPROFILE closed = Open(Builtin_sRGB());
    ASSERT_NE(closed, nullptr);
    ASSERT_NE(CloseColorProfile(closed), 0);
    int local = 0;
    // The address of local is readable memory, so a check that merely probes the address wouldn't
    // be enough to refuse it.
    const HPROFILE handles[] = {nullptr, reinterpret_cast<HPROFILE>(uintptr_t(1)),
                                reinterpret_cast<HPROFILE>(uintptr_t(0xDEAD0000)), &local, closed};
    for (HPROFILE h : handles) {
        SCOPED_TRACE(h);
        // Starts at 1 to show that the call clears it: the flag is written on failure too, unlike
        // the header below.
        BOOL valid = 1;
        EXPECT_EQ(IsColorProfileValid(h, &valid), 0);
        EXPECT_EQ(valid, 0);
        EXPECT_EQ(IsColorProfileValid(h, nullptr), 0);
        PROFILEHEADER header;
        std::memset(&header, 0xCD, sizeof header);
        EXPECT_EQ(GetColorProfileHeader(h, &header), 0);
        EXPECT_EQ(header.phSize, 0xCDCDCDCDu);  // untouched
        EXPECT_EQ(IcmLittleCmsProfile(h), nullptr);
        const void* data = &local;
        DWORD size = 7;
        EXPECT_EQ(IcmGetProfileBytes(h, &data, &size), 0);
        EXPECT_EQ(CloseColorProfile(h), 0);
    }
}

TEST(IcmProfile, NullOutputPointersAreRefused) {
    HPROFILE h = Open(Builtin_sRGB());
    ASSERT_NE(h, nullptr);
    const void* data = nullptr;
    DWORD size = 0;
    // The handle is good here, so a 0 can only come from the missing pointer.
    EXPECT_EQ(GetColorProfileHeader(h, nullptr), 0);
    EXPECT_EQ(IcmGetProfileBytes(h, nullptr, &size), 0);
    EXPECT_EQ(IcmGetProfileBytes(h, &data, nullptr), 0);
    EXPECT_NE(IsColorProfileValid(h, nullptr), 0);  // the flag is optional
    EXPECT_NE(CloseColorProfile(h), 0);
}

// Once open, the handle no longer refers to the caller's buffer.
TEST(IcmProfile, HandleOutlivesTheCallersBuffer) {
    auto* buffer = new std::vector<unsigned char>(ReadFile(kColordProPhoto));
    ASSERT_GT(buffer->size(), 128u);
    const std::vector<unsigned char> original = *buffer;
    HPROFILE h = Open(*buffer);
    ASSERT_NE(h, nullptr);
    // Overwritten before it is freed: a handle still pointing at the buffer would then see 0xAA
    // even if the freed memory kept its contents.
    std::memset(buffer->data(), 0xAA, buffer->size());
    delete buffer;

    PROFILEHEADER header{};
    ASSERT_NE(GetColorProfileHeader(h, &header), 0);
    EXPECT_EQ(header.phSize, original.size());
    EXPECT_EQ(header.phClass, 0x6D6E7472u);
    EXPECT_EQ(header.phDataColorSpace, 0x52474220u);
    const void* kept = nullptr;
    DWORD size = 0;
    ASSERT_NE(IcmGetProfileBytes(h, &kept, &size), 0);
    ASSERT_EQ(size, original.size());
    EXPECT_EQ(0, std::memcmp(kept, original.data(), size));

    // The engine profile is usable too: white converts to the D50 Lab white.
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t = cmsCreateTransform(IcmLittleCmsProfile(h), TYPE_RGB_8, lab, TYPE_Lab_DBL,
                                         INTENT_RELATIVE_COLORIMETRIC, 0);
    // Little CMS doesn't need the profiles once a transform exists, so the Lab profile can be
    // closed before the conversion.
    cmsCloseProfile(lab);
    ASSERT_NE(t, nullptr);
    const unsigned char white[3] = {255, 255, 255};
    cmsCIELab out{};
    cmsDoTransform(t, white, &out, 1);
    cmsDeleteTransform(t);
    EXPECT_NEAR(out.L, 100.0, 0.1);
    EXPECT_NEAR(out.a, 0.0, 0.1);
    EXPECT_NEAR(out.b, 0.0, 0.1);
    EXPECT_NE(CloseColorProfile(h), 0);
}

// Everything a handle holds comes from the host allocator and goes back to it.
TEST(IcmProfile, HandlesLeaveNoAllocationBehind) {
    const std::vector<unsigned char> srgb = Builtin_sRGB();
    const std::vector<unsigned char> pro = ReadFile(kColordProPhoto);
    CountingAllocator allocator;
    HPROFILE a = Open(srgb);
    HPROFILE b = Open(pro);
    HPROFILE c = Open(srgb);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(a, c);
    EXPECT_GE(allocator.Outstanding(), 3);
    // Adds up one copy of the bytes per handle, two of them for sRGB, since handles to the same
    // profile don't share theirs.
    EXPECT_GE(allocator.BytesOutstanding(), 2 * srgb.size() + pro.size());
    EXPECT_NE(CloseColorProfile(b), 0);
    EXPECT_NE(CloseColorProfile(a), 0);
    // Closing the other two, in an order unlike that of opening, must leave this one usable.
    EXPECT_NE(IsColorProfileValid(c, nullptr), 0);
    EXPECT_NE(CloseColorProfile(c), 0);
    EXPECT_EQ(allocator.Outstanding(), 0);
    EXPECT_EQ(allocator.BytesOutstanding(), 0u);
}

// Exhausted memory at any of the opening's allocations gives a null handle and
// leaves nothing behind.
TEST(IcmProfile, ExhaustedMemoryFailsCleanly) {
    const std::vector<unsigned char> srgb = Builtin_sRGB();
    CountingAllocator allocator;
    long allocationsPerOpen = 0;
    {
        // Measures how many allocations a successful open makes, so that the loop below can fail
        // them one after another without a hard-coded number.
        const long before = allocator.Allocations();
        HPROFILE h = Open(srgb);
        ASSERT_NE(h, nullptr);
        allocationsPerOpen = allocator.Allocations() - before;
        EXPECT_NE(CloseColorProfile(h), 0);
    }
    ASSERT_GE(allocationsPerOpen, 3);  // record, bytes, registry entry
    for (long n = 0; n < allocationsPerOpen; ++n) {
        // Lets n allocations succeed and fails the next: n = 0 fails the first, and the last round
        // fails the final one of an open.
        allocator.FailAllocationAfter(n);
        EXPECT_EQ(Open(srgb), nullptr) << "allocation " << n;
        EXPECT_EQ(allocator.Outstanding(), 0) << "allocation " << n;
    }
    // -1 turns the failures off; the open after it shows that the failed ones did no lasting harm.
    allocator.FailAllocationAfter(-1);
    HPROFILE h = Open(srgb);
    EXPECT_NE(h, nullptr);
    EXPECT_NE(CloseColorProfile(h), 0);
    EXPECT_EQ(allocator.Outstanding(), 0);
}

// Several threads open, query and close their own handles at once.
TEST(IcmProfile, ConcurrentOpenQueryClose) {
    const std::vector<unsigned char> srgb = Builtin_sRGB();
    const std::vector<unsigned char> pro = ReadFile(kColordProPhoto);
    ASSERT_GT(pro.size(), 128u);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Eight threads of 40 rounds make 320 opens. The two profiles alternate by thread, so a mix-up
    // between handles can show in the size.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            const std::vector<unsigned char>& bytes = (t % 2) ? pro : srgb;
            for (int i = 0; i < 40; ++i) {
                HPROFILE h = Open(bytes);
                PROFILEHEADER header{};
                BOOL valid = 0;
                const void* kept = nullptr;
                DWORD size = 0;
                // The order matters: || stops at the first failure, so a null handle isn't queried
                // further, and size is read only after the call that sets it succeeded. Failures
                // are counted here and judged on the main thread.
                if (!h || !IsColorProfileValid(h, &valid) || !valid || !GetColorProfileHeader(h, &header) ||
                    header.phSize != bytes.size() || !IcmLittleCmsProfile(h) ||
                    !IcmGetProfileBytes(h, &kept, &size) || size != bytes.size() || !CloseColorProfile(h) ||
                    CloseColorProfile(h))
                    ++failures;
            }
        });
    }
    // The threads use the vectors and the counter by reference, so they must end before the count
    // is read and these go out of scope.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
