// Profiles and image metadata: the profile metadata declares, the fallback
// chain of Create(image, path), writing profiles back, and classifying
// metadata without opening anything.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/icc/BuiltinProfiles.h"
#include "host/image/VYRImage.h"
#include "host/metadata/VYRColorSpaceFromExif.h"
#include "host/metadata/VYRExif.h"
#include "host/metadata/VYRExifTags.h"
#include "profile/VYRColorManagementProfile.h"
#include "support/ScopedImageIOBinding.h"
#include "support/TestSupport.h"

using namespace vyr_internal;

using namespace vyr_test;

namespace {

// What a metadata record holds, as a test case builds it.
struct Metadata {
    // kEmptyValue differs from kNoProfile: the property exists but has no bytes. kRefusedBytes is
    // present and long enough to be tried, yet cannot be opened.
    enum Embedded { kNoProfile, kRealProfile, kRefusedBytes, kEmptyValue };
    Embedded embedded = kNoProfile;
    // Wider than the 16-bit value it stands for, so that -1 can mean "leave the property out"
    // while values up to 0xFFFF remain usable.
    int exifColorSpace = -1;  // -1: none
    // The length stored with the value, separate from its type, so that a case can build a
    // property shorter than its type requires. declaredBytes does the same for the declared colour
    // space.
    int exifColorSpaceBytes = 2;
    int64_t declared = -1;    // -1: none
    int declaredBytes = 4;
};

// Read once, at the first call, and shared by the tests afterwards. The reference stays valid for
// the rest of the run, and the fixture's SetUp stops a test when the result is empty.
const std::vector<unsigned char>& RealProfileBytes() {
    static const std::vector<unsigned char> bytes = ReadFile(kColordProPhoto);
    return bytes;
}

// 300 bytes that no engine takes for a profile.
const std::vector<unsigned char>& RefusedBytes() {
    static const std::vector<unsigned char> bytes(300, 0x5A);
    return bytes;
}

// Writes only the properties the case asks for, so a default Metadata leaves the record as it was.
// The assertions return from this function alone: after a failure here the calling test carries on
// with a partly filled record.
void Fill(VYRExif& exif, const Metadata& m) {
    switch (m.embedded) {
        case Metadata::kRealProfile:
            ASSERT_TRUE(exif.SetBytes(VYRICCProfilePropertyID(), RealProfileBytes().data(),
                                      uint32_t(RealProfileBytes().size())));
            break;
        case Metadata::kRefusedBytes:
            ASSERT_TRUE(exif.SetBytes(VYRICCProfilePropertyID(), RefusedBytes().data(),
                                      uint32_t(RefusedBytes().size())));
            break;
        case Metadata::kEmptyValue:
            ASSERT_TRUE(exif.SetBytes(VYRICCProfilePropertyID(), nullptr, 0));
            break;
        case Metadata::kNoProfile: break;
    }
    if (m.exifColorSpace >= 0) {
        const uint16_t v = uint16_t(m.exifColorSpace);
        // The type and the count of one stay correct while the byte length may be too small. The
        // source is a full two-byte variable, so a shorter length still copies from valid memory.
        ASSERT_TRUE(exif.SetProperty(VYRExifColorSpacePropertyID(), PropertyType_Short, 1, &v,
                                     uint32_t(m.exifColorSpaceBytes)));
    }
    if (m.declared >= 0) {
        const uint32_t v = uint32_t(m.declared);
        ASSERT_TRUE(exif.SetProperty(VYRDeclaredColorSpacePropertyID(), PropertyType_Long, 1, &v,
                                     uint32_t(m.declaredBytes)));
    }
}

int32_t HashOf(const std::vector<unsigned char>& bytes) {
    return VYRColorManagementProfile::ComputeHash(bytes.data(), uint32_t(bytes.size()));
}

// A failed or empty profile must show all three signs together, so that a call cannot clear the
// handle but leave an old id or hash behind.
void ExpectEmpty(const VYRColorManagementProfile& p) {
    EXPECT_FALSE(p.IsOk());
    EXPECT_EQ(p.GetID(), ProfileID_None);
    EXPECT_EQ(p.GetHash(), -2);
}

// The id decides which contents are expected. ProfileID_ICC stands for the bytes Fill embeds and
// ProfileID_File for kArgyllProPhoto, so a test that uses another embedded profile or file has to
// check the hash itself.
void ExpectHolds(const VYRColorManagementProfile& p, VYRColorManagementProfileID id) {
    ASSERT_TRUE(p.IsOk());
    EXPECT_EQ(p.GetID(), id);
    switch (id) {
        case ProfileID_sRGB: EXPECT_TRUE(p.Is_sRGB()); break;
        case ProfileID_AdobeRGB: EXPECT_TRUE(p.Is_AdobeRGB()); break;
        case ProfileID_ICC: EXPECT_EQ(p.GetHash(), HashOf(RealProfileBytes())); break;
        case ProfileID_File: EXPECT_EQ(p.GetHash(), HashOf(ReadFile(kArgyllProPhoto))); break;
        default: break;
    }
}

// Every test binds the library this build made and checks that nothing traced.
class MetadataTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so a missing profile file is not
    // mistaken for an error in the metadata code.
    void SetUp() override { ASSERT_FALSE(RealProfileBytes().empty()); }
    // As a fixture member it is built anew for every test and goes away with it, so one test's
    // binding does not carry over to the next.
    ScopedImageIOBinding m_binding{kImageIOPath};
};

