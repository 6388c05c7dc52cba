// The profile object on both engines: creation, identity, queries, release.
#include <gtest/gtest.h>

#include <lcms2.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/icc/BuiltinProfiles.h"
#include "platform/IcmProfile.h"
#include "profile/VYRColorManagementProfile.h"
#include "support/TestSupport.h"

using namespace vyr_internal;

using namespace vyr_test;

namespace {

// The engine id is the test parameter, so each TEST_P body below runs once per value in the
// instantiation at the end. The fixture holds no profile; every test builds its own objects with
// api(), so no state passes from one test to another.
class ProfileOnEngine : public ::testing::TestWithParam<VYRColorManagementAPI_ID> {
protected:
    VYRColorManagementAPI_ID api() const { return GetParam(); }
};

// Checks everything that an object without a profile must report. It is called after failed
// creates as well as on new objects, so a failure that left a handle, an id or bytes of the
// earlier profile behind shows up here. The checks are EXPECTs, so one call reports all the fields
// that differ.
void ExpectEmpty(const VYRColorManagementProfile& p) {
    EXPECT_FALSE(p.IsOk());
    EXPECT_EQ(p.GetID(), ProfileID_None);
    EXPECT_EQ(p.GetHash(), -2);
    EXPECT_EQ(p.GetDescription(), "");
    EXPECT_FALSE(p.IsRGBColorSpaceProfile());
    EXPECT_FALSE(p.IsInputClassProfile());
    EXPECT_FALSE(p.IsDisplayClassProfile());
    EXPECT_FALSE(p.IsOutputClassProfile());
    EXPECT_FALSE(p.Is_sRGB());
    EXPECT_FALSE(p.Is_AdobeRGB());
    // Asking with the object's own engine id matters: another engine's id gives null even when a
    // profile is held, which would prove nothing.
    EXPECT_EQ(p.GetCMSProfile(p.GetAPI_ID()), nullptr);
    EXPECT_EQ(p.GetVYRICCProfile().data, nullptr);
    EXPECT_EQ(p.GetVYRICCProfile().size, 0u);
}

TEST(Profile, EngineIdsAtConstruction) {
    // The default constructor and API_Default both have to report API_ICM.
    EXPECT_EQ(VYRColorManagementProfile().GetAPI_ID(), API_ICM);
    EXPECT_EQ(VYRColorManagementProfile(API_Default).GetAPI_ID(), API_ICM);
    EXPECT_EQ(VYRColorManagementProfile(API_LCMS).GetAPI_ID(), API_LCMS);
    // An id that names neither engine is kept as given, but every way of creating a profile must
    // then fail. The built-in bytes and the real file are good input, so the refusal has to come
    // from the engine id.
    for (int other : {2, 3, 7}) {
        VYRColorManagementProfile p(static_cast<VYRColorManagementAPI_ID>(other));
        EXPECT_EQ(p.GetAPI_ID(), other);
        EXPECT_FALSE(p.Create_sRGB());
        EXPECT_FALSE(p.Create_AdobeRGB());
        VYRICCProfile record{kSRGBProfileBytes, const_cast<unsigned char*>(sRGB_ICC)};
        EXPECT_FALSE(p.CreateFromVYRICCProfile(&record));
        EXPECT_FALSE(p.CreateFromFile(kColordSRGB));
        // Only the address is used, as a handle that is not null; false leaves its ownership with
        // the caller.
        int dummy = 0;
        EXPECT_FALSE(p.CreateFromCMSProfile(&dummy, false));
        ExpectEmpty(p);
    }
}

TEST_P(ProfileOnEngine, NewObjectIsEmpty) {
    VYRColorManagementProfile p(api());
    ExpectEmpty(p);
    // Releasing an object that holds nothing succeeds and changes nothing, so Destroy needs no
    // check beforehand.
    EXPECT_TRUE(p.Destroy());
    ExpectEmpty(p);
}

TEST_P(ProfileOnEngine, BuiltinProfiles) {
    VYRColorManagementProfile p(api());
    ASSERT_TRUE(p.Create_sRGB());
    EXPECT_EQ(p.GetID(), ProfileID_sRGB);
    // The hash of a built-in profile is that of its embedded bytes, although the object gives out
    // no raw record for it (data is null below). Callers therefore cannot recompute the hash from
    // GetVYRICCProfile.
    EXPECT_EQ(p.GetHash(), VYRColorManagementProfile::ComputeHash(sRGB_ICC, kSRGBProfileBytes));
    EXPECT_TRUE(p.Is_sRGB());
    EXPECT_FALSE(p.Is_AdobeRGB());
    EXPECT_TRUE(p.IsRGBColorSpaceProfile());
    EXPECT_TRUE(p.IsDisplayClassProfile());
    EXPECT_FALSE(p.IsInputClassProfile());
    EXPECT_FALSE(p.IsOutputClassProfile());
    EXPECT_EQ(p.GetVYRICCProfile().data, nullptr);
    EXPECT_NE(p.GetCMSProfile(api()), nullptr);
    // One line covers both engines: with API_LCMS the right side is false, so the description must
    // have text; with API_ICM it is true, so the description must be empty.
    EXPECT_EQ(p.GetDescription().empty(), api() != API_LCMS);

    // Creating again releases the old profile first.
    ASSERT_TRUE(p.Create_AdobeRGB());
    EXPECT_EQ(p.GetID(), ProfileID_AdobeRGB);
    EXPECT_TRUE(p.Is_AdobeRGB());
    EXPECT_FALSE(p.Is_sRGB());
    EXPECT_NE(p.GetHash(), VYRColorManagementProfile::ComputeHash(sRGB_ICC, kSRGBProfileBytes));

    ASSERT_TRUE(p.CreateFromID(ProfileID_sRGB));
    EXPECT_EQ(p.GetID(), ProfileID_sRGB);
    // None of these ids can be created from. The object is given sRGB again in each round because
    // the failed call must empty it: a bad id releases the old profile rather than keeping it.
    for (int bad : {2, 4, -2, 3}) {
        ASSERT_TRUE(p.Create_sRGB());
        EXPECT_FALSE(p.CreateFromID(static_cast<VYRColorManagementProfileID>(bad)));
        ExpectEmpty(p);
    }
}

TEST_P(ProfileOnEngine, RawRecord) {
    VYRColorManagementProfile p(api());
    EXPECT_FALSE(p.CreateFromVYRICCProfile(nullptr));
    // The two bad records each spoil one field only: here a size of 0 with a valid pointer, below
    // a real size with a null pointer. Each check is thus tested by itself.
    VYRICCProfile none{0, const_cast<unsigned char*>(AdobeRGB_ICC)};
    EXPECT_FALSE(p.CreateFromVYRICCProfile(&none));
    VYRICCProfile nullBytes{kAdobeRGBProfileBytes, nullptr};
    EXPECT_FALSE(p.CreateFromVYRICCProfile(&nullBytes));
    ExpectEmpty(p);

    // A writable copy of the built-in bytes, because the test overwrites the caller's buffer
    // further down.
    std::vector<unsigned char> bytes(AdobeRGB_ICC, AdobeRGB_ICC + kAdobeRGBProfileBytes);
    VYRICCProfile record{uint32_t(bytes.size()), bytes.data()};
    ASSERT_TRUE(p.CreateFromVYRICCProfile(&record));
    // The id records how the profile was made, not what it contains, so a raw record of the Adobe
    // RGB bytes is ProfileID_ICC and still answers Is_AdobeRGB.
    EXPECT_EQ(p.GetID(), ProfileID_ICC);
    EXPECT_TRUE(p.Is_AdobeRGB());  // by hash
    // The object keeps its own copy: the caller's bytes may go.
    ASSERT_EQ(p.GetVYRICCProfile().size, kAdobeRGBProfileBytes);
    EXPECT_NE(p.GetVYRICCProfile().data, bytes.data());
    // If the object had kept the caller's pointer, the comparison below would now read zeros and
    // fail.
    std::fill(bytes.begin(), bytes.end(), 0);
    EXPECT_EQ(0, std::memcmp(p.GetVYRICCProfile().data, AdobeRGB_ICC, kAdobeRGBProfileBytes));
    EXPECT_TRUE(p.IsRGBColorSpaceProfile());
    EXPECT_TRUE(p.IsOk());
}

TEST_P(ProfileOnEngine, FileHoldingTheBuiltinBytes) {
    const std::string path = WriteTempFile("builtin-srgb.icc", sRGB_ICC, kSRGBProfileBytes);
    // Round 0 takes the const char* overload, round 1 the vyrString one; both must give the same
    // result.
    for (int overload = 0; overload < 2; ++overload) {
        VYRColorManagementProfile p(api());
        ASSERT_TRUE(overload ? p.CreateFromFile(vyrString(path.c_str())) : p.CreateFromFile(path.c_str()));
        EXPECT_EQ(p.GetID(), ProfileID_File);
        EXPECT_TRUE(p.Is_sRGB());
        VYRColorManagementProfile builtin(api());
        ASSERT_TRUE(builtin.Create_sRGB());
        EXPECT_EQ(p.GetHash(), builtin.GetHash());
        // This has to be an ASSERT: with a shorter or empty record the memcmp below would read
        // past its end.
        ASSERT_EQ(p.GetVYRICCProfile().size, kSRGBProfileBytes);
        EXPECT_EQ(0, std::memcmp(p.GetVYRICCProfile().data, sRGB_ICC, kSRGBProfileBytes));
    }
}

// Real profiles from Debian packages: version 4 (colord), version 2 (argyll),
// and icc-profiles-free, a gray one among them.
TEST_P(ProfileOnEngine, RealProfiles) {
    // rgb is the expected answer of IsRGBColorSpaceProfile; only the gray profile has false.
    struct { const char* path; bool rgb; } cases[] = {
        {kColordSRGB, true}, {kColordAdobeRGB, true}, {kColordProPhoto, true},
        {kFreeSRGB, true}, {kArgyllSRGB, true}, {kArgyllProPhoto, true}, {kFreeGray, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<unsigned char> bytes = ReadFile(c.path);
        ASSERT_FALSE(bytes.empty());
        VYRColorManagementProfile p(api());
        ASSERT_TRUE(p.CreateFromFile(c.path));
        EXPECT_EQ(p.GetID(), ProfileID_File);
        EXPECT_EQ(p.GetHash(), VYRColorManagementProfile::ComputeHash(bytes.data(), uint32_t(bytes.size())));
        EXPECT_EQ(p.IsRGBColorSpaceProfile(), c.rgb);
        EXPECT_TRUE(p.IsDisplayClassProfile());
        // This holds even for the files that describe sRGB or Adobe RGB. Is_sRGB and Is_AdobeRGB
        // recognise the built-in bytes by hash, not a similar colour space, and these files hold
        // other bytes.
        EXPECT_FALSE(p.Is_sRGB());
        EXPECT_FALSE(p.Is_AdobeRGB());
        ASSERT_EQ(p.GetVYRICCProfile().size, bytes.size());
        EXPECT_EQ(0, std::memcmp(p.GetVYRICCProfile().data, bytes.data(), bytes.size()));
        // A description is required from Little CMS only; for ICM nothing is claimed here.
        if (api() == API_LCMS) {
            EXPECT_NE(p.GetDescription(), "");
        }
    }
}

TEST_P(ProfileOnEngine, BadFilesAndBytes) {
    std::vector<unsigned char> good = ReadFile(kColordSRGB);
    // More than 200 bytes makes every cut below a real one: 100 and 128 stay inside the data, and
    // half of the file is longer than 100 bytes.
    ASSERT_GT(good.size(), 200u);
    std::vector<unsigned char> garbage(4096);
    // A fixed pattern keeps the test repeatable: the bytes run 7, 138, 13, 144 and so on, modulo
    // 256.
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = (unsigned char)(i * 131 + 7);
    const std::string truncated = WriteTempFile("truncated.icc", good.data(), 100);
    const std::string halfCut = WriteTempFile("half.icc", good.data(), good.size() / 2);
    const std::string garbageFile = WriteTempFile("garbage.icc", garbage.data(), garbage.size());
    const std::string emptyFile = WriteTempFile("empty.icc", nullptr, 0);
    const std::string text = WriteTempFile("text.icc", "not a profile at all\n", 21);
    const std::string dir = TempDir() + "/a-directory.icc";
    // The result is not checked, since a directory left by an earlier run serves as well.
    mkdir(dir.c_str(), 0700);

    const char* paths[] = {"", "/nonexistent/profile.icc", truncated.c_str(), halfCut.c_str(),
                           garbageFile.c_str(), emptyFile.c_str(), text.c_str(), dir.c_str(), "/dev/null"};
    CountingAllocator allocator;
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        VYRColorManagementProfile p(api());
        // Each overload starts from a valid sRGB object, so ExpectEmpty also proves that a failed
        // load releases the profile held before.
        ASSERT_TRUE(p.Create_sRGB());
        EXPECT_FALSE(p.CreateFromFile(path));
        ExpectEmpty(p);
        ASSERT_TRUE(p.Create_sRGB());
        EXPECT_FALSE(p.CreateFromFile(vyrString(path)));
        ExpectEmpty(p);
    }
    VYRColorManagementProfile p(api());
    // The cast picks the const char* overload, which must refuse null like any other bad path.
    EXPECT_FALSE(p.CreateFromFile(static_cast<const char*>(nullptr)));
    ExpectEmpty(p);

    // The same kinds of damage given as memory: 100 bytes are less than the 128-byte ICC header,
    // 128 bytes are the header with no tag table, and half of the file lacks the later data.
    const std::vector<std::vector<unsigned char>> blobs = {
        std::vector<unsigned char>(good.begin(), good.begin() + 100),
        std::vector<unsigned char>(good.begin(), good.begin() + 128),
        std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2),
        garbage,
    };
    for (const auto& blob : blobs) {
        VYRICCProfile record{uint32_t(blob.size()), const_cast<unsigned char*>(blob.data())};
        EXPECT_FALSE(p.CreateFromVYRICCProfile(&record)) << blob.size();
        ExpectEmpty(p);
    }
    // p is still alive at this point, but its last create failed, so an empty object must hold no
    // counted memory either.
    EXPECT_EQ(allocator.Outstanding(), 0);
}

