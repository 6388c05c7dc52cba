// The image-I/O library and the colour library's binding to it: bound at the
// first call, once, from any thread; a binding that fails answers every call
// as for a record without a profile.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "host/metadata/VYRColorSpaceFromExif.h"
#include "host/metadata/VYRExif.h"
#include "host/metadata/VYRExifTags.h"
#include "host/utils/NativeAllocator.h"
#include "profile/ImageIOBinding.h"
#include "support/ScopedImageIOBinding.h"
#include "support/TestSupport.h"

using namespace vyr_internal;

using namespace vyr_test;

namespace {

// RTLD_NOLOAD makes dlopen return a handle only when the library is already in the process, so
// asking never loads it. A successful probe still takes a reference, which dlclose gives back;
// without that the probe itself would keep the library loaded.
bool IsLoaded(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

TEST(ImageIOBinding, BindsAtTheFirstCallNotBefore) {
    // A copy under a name of its own, so that no earlier test can have loaded it.
    std::vector<unsigned char> bytes = ReadFile(kImageIOPath);
    // An empty read would put a useless file under the new name, and the failure would then look
    // like a binding error.
    ASSERT_FALSE(bytes.empty());
    const std::string copy = WriteTempFile("libvyrimageio-first-call.so", bytes.data(), bytes.size());
    // Naming the path must not load anything: the copy is still absent on the next line, and
    // present only after the first library call has gone through the binding.
    ScopedImageIOBinding scoped(copy.c_str());
    EXPECT_FALSE(IsLoaded(copy));
    VYRExif exif;
    EXPECT_TRUE(vyr_internal::imageio::SetICCProfile_sRGB(&exif));
    EXPECT_TRUE(IsLoaded(copy));
    EXPECT_EQ(GetColorSpaceFromExif(&exif), ExifColorSpace_sRGB);
}

// Walks one record through the four library functions in sequence. The steps depend on each other:
// the refused calls are checked against the bytes stored before them, and the well-known profiles
// then have to displace those bytes.
TEST(ImageIOBinding, LibraryCalls) {
    ScopedImageIOBinding scoped(kImageIOPath);
    ASSERT_NE(scoped.binding().Get(), nullptr);
    VYRExif exif;
    const unsigned char profile[] = {'a', 'c', 's', 'p', 0, 1, 2, 3};

    // No profile yet.
    VYRICCProfile none = vyr_internal::imageio::GetICCProfileNoCopy(&exif);
    EXPECT_EQ(none.size, 0u);
    EXPECT_EQ(none.data, nullptr);
    none = vyr_internal::imageio::GetICCProfileNoCopy(nullptr);
    EXPECT_EQ(none.data, nullptr);

    // Bytes: stored as a copy, handed back without one.
    ASSERT_TRUE(exif.SetLong(VYRDeclaredColorSpacePropertyID(), 0));
    ASSERT_TRUE(vyr_internal::imageio::SetICCProfile(&exif, profile, sizeof profile));
    VYRICCProfile held = vyr_internal::imageio::GetICCProfileNoCopy(&exif);
    ASSERT_EQ(held.size, sizeof profile);
    EXPECT_EQ(std::memcmp(held.data, profile, sizeof profile), 0);
    // Equal addresses, not just equal bytes, show that the returned pointer looks into the
    // record's own property. It is therefore good only while that property stays unchanged.
    EXPECT_EQ(static_cast<const void*>(held.data),
              exif.FindProperty(VYRICCProfilePropertyID())->GetValue());
    EXPECT_EQ(GetColorSpaceFromExif(&exif), ExifColorSpace_ICCProfile);
    uint16_t colorSpace = 0;
    ASSERT_TRUE(VYRExif_GetExifColorSpace(&exif, &colorSpace));
    EXPECT_EQ(colorSpace, kVYRExifColorSpace_Uncalibrated);
    EXPECT_EQ(exif.FindProperty(VYRDeclaredColorSpacePropertyID()), nullptr);

    // Refused arguments change nothing.
    EXPECT_FALSE(vyr_internal::imageio::SetICCProfile(&exif, nullptr, 8));
    EXPECT_FALSE(vyr_internal::imageio::SetICCProfile(&exif, profile, 0));
    EXPECT_FALSE(vyr_internal::imageio::SetICCProfile(nullptr, profile, sizeof profile));
    EXPECT_FALSE(vyr_internal::imageio::SetICCProfile_sRGB(nullptr));
    EXPECT_FALSE(vyr_internal::imageio::SetICCProfile_adobeRGB(nullptr));
    // The eight bytes stored earlier are still held, so none of the refused calls cleared the
    // record before giving up.
    EXPECT_EQ(vyr_internal::imageio::GetICCProfileNoCopy(&exif).size, sizeof profile);

    // The well-known profiles are declared, and the bytes go.
    ASSERT_TRUE(vyr_internal::imageio::SetICCProfile_adobeRGB(&exif));
    EXPECT_EQ(vyr_internal::imageio::GetICCProfileNoCopy(&exif).data, nullptr);
    EXPECT_EQ(GetColorSpaceFromExif(&exif), ExifColorSpace_AdobeRGB);
    ASSERT_TRUE(vyr_internal::imageio::SetICCProfile_sRGB(&exif));
    EXPECT_EQ(GetColorSpaceFromExif(&exif), ExifColorSpace_sRGB);
    ASSERT_TRUE(VYRExif_GetExifColorSpace(&exif, &colorSpace));
    EXPECT_EQ(colorSpace, kVYRExifColorSpace_sRGB);
}

// Makes the setter fail at its first allocation, then at the second, and so on until it succeeds.
// After a failed round the record must look as it did before, because the next round starts from
// the same record.
TEST(ImageIOBinding, ExhaustedMemoryLeavesTheRecordAsItWas) {
    ScopedImageIOBinding scoped(kImageIOPath);
    ASSERT_NE(scoped.binding().Get(), nullptr);
    CountingAllocator allocator;
    {
        VYRExif exif;
        ASSERT_TRUE(exif.SetBytes(VYRICCProfilePropertyID(), "abcd", 4));
        // An unrelated tag beside the profile bytes, so that the check of two properties would
        // notice a loss of either.
        ASSERT_TRUE(exif.SetShort(VYRPropertyID(VYRPropertyID(1, 0), 274), 1));
        long refused = 0;
        // Leaving by break skips the increments, so refused ends as the number of failed rounds.
        // If 40 rounds were not enough, the record would still hold its bytes and the colour space
        // check below would fail.
        for (long failAt = 0; failAt < 40; ++failAt, ++refused) {
            allocator.FailAllocationAfter(failAt);
            const bool done = vyr_internal::imageio::SetICCProfile_sRGB(&exif);
            // Lifts the limit before the checks, so that they run with allocation working
            // normally.
            allocator.FailAllocationAfter(-1);
            if (done) break;
            EXPECT_EQ(exif.GetPropertyCount(), 2u) << failAt;
            EXPECT_EQ(vyr_internal::imageio::GetICCProfileNoCopy(&exif).size, 4u) << failAt;
        }
        EXPECT_GE(refused, 9);  // the copy's and the two new properties' allocations
        EXPECT_EQ(GetColorSpaceFromExif(&exif), ExifColorSpace_sRGB);
        // Two properties at the start, less the profile bytes, plus the two that declare sRGB,
        // makes three.
        EXPECT_EQ(exif.GetPropertyCount(), 3u);
    }
    // Counted after the inner block, because the record has to be destroyed before its blocks can
    // be back.
    EXPECT_EQ(allocator.Outstanding(), 0);
}

// Each call of a binding that fails answers as for a record without a profile.
void ExpectUnbound(vyr_internal::imageio::Binding& binding) {
    EXPECT_EQ(binding.Get(), nullptr);
    EXPECT_EQ(binding.Get(), nullptr);  // and stays so
    VYRExif exif;
    // The record does hold profile bytes, so an empty answer can only come from the failed binding
    // and not from an empty record.
    ASSERT_TRUE(exif.SetBytes(VYRICCProfilePropertyID(), "abcd", 4));
    VYRICCProfile none = vyr_internal::imageio::GetICCProfileNoCopy(&exif);
    EXPECT_EQ(none.size, 0u);
    EXPECT_EQ(none.data, nullptr);
    EXPECT_FALSE(vyr_internal::imageio::SetICCProfile_sRGB(&exif));
    EXPECT_FALSE(vyr_internal::imageio::SetICCProfile_adobeRGB(&exif));
    EXPECT_FALSE(vyr_internal::imageio::SetICCProfile(&exif, "efgh", 4));
    EXPECT_EQ(exif.GetPropertyCount(), 1u);
    // The host's classification still sees the bytes: it reads the record without going through
    // the binding.
    EXPECT_EQ(GetColorSpaceFromExif(&exif), ExifColorSpace_ICCProfile);
}

TEST(ImageIOBinding, MissingLibraryFailsEveryCall) {
    ScopedImageIOBinding scoped(kMissingImageIOPath);
    ExpectUnbound(scoped.binding());
}

TEST(ImageIOBinding, LibraryWithoutTheFunctionsFailsEveryCall) {
    // The host library is a real shared library, but holds none of the four.
    Dl_info info;
    // dladdr reports the file of the shared object that contains the given function, which yields
    // the host library's path without hard-coding it.
    ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&GetNativeAllocator), &info));
    ScopedImageIOBinding scoped(info.dli_fname);
    ExpectUnbound(scoped.binding());
}