struct FromExifCase {
    const char* name;
    Metadata metadata;
    VYRColorManagementProfileID expected;  // ProfileID_None: false, profile empty
};

// Joins the fixture's binding and SetUp with the parameter interface. TestWithParam would not do
// here, since it brings in ::testing::Test a second time.
class CreateFromVYRExif : public MetadataTest, public ::testing::WithParamInterface<FromExifCase> {};

TEST_P(CreateFromVYRExif, FindsTheDeclaredProfile) {
    const FromExifCase& c = GetParam();
    VYRExif exif;
    Fill(exif, c.metadata);
    VYRColorManagementProfile p(API_LCMS);
    ASSERT_TRUE(p.Create_AdobeRGB());  // whatever it held goes first
    ASSERT_TRUE(p.Create_sRGB());
    // The result must agree with the expected id, and a failure must also have emptied the sRGB
    // profile created just before.
    EXPECT_EQ(p.CreateFromVYRExif(&exif), c.expected != ProfileID_None);
    if (c.expected == ProfileID_None) ExpectEmpty(p);
    else ExpectHolds(p, c.expected);
    EXPECT_EQ(p.GetAPI_ID(), API_LCMS);
    // The classification agrees wherever a profile was found, and opens nothing.
    if (c.expected != ProfileID_None && c.metadata.embedded != Metadata::kRefusedBytes) {
        // Refused bytes are left out because this function does not open them: it answers
        // ProfileID_ICC where CreateFromVYRExif moves on to the colour space.
        EXPECT_EQ(GetICCProfileIDFromExif(&exif), c.expected);
    }
}

// Short form for the case tables: the embedded kind, ColorSpace, declared colour space, then the
// two lengths, which default to the full size of their types. M(kNoProfile, 1, 1, 1) is a one-byte
// ColorSpace of 1 with a complete declared value of 1.
Metadata M(Metadata::Embedded e, int cs, int64_t declared, int csBytes = 2, int declaredBytes = 4) {
    Metadata m;
    m.embedded = e;
    m.exifColorSpace = cs;
    m.declared = declared;
    m.exifColorSpaceBytes = csBytes;
    m.declaredBytes = declaredBytes;
    return m;
}