TEST_P(ProfileOnEngine, GetCMSProfileByEngine) {
    VYRColorManagementProfile p(api());
    ASSERT_TRUE(p.Create_sRGB());
    void* handle = p.GetCMSProfile();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(p.GetCMSProfile(api()), handle);
    // API_Default means ICM in this query too: an ICM object returns its handle for it, a Little
    // CMS object returns null.
    EXPECT_EQ(p.GetCMSProfile(API_Default), api() == API_ICM ? handle : nullptr);
    // Asking for the other engine gives null, so a handle never reaches a library that did not
    // open it.
    EXPECT_EQ(p.GetCMSProfile(api() == API_ICM ? API_LCMS : API_ICM), nullptr);
}

TEST_P(ProfileOnEngine, SameAs) {
    VYRColorManagementProfile empty1(api()), empty2(api());
    EXPECT_TRUE(empty1.IsSameAs(empty2));

    VYRColorManagementProfile fileA(api()), fileA2(api()), fileB(api()), rawA(api()), rawB(api());
    ASSERT_TRUE(fileA.CreateFromFile(kColordSRGB));
    ASSERT_TRUE(fileA2.CreateFromFile(kColordSRGB));
    ASSERT_TRUE(fileB.CreateFromFile(kColordAdobeRGB));
    EXPECT_TRUE(fileA.IsSameAs(fileA2));
    EXPECT_FALSE(fileA.IsSameAs(fileB));  // both are file profiles, yet not the same
    std::vector<unsigned char> a = ReadFile(kColordSRGB), b = ReadFile(kColordProPhoto);
    VYRICCProfile ra{uint32_t(a.size()), a.data()}, rb{uint32_t(b.size()), b.data()};
    ASSERT_TRUE(rawA.CreateFromVYRICCProfile(&ra));
    ASSERT_TRUE(rawB.CreateFromVYRICCProfile(&rb));
    EXPECT_FALSE(rawA.IsSameAs(rawB));    // both raw, different bytes
    EXPECT_TRUE(rawA.IsSameAs(fileA));    // same bytes, by hash
    EXPECT_FALSE(fileA.IsSameAs(empty1));

    VYRColorManagementProfile srgb1(api()), srgb2(api()), adobe(api());
    ASSERT_TRUE(srgb1.Create_sRGB());
    ASSERT_TRUE(srgb2.CreateFromID(ProfileID_sRGB));
    ASSERT_TRUE(adobe.Create_AdobeRGB());
    EXPECT_TRUE(srgb1.IsSameAs(srgb2));
    EXPECT_FALSE(srgb1.IsSameAs(adobe));

    // A valid adopted profile is not the same as an empty object.
    VYRColorManagementProfile adopted(api());
    // An adopted profile reports ProfileID_None, just as an empty object does, so comparing ids
    // alone would call them equal. Both directions are checked because the result must not depend
    // on which object is asked.
    ASSERT_TRUE(adopted.CreateFromCMSProfile(fileA.GetCMSProfile(), false));
    EXPECT_FALSE(adopted.IsSameAs(empty1));
    EXPECT_FALSE(empty1.IsSameAs(adopted));

    // Objects on different engines are never the same, whatever their bytes.
    VYRColorManagementProfile otherEngine(api() == API_LCMS ? API_ICM : API_LCMS);
    // Both objects hold built-in sRGB, with equal id and hash, so only the engine can tell them
    // apart.
    ASSERT_TRUE(otherEngine.Create_sRGB());
    EXPECT_FALSE(srgb1.IsSameAs(otherEngine));
    VYRColorManagementProfile otherEmpty(api() == API_LCMS ? API_ICM : API_LCMS);
    EXPECT_FALSE(empty1.IsSameAs(otherEmpty));
}