TEST(ImageIOBindingThreads, FirstCallFromManyThreadsBindsOnce) {
    ScopedImageIOBinding scoped(kImageIOPath);
    constexpr int kThreads = 16;
    std::atomic<int> ready{0};
    // Both vectors get their full size before any thread starts. A thread writes only its own
    // element, so no lock is needed and nothing reallocates under a running thread.
    std::vector<const vyr_internal::imageio::Functions*> seen(kThreads, nullptr);
    std::vector<int> declared(kThreads, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            // Spins until all 16 threads have arrived, so that their first calls compete for the
            // binding instead of running one after another.
            while (ready.load() < kThreads) {
            }
            // A record per thread leaves the binding as the only thing the calls share.
            VYRExif exif;
            const bool adobe = i % 2;
            if (adobe ? vyr_internal::imageio::SetICCProfile_adobeRGB(&exif)
                      : vyr_internal::imageio::SetICCProfile_sRGB(&exif))
                declared[i] = GetColorSpaceFromExif(&exif);
            seen[i] = scoped.binding().Get();
        });
    }
    for (auto& t : threads) t.join();
    ASSERT_NE(seen[0], nullptr);
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(seen[i], seen[0]);
        // A thread whose call failed leaves -1 here, which matches neither colour space.
        EXPECT_EQ(declared[i], i % 2 ? ExifColorSpace_AdobeRGB : ExifColorSpace_sRGB);
    }
}

}  // namespace