// The search goes from embedded bytes to ColorSpace to the declared colour space. The two
// numberings differ: ColorSpace uses 1 for sRGB and 2 for Adobe RGB, the declared value 0 and 1.
// "ColorSpaceWinsOverDeclared" therefore holds 1 twice with two meanings, and sRGB must win. The
// names become test names, so they must be unique and free of spaces and hyphens.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateFromVYRExif,
    ::testing::Values(
        FromExifCase{"EmbeddedWinsOverColorSpace", M(Metadata::kRealProfile, 1, 1), ProfileID_ICC},
        FromExifCase{"RefusedBytesFallToColorSpace", M(Metadata::kRefusedBytes, 2, -1), ProfileID_AdobeRGB},
        FromExifCase{"RefusedBytesFallToDeclared", M(Metadata::kRefusedBytes, -1, 0), ProfileID_sRGB},
        FromExifCase{"RefusedBytesAlone", M(Metadata::kRefusedBytes, -1, -1), ProfileID_None},
        FromExifCase{"EmptyEmbeddedValue", M(Metadata::kEmptyValue, 1, -1), ProfileID_sRGB},
        FromExifCase{"ColorSpace1", M(Metadata::kNoProfile, 1, -1), ProfileID_sRGB},
        FromExifCase{"ColorSpace2", M(Metadata::kNoProfile, 2, -1), ProfileID_AdobeRGB},
        FromExifCase{"ColorSpaceWinsOverDeclared", M(Metadata::kNoProfile, 1, 1), ProfileID_sRGB},
        FromExifCase{"UncalibratedWithoutDeclared", M(Metadata::kNoProfile, 0xFFFF, -1), ProfileID_None},
        FromExifCase{"UncalibratedDeclaredSRGB", M(Metadata::kNoProfile, 0xFFFF, 0), ProfileID_sRGB},
        FromExifCase{"DeclaredAdobe", M(Metadata::kNoProfile, -1, 1), ProfileID_AdobeRGB},
        FromExifCase{"DeclaredOther", M(Metadata::kNoProfile, -1, 2), ProfileID_None},
        // Values too short for their type are absent, never read past their end.
        FromExifCase{"OneByteColorSpaceIsAbsent", M(Metadata::kNoProfile, 1, -1, 1), ProfileID_None},
        FromExifCase{"OneByteColorSpaceFallsToDeclared", M(Metadata::kNoProfile, 1, 1, 1), ProfileID_AdobeRGB},
        FromExifCase{"ThreeByteDeclaredIsAbsent", M(Metadata::kNoProfile, -1, 0, 2, 3), ProfileID_None},
        FromExifCase{"EmptyDeclaredIsAbsent", M(Metadata::kNoProfile, -1, 0, 2, 0), ProfileID_None},
        FromExifCase{"EmptyRecord", M(Metadata::kNoProfile, -1, -1), ProfileID_None}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MetadataTest, CreateFromVYRExifNullRecord) {
    VYRColorManagementProfile p(API_LCMS);
    ASSERT_TRUE(p.Create_sRGB());
    // A null record counts as a failed search, so the sRGB profile held before is dropped.
    EXPECT_FALSE(p.CreateFromVYRExif(nullptr));
    ExpectEmpty(p);
}

TEST_F(MetadataTest, ColorSpaceOnAnEngineThatOpensNothing) {
    // Engine 3 opens no bytes: ColorSpace 1 ends the search on a failed sRGB,
    // and the declared Adobe RGB is not tried.
    VYRExif exif;
    Fill(exif, M(Metadata::kNoProfile, 1, 1));
    // The cast makes an engine id that is neither API_LCMS nor API_ICM. The profile must keep it
    // even though nothing opens.
    VYRColorManagementProfile p(static_cast<VYRColorManagementAPI_ID>(3));
    EXPECT_FALSE(p.CreateFromVYRExif(&exif));
    ExpectEmpty(p);
    EXPECT_EQ(p.GetAPI_ID(), 3);
}

// The profile is declared outside the record's block, so it outlives the record; one that merely
// pointed into the property would be reading freed memory by the time of the comparison.
TEST_F(MetadataTest, EmbeddedProfileIsCopiedOutOfTheRecord) {
    CountingAllocator allocator;
    {
        VYRColorManagementProfile p(API_LCMS);
        {
            VYRExif exif;
            Fill(exif, M(Metadata::kRealProfile, -1, -1));
            ASSERT_TRUE(p.CreateFromVYRExif(&exif));
            EXPECT_NE(p.GetVYRICCProfile().data,
                      exif.FindProperty(VYRICCProfilePropertyID())->GetValue());
        }
        // The record is gone; the profile holds its own bytes.
        ASSERT_EQ(p.GetVYRICCProfile().size, RealProfileBytes().size());
        EXPECT_EQ(std::memcmp(p.GetVYRICCProfile().data, RealProfileBytes().data(),
                              RealProfileBytes().size()), 0);
        EXPECT_EQ(p.GetDescription(), "ProPhoto RGB");
    }
    // Both the record and the profile are destroyed by now, so the profile's own copy must have
    // been returned as well.
    EXPECT_EQ(allocator.Outstanding(), 0);
}