// An adopted handle is keyed by its profile's content: two handles on one
// profile share a key, different profiles get different keys, never -2.
TEST_P(ProfileOnEngine, AdoptedHandleHash) {
    VYRColorManagementProfile srgb1(api()), srgb2(api()), adobe(api()), pro(api());
    ASSERT_TRUE(srgb1.CreateFromFile(kColordSRGB));
    ASSERT_TRUE(srgb2.CreateFromFile(kColordSRGB));
    ASSERT_TRUE(adobe.CreateFromFile(kColordAdobeRGB));
    // The built-in Adobe RGB, against the colord file of that name above: two different sets of
    // bytes, so a3 and a4 must get different keys.
    ASSERT_TRUE(pro.Create_AdobeRGB());
    // If the two handles were one, the equal hashes of a1 and a2 would say nothing about content.
    ASSERT_NE(srgb1.GetCMSProfile(), srgb2.GetCMSProfile());

    VYRColorManagementProfile a1(api()), a2(api()), a3(api()), a4(api());
    ASSERT_TRUE(a1.CreateFromCMSProfile(srgb1.GetCMSProfile(), false));
    ASSERT_TRUE(a2.CreateFromCMSProfile(srgb2.GetCMSProfile(), false));
    ASSERT_TRUE(a3.CreateFromCMSProfile(adobe.GetCMSProfile(), false));
    ASSERT_TRUE(a4.CreateFromCMSProfile(pro.GetCMSProfile(), false));
    // ProfileID_None therefore does not prove that an object is empty; an adopted handle has it as
    // well.
    EXPECT_EQ(a1.GetID(), ProfileID_None);
    EXPECT_EQ(a1.GetVYRICCProfile().data, nullptr);
    for (auto* p : {&a1, &a2, &a3, &a4}) {
        EXPECT_NE(p->GetHash(), -2);
        // Stricter than the line above: it rules out every value below 5, not just the -2 of an
        // empty object.
        EXPECT_GE(p->GetHash(), 5);
    }
    EXPECT_EQ(a1.GetHash(), a2.GetHash());
    EXPECT_NE(a1.GetHash(), a3.GetHash());
    EXPECT_NE(a3.GetHash(), a4.GetHash());
    const int32_t before = a3.GetHash();
    EXPECT_EQ(a3.GetHash(), before);  // unchanged while the profile is held
}