// A plain TEST rather than the fixture, because the fixture would bind the real library. The
// record carries both real bytes and ColorSpace 2, so the resulting id tells which of the two was
// used.
TEST(ProfileMetadataUnbound, EmbeddedProfileNeedsTheImageIOLibrary) {
    ScopedImageIOBinding unbound(kMissingImageIOPath);
    VYRExif exif;
    Fill(exif, M(Metadata::kRealProfile, 2, -1));
    VYRColorManagementProfile p(API_LCMS);
    // CreateFromVYRExif asks the image-I/O library for the bytes and gets none ...
    ASSERT_TRUE(p.CreateFromVYRExif(&exif));
    EXPECT_EQ(p.GetID(), ProfileID_AdobeRGB);
    // ... CreateFromEmbedded reads the tag itself.
    ASSERT_TRUE(p.CreateFromEmbedded(&exif));
    EXPECT_EQ(p.GetID(), ProfileID_ICC);
    // Nothing can be written.
    EXPECT_FALSE(p.SetToVYRExif(&exif));
    VYRColorManagementProfile srgb(API_LCMS);
    ASSERT_TRUE(srgb.Create_sRGB());
    EXPECT_FALSE(srgb.SetToVYRExif(&exif));
    // The failed writes left the embedded bytes in the record, so it still classifies by them.
    EXPECT_EQ(GetColorSpaceFromExif(&exif), ExifColorSpace_ICCProfile);
}

TEST_F(MetadataTest, CreateFromEmbedded) {
    struct Case {
        Metadata metadata;
        bool ok;
    } cases[] = {
        {M(Metadata::kRealProfile, -1, -1), true},
        {M(Metadata::kEmptyValue, 1, 0), false},   // no colour-space fallback either
        {M(Metadata::kRefusedBytes, 1, 0), false},
        {M(Metadata::kNoProfile, 1, 0), false},
    };
    for (const Case& c : cases) {
        VYRExif exif;
        Fill(exif, c.metadata);
        VYRColorManagementProfile p(API_LCMS);
        // Starts from a valid profile, so that the failing cases prove the old one is cleared and
        // not just that nothing was loaded.
        ASSERT_TRUE(p.Create_AdobeRGB());
        EXPECT_EQ(p.CreateFromEmbedded(&exif), c.ok);
        if (c.ok) ExpectHolds(p, ProfileID_ICC);
        else ExpectEmpty(p);
    }
    VYRColorManagementProfile p(API_LCMS);
    ASSERT_TRUE(p.Create_sRGB());
    EXPECT_FALSE(p.CreateFromEmbedded(nullptr));
    ExpectEmpty(p);
}

// Separates two kinds of failure. Without a metadata record the profile keeps what it held; with a
// record that declares nothing the search runs, fails and leaves the profile empty.
TEST_F(MetadataTest, CreateFromVYRImage) {
    VYRColorManagementProfile p(API_LCMS);
    EXPECT_FALSE(p.CreateFromVYRImage(nullptr));
    VYRImage image(2, 2, VYRPixelType(1, PixelSize_8U, PixelFormat_RGB));
    ASSERT_TRUE(p.Create_sRGB());
    EXPECT_FALSE(p.CreateFromVYRImage(&image));  // no record: the profile is not touched
    EXPECT_EQ(p.GetID(), ProfileID_sRGB);
    VYRExif exif;
    Fill(exif, M(Metadata::kNoProfile, 2, -1));
    image.SetExif(&exif);
    EXPECT_TRUE(p.CreateFromVYRImage(&image));
    EXPECT_EQ(p.GetID(), ProfileID_AdobeRGB);
    // Clearing the test's own record is expected to show through the image, so this step relies on
    // the image using that same record and not a copy.
    exif.Clear();
    EXPECT_FALSE(p.CreateFromVYRImage(&image));
    ExpectEmpty(p);
}

// One starting point for Create(image, path). When record is false the metadata is still built but
// never attached to the image, so it must have no influence on the result.
struct ChainCase {
    const char* name;
    bool image;          // an image at all
    bool record;         // the image has a metadata record
    Metadata metadata;
    const char* path;
    VYRColorManagementProfileID expected;
};

class CreateFallbackChain : public MetadataTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(CreateFallbackChain, EndsOnTheFirstProfileFound) {
    const ChainCase& c = GetParam();
    VYRExif exif;
    Fill(exif, c.metadata);
    VYRImage image(2, 2, VYRPixelType(1, PixelSize_8U, PixelFormat_RGB));
    if (c.record) image.SetExif(&exif);
    VYRColorManagementProfile p(API_LCMS);
    ASSERT_TRUE(p.Create_AdobeRGB());
    // Create succeeds in every case of the table, since on a working engine the built-in sRGB
    // profile closes the chain.
    EXPECT_TRUE(p.Create(c.image ? &image : nullptr, c.path));
    ExpectHolds(p, c.expected);
}