TEST_P(ProfileOnEngine, AdoptedHandleOwnership) {
    VYRColorManagementProfile p(api());
    // A null handle is refused even when ownership is offered.
    EXPECT_FALSE(p.CreateFromCMSProfile(nullptr, true));
    ExpectEmpty(p);

    VYRColorManagementProfile source(api());
    ASSERT_TRUE(source.Create_sRGB());
    void* handle = source.GetCMSProfile();
    {
        VYRColorManagementProfile borrower(api());
        ASSERT_TRUE(borrower.CreateFromCMSProfile(handle, false));
        EXPECT_TRUE(borrower.IsRGBColorSpaceProfile());
        // Destroy on a borrower only lets go of the handle; source remains the one that closes it.
        EXPECT_TRUE(borrower.Destroy());
        ExpectEmpty(borrower);
    }
    // Not owned: still open and usable.
    EXPECT_TRUE(source.IsOk());
    EXPECT_TRUE(source.IsRGBColorSpaceProfile());

    if (api() == API_ICM) {
        // An owned handle is closed by Destroy.
        PROFILE raw{PROFILE_MEMBUFFER, const_cast<unsigned char*>(sRGB_ICC), kSRGBProfileBytes};
        // Opened outside any object, so that its ownership can be handed over. After the adoption
        // with true, the test must not close it itself.
        HPROFILE own = OpenColorProfileA(&raw, PROFILE_READWRITE, 0, 0);
        ASSERT_NE(own, nullptr);
        VYRColorManagementProfile owner(api());
        ASSERT_TRUE(owner.CreateFromCMSProfile(own, true));
        owner.Destroy();
        BOOL flag = 0;
        // The handle value is only looked up here: a return of 0 means the platform no longer
        // knows it, so Destroy did close it.
        EXPECT_EQ(IsColorProfileValid(own, &flag), 0);
        // A handle the platform does not know is refused and not closed.
        VYRColorManagementProfile stranger(api());
        // Its address is not null, so the refusal has to come from the platform's handle check.
        // Little CMS would read through such a pointer, so this is tried on ICM only.
        int notAHandle = 42;
        EXPECT_FALSE(stranger.CreateFromCMSProfile(&notAHandle, true));
        ExpectEmpty(stranger);
    } else {
        cmsHPROFILE own = cmsCreate_sRGBProfile();
        VYRColorManagementProfile owner(api());
        ASSERT_TRUE(owner.CreateFromCMSProfile(own, true));
        EXPECT_TRUE(owner.IsRGBColorSpaceProfile());
        owner.Destroy();  // closes it; AddressSanitizer would see a leak otherwise
    }
}

// Adopting the handle the object already holds keeps it open (release first
// would close it, then take the closed handle); the caller's flag decides
// who closes it afterwards.
TEST_P(ProfileOnEngine, AdoptingItsOwnHandle) {
    // Declared outside the inner block so that every profile is destroyed before the count is read
    // at the end.
    CountingAllocator allocator;
    {
        VYRColorManagementProfile p(api());
        ASSERT_TRUE(p.CreateFromFile(kArgyllProPhoto));
        void* handle = p.GetCMSProfile();
        // Saved before the adoption; the handle stays the same, so the description must as well,
        // although the id changes from ProfileID_File to ProfileID_None.
        const std::string description = p.GetDescription();
        ASSERT_TRUE(p.CreateFromCMSProfile(handle, true));
        EXPECT_EQ(p.GetCMSProfile(), handle);
        EXPECT_EQ(p.GetID(), ProfileID_None);
        EXPECT_EQ(p.GetVYRICCProfile().data, nullptr);  // the file's bytes went with the release
        EXPECT_TRUE(p.IsRGBColorSpaceProfile());
        EXPECT_EQ(p.GetDescription(), description);
        EXPECT_NE(p.GetHash(), -2);

        // Taken again without ownership: the object no longer closes it.
        ASSERT_TRUE(p.CreateFromCMSProfile(handle, false));
        EXPECT_TRUE(p.IsRGBColorSpaceProfile());
        // From here the test owns the handle. It first shows with the engine's own call that the
        // handle is still open, then closes it; without that close the handle would leak.
        p.Destroy();
        if (api() == API_ICM) {
            BOOL flag = 0;
            EXPECT_NE(IsColorProfileValid(handle, &flag), 0);
            CloseColorProfile(handle);
        } else {
            EXPECT_EQ(cmsGetColorSpace(handle), cmsSigRgbData);
            cmsCloseProfile(handle);
        }
    }
    EXPECT_EQ(allocator.Outstanding(), 0);
}