// The order is the record's own search, then the file, then sRGB. In "RefusedBytesBadFileThenSRGB"
// the bytes do not open, 0xFFFF names no colour space, 7 is no known declared value and the file
// does not exist, which leaves sRGB. A null path and an empty one both count as no file.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateFallbackChain,
    ::testing::Values(
        ChainCase{"Embedded", true, true, M(Metadata::kRealProfile, 2, -1), kArgyllProPhoto, ProfileID_ICC},
        ChainCase{"RefusedBytesThenColorSpace", true, true, M(Metadata::kRefusedBytes, 2, -1), kArgyllProPhoto, ProfileID_AdobeRGB},
        ChainCase{"RefusedBytesThenDeclared", true, true, M(Metadata::kRefusedBytes, 0xFFFF, 1), kArgyllProPhoto, ProfileID_AdobeRGB},
        ChainCase{"RefusedBytesThenFile", true, true, M(Metadata::kRefusedBytes, -1, -1), kArgyllProPhoto, ProfileID_File},
        ChainCase{"RefusedBytesBadFileThenSRGB", true, true, M(Metadata::kRefusedBytes, 0xFFFF, 7), "/nonexistent.icc", ProfileID_sRGB},
        ChainCase{"UncalibratedNoPathThenSRGB", true, true, M(Metadata::kNoProfile, 0xFFFF, -1), nullptr, ProfileID_sRGB},
        ChainCase{"ImageWithoutRecordThenFile", true, false, M(Metadata::kRealProfile, -1, -1), kArgyllProPhoto, ProfileID_File},
        ChainCase{"NoImageThenFile", false, false, M(Metadata::kNoProfile, -1, -1), kArgyllProPhoto, ProfileID_File},
        ChainCase{"NoImageEmptyPathThenSRGB", false, false, M(Metadata::kNoProfile, -1, -1), "", ProfileID_sRGB},
        ChainCase{"NoImageNoPathThenSRGB", false, false, M(Metadata::kNoProfile, -1, -1), nullptr, ProfileID_sRGB}),
    [](const auto& info) { return std::string(info.param.name); });

// Here even the closing sRGB step fails, because this engine opens no bytes, so Create can return
// false and must then leave the profile empty.
TEST_F(MetadataTest, CreateOnAnEngineThatOpensNothingFails) {
    VYRColorManagementProfile p(static_cast<VYRColorManagementAPI_ID>(3));
    EXPECT_FALSE(p.Create(nullptr, kArgyllProPhoto));
    ExpectEmpty(p);
}