// Copies open their own handle: no double close, no leak, and a copy answers
// every query as its source does, even after the source is gone.
TEST_P(ProfileOnEngine, CopiesAreIndependent) {
    CountingAllocator allocator;
    {
        std::vector<unsigned char> bytes = ReadFile(kColordProPhoto);
        VYRICCProfile record{uint32_t(bytes.size()), bytes.data()};
        // Each element is written out because it needs the engine argument; default construction
        // would make them all ICM objects.
        VYRColorManagementProfile sources[5] = {VYRColorManagementProfile(api()), VYRColorManagementProfile(api()),
                                                VYRColorManagementProfile(api()), VYRColorManagementProfile(api()),
                                                VYRColorManagementProfile(api())};
        ASSERT_TRUE(sources[0].Create_sRGB());
        ASSERT_TRUE(sources[1].Create_AdobeRGB());
        ASSERT_TRUE(sources[2].CreateFromFile(kColordSRGB));
        ASSERT_TRUE(sources[3].CreateFromVYRICCProfile(&record));
        VYRColorManagementProfile holder(api());
        ASSERT_TRUE(holder.CreateFromFile(kArgyllSRGB));
        // This source only borrows the handle. holder is declared after sources and so is
        // destroyed first, closing it, which means the release of sources[4] must not close it
        // again.
        ASSERT_TRUE(sources[4].CreateFromCMSProfile(holder.GetCMSProfile(), false));

        for (auto& source : sources) {
            // On the heap so that it can be deleted while its own copies live on. Its answers are
            // saved first and compared after the delete, so a copy that shared its handle or bytes
            // would be caught.
            VYRColorManagementProfile* original = new VYRColorManagementProfile(source);
            VYRColorManagementProfile assigned(api());
            ASSERT_TRUE(assigned.Create_AdobeRGB());  // released by the assignment
            assigned = *original;
            VYRColorManagementProfile constructed(*original);
            const int32_t hash = original->GetHash();
            const VYRColorManagementProfileID id = original->GetID();
            const std::string description = original->GetDescription();
            const bool sRGB = original->Is_sRGB();
            delete original;  // the copies must not depend on it
            for (auto* copy : {&assigned, &constructed}) {
                EXPECT_TRUE(copy->IsOk());
                EXPECT_EQ(copy->GetHash(), hash);
                EXPECT_EQ(copy->GetID(), id);
                EXPECT_EQ(copy->GetDescription(), description);
                EXPECT_EQ(copy->Is_sRGB(), sRGB);
                EXPECT_TRUE(copy->IsRGBColorSpaceProfile());
                EXPECT_TRUE(copy->IsSameAs(source));
                // Sizes match for the sources without a raw record too: the built-in and adopted
                // ones give 0 on both sides.
                EXPECT_EQ(copy->GetVYRICCProfile().size, source.GetVYRICCProfile().size);
            }
            // Assignment through the alias has the same object on both sides; releasing the target
            // before reading the source would lose the profile.
            VYRColorManagementProfile& alias = assigned;
            assigned = alias;  // self-assignment keeps the profile
            EXPECT_TRUE(assigned.IsOk());
            EXPECT_EQ(assigned.GetHash(), hash);
        }
        VYRColorManagementProfile empty(api()), target(api());
        ASSERT_TRUE(target.CreateFromFile(kColordSRGB));
        // Assigning an empty object is not a no-op: the file profile held by target has to be
        // released.
        target = empty;
        ExpectEmpty(target);
    }
    EXPECT_EQ(allocator.Outstanding(), 0);
}

// The lambda puts the engine's name in place of an index, giving test names such as
// Engines/ProfileOnEngine.SameAs/ICM. An engine added to the values needs its own name here, as
// everything but API_LCMS is called ICM and names must be unique.
INSTANTIATE_TEST_SUITE_P(Engines, ProfileOnEngine, ::testing::Values(API_LCMS, API_ICM),
                         [](const auto& info) { return info.param == API_LCMS ? "LittleCMS" : "ICM"; });

}  // namespace