// SetToVYRExif for each kind of profile, into a record that already declares
// something else.
TEST_F(MetadataTest, SetToVYRExifPerKindOfProfile) {
    const std::vector<unsigned char> file = ReadFile(kArgyllProPhoto);
    ASSERT_FALSE(file.empty());
    // The same bytes as the built-in profiles, but loaded from disk, so that only their hash can
    // reveal what they are.
    const std::string builtinCopy = WriteTempFile("builtin-srgb-copy.icc", sRGB_ICC, kSRGBProfileBytes);
    const std::string adobeCopy = WriteTempFile("builtin-adobe-copy.icc", AdobeRGB_ICC, kAdobeRGBProfileBytes);

    enum Kind { kSRGB, kAdobe, kFile, kFileOfBuiltinSRGB, kFileOfBuiltinAdobe, kRaw, kAdopted, kEmpty };
    // An expected outcome per kind: whether the write is accepted, and how the record classifies
    // afterwards. For a refused write that is ExifColorSpace_ICCProfile, which is simply the state
    // the record started in.
    struct Case {
        Kind kind;
        bool written;
        int colorSpace;  // GetColorSpaceFromExif afterwards
    } cases[] = {
        {kSRGB, true, ExifColorSpace_sRGB},
        {kAdobe, true, ExifColorSpace_AdobeRGB},
        {kFile, true, ExifColorSpace_ICCProfile},
        {kFileOfBuiltinSRGB, true, ExifColorSpace_sRGB},  // by hash: marked, no bytes
        {kFileOfBuiltinAdobe, true, ExifColorSpace_AdobeRGB},
        {kRaw, false, ExifColorSpace_ICCProfile},          // untouched
        {kAdopted, false, ExifColorSpace_ICCProfile},
        {kEmpty, false, ExifColorSpace_ICCProfile},
    };
    for (const Case& c : cases) {
        // Failures print the position in Kind, counted from 0: 3 is kFileOfBuiltinSRGB and 6 is
        // kAdopted.
        SCOPED_TRACE(int(c.kind));
        VYRColorManagementProfile p(API_LCMS);
        switch (c.kind) {
            case kSRGB: ASSERT_TRUE(p.Create_sRGB()); break;
            case kAdobe: ASSERT_TRUE(p.Create_AdobeRGB()); break;
            case kFile: ASSERT_TRUE(p.CreateFromFile(kArgyllProPhoto)); break;
            case kFileOfBuiltinSRGB: ASSERT_TRUE(p.CreateFromFile(builtinCopy.c_str())); break;
            case kFileOfBuiltinAdobe: ASSERT_TRUE(p.CreateFromFile(adobeCopy.c_str())); break;
            case kRaw: {
                // The record only borrows the vector's buffer, and the cast is needed because its
                // data field is not const. The vector is declared outside the loop, so it outlives
                // the profile.
                VYRICCProfile record{uint32_t(file.size()), const_cast<unsigned char*>(file.data())};
                ASSERT_TRUE(p.CreateFromVYRICCProfile(&record));
                break;
            }
            case kAdopted: ASSERT_TRUE(p.CreateFromCMSProfile(cmsCreate_sRGBProfile(), true)); break;
            case kEmpty: break;
        }
        VYRExif exif;
        // Starts with real bytes, an uncalibrated ColorSpace and an unknown declared value, so an
        // accepted write has something to replace in each of the three places and a refused one
        // has something to preserve.
        Fill(exif, M(Metadata::kRealProfile, 0xFFFF, 7));
        const std::size_t before = exif.GetPropertyCount();
        EXPECT_EQ(p.SetToVYRExif(&exif), c.written);
        EXPECT_EQ(GetColorSpaceFromExif(&exif), c.colorSpace);
        if (!c.written) {
            EXPECT_EQ(exif.GetPropertyCount(), before);
            // The size is compared as well as the count, since swapping one profile for another
            // would leave the count unchanged.
            EXPECT_EQ(vyr_internal::imageio::GetICCProfileNoCopy(&exif).size, RealProfileBytes().size());
            continue;
        }
        // What was written reads back as the same profile.
        VYRColorManagementProfile back(API_LCMS);
        ASSERT_TRUE(back.CreateFromVYRExif(&exif));
        // The hash is compared and not the id, because the id may change on the way: a profile
        // loaded from a file returns as ProfileID_ICC, and a file copy of built-in sRGB returns as
        // sRGB itself.
        EXPECT_EQ(back.GetHash(), p.GetHash());
        if (c.kind == kFile) {
            VYRICCProfile held = vyr_internal::imageio::GetICCProfileNoCopy(&exif);
            ASSERT_EQ(held.size, file.size());
            EXPECT_EQ(std::memcmp(held.data, file.data(), file.size()), 0);
            EXPECT_EQ(back.GetID(), ProfileID_ICC);
        } else {
            // The built-in kinds and their file copies are recorded as a declaration only, so the
            // bytes embedded beforehand must be gone.
            EXPECT_EQ(vyr_internal::imageio::GetICCProfileNoCopy(&exif).data, nullptr);
        }
    }
    VYRColorManagementProfile srgb(API_LCMS);
    ASSERT_TRUE(srgb.Create_sRGB());
    EXPECT_FALSE(srgb.SetToVYRExif(nullptr));
}

TEST_F(MetadataTest, SetToVYRImage) {
    VYRColorManagementProfile adobe(API_LCMS);
    ASSERT_TRUE(adobe.Create_AdobeRGB());
    EXPECT_FALSE(adobe.SetToVYRImage(nullptr));
    VYRImage image(2, 2, VYRPixelType(1, PixelSize_8U, PixelFormat_RGB));
    EXPECT_FALSE(adobe.SetToVYRImage(&image));  // no record
    // The record is handed over to the image and the test does not delete it; it is reached
    // through the image from here on.
    image.AdoptExif(new VYRExif);
    EXPECT_TRUE(adobe.SetToVYRImage(&image));
    EXPECT_EQ(GetICCProfileIDFromExif(image.GetExif()), ProfileID_AdobeRGB);
    VYRColorManagementProfile back(API_LCMS);
    EXPECT_TRUE(back.CreateFromVYRImage(&image));
    // Writing to the image and reading back through it must give an equal profile, not merely one
    // of the same kind.
    EXPECT_TRUE(back.IsSameAs(adobe));
}

// Classifies by presence alone, in the same order as the real search. The last case has a
// ColorSpace of only one byte, which is passed over, so the declared value of 1 gives Adobe RGB.
TEST_F(MetadataTest, GetICCProfileIDFromExif) {
    EXPECT_EQ(GetICCProfileIDFromExif(nullptr), ProfileID_None);
    struct Case {
        Metadata metadata;
        VYRColorManagementProfileID id;
    } cases[] = {
        {M(Metadata::kNoProfile, -1, -1), ProfileID_None},
        {M(Metadata::kRefusedBytes, 1, -1), ProfileID_ICC},  // opens nothing: bytes are bytes
        {M(Metadata::kRealProfile, 2, -1), ProfileID_ICC},
        {M(Metadata::kNoProfile, 1, -1), ProfileID_sRGB},
        {M(Metadata::kNoProfile, 2, -1), ProfileID_AdobeRGB},
        {M(Metadata::kNoProfile, 0xFFFF, 1), ProfileID_AdobeRGB},
        {M(Metadata::kNoProfile, 0xFFFF, 4), ProfileID_None},
        {M(Metadata::kNoProfile, 1, 1, 1), ProfileID_AdobeRGB},
    };
    for (const Case& c : cases) {
        VYRExif exif;
        Fill(exif, c.metadata);
        EXPECT_EQ(GetICCProfileIDFromExif(&exif), c.id);
    }
}

// The camera file system rule lives in the host's classification: ColorSpace
// 0xFFFF with InteroperabilityIndex "R03" classifies as Adobe RGB (1998),
// while the library's own Exif step reads ColorSpace alone and finds nothing
// until a reader also records the declared colour space.
TEST_F(MetadataTest, InteroperabilityIndexIsTheClassificationsAlone) {
    VYRExif exif;
    ASSERT_TRUE(exif.SetShort(VYRExifColorSpacePropertyID(), kVYRExifColorSpace_Uncalibrated));
    // Four bytes: the three characters and the terminating zero.
    ASSERT_TRUE(exif.SetProperty(VYRInteropIndexPropertyID(), PropertyType_Ascii, 4, "R03", 4));
    EXPECT_EQ(GetICCProfileIDFromExif(&exif), ProfileID_AdobeRGB);
    VYRColorManagementProfile p(API_LCMS);
    EXPECT_FALSE(p.CreateFromVYRExif(&exif));
    ExpectEmpty(p);
    // Once the declared colour space is in the record, the profile's own search gets past the
    // uncalibrated ColorSpace and finds it.
    ASSERT_TRUE(exif.SetLong(VYRDeclaredColorSpacePropertyID(), kVYRDeclaredColorSpace_AdobeRGB));
    ASSERT_TRUE(p.CreateFromVYRExif(&exif));
    EXPECT_EQ(p.GetID(), ProfileID_AdobeRGB);
}

// Runs the profiles through file, record and image while counting blocks. The steps build on each
// other, and the objects live in the inner block so that they are gone before the count.
TEST_F(MetadataTest, NoLeaksThroughTheRoundTrips) {
    CountingAllocator allocator;
    {
        VYRExif exif;
        VYRColorManagementProfile file(API_LCMS), back(API_LCMS);
        ASSERT_TRUE(file.CreateFromFile(kArgyllProPhoto));
        ASSERT_TRUE(file.SetToVYRExif(&exif));
        // With neither an image nor a path this ends on sRGB, so the next Create has to release a
        // live profile when it replaces it with the embedded one.
        ASSERT_TRUE(back.Create(nullptr, nullptr));
        VYRImage image(1, 1, VYRPixelType(1, PixelSize_8U, PixelFormat_RGB));
        image.SetExif(&exif);
        ASSERT_TRUE(back.Create(&image, nullptr));
        ASSERT_TRUE(back.Create_sRGB() && back.SetToVYRExif(&exif));
        // Writing sRGB in the step before removed the embedded bytes, and this function does not
        // fall back on the declared colour space, so it has to fail.
        ASSERT_TRUE(back.CreateFromEmbedded(&exif) == false);
    }
    EXPECT_EQ(allocator.Outstanding(), 0);
}

}  // namespace
