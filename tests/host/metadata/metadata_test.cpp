// The metadata record: property paths, the store, item lookup and the colour
// space that metadata declares.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/image/VYRImage.h"
#include "host/metadata/VYRColorSpaceFromExif.h"
#include "host/metadata/VYRExif.h"
#include "host/metadata/VYRExifTags.h"
#include "support/TestSupport.h"

using namespace vyr_test;

namespace {

// Builds the path from the top down: the first level goes through the depth-1 constructor and each
// later one is appended to the path so far, so Path({0, 34665}) is VYRPropertyID(VYRPropertyID(1,
// 0), 34665). The list needs at least one level, since its first element is read without a check.
VYRPropertyID Path(std::initializer_list<uint32_t> levels) {
    auto it = levels.begin();
    VYRPropertyID id(1, *it++);
    for (; it != levels.end(); ++it) id = VYRPropertyID(id, *it);
    return id;
}

TEST(PropertyID, RootAndChildren) {
    VYRPropertyID root(1, 9);
    EXPECT_EQ(root.GetDepth(), 1);
    EXPECT_EQ(root.GetTag(), 9u);
    VYRPropertyID colorSpace = VYRExifColorSpacePropertyID();
    EXPECT_EQ(colorSpace.GetDepth(), 3);
    EXPECT_EQ(colorSpace.GetLevel(0), 0u);
    EXPECT_EQ(colorSpace.GetLevel(1), 34665u);
    EXPECT_EQ(colorSpace.GetLevel(2), 40961u);
    // A level past the depth reads as 0, which is also what a real tag 0 gives (level 0 here), so
    // only GetDepth() tells the two apart.
    EXPECT_EQ(colorSpace.GetLevel(3), 0u);
    EXPECT_EQ(colorSpace.GetParent(), Path({0, 34665}));
    // Contains is a prefix test that includes the path itself: a parent contains its descendants,
    // but a child does not contain its parent.
    EXPECT_TRUE(Path({0}).Contains(colorSpace));
    EXPECT_TRUE(colorSpace.Contains(colorSpace));
    EXPECT_FALSE(colorSpace.Contains(Path({0, 34665})));
    EXPECT_FALSE(Path({9}).Contains(colorSpace));
    // Tag 9 of directory 0 is not tag 9 of directory 9.
    EXPECT_NE(Path({0, 9}), VYRDeclaredColorSpacePropertyID());
}

TEST(PropertyID, EmptyPaths) {
    EXPECT_TRUE(VYRPropertyID().IsEmpty());
    // The number is the depth of the new path, and a lone tag can only make a path of depth 1; 0
    // and 2 both give the empty path.
    EXPECT_TRUE(VYRPropertyID(0, 9).IsEmpty());
    EXPECT_TRUE(VYRPropertyID(2, 9).IsEmpty());
    EXPECT_TRUE(VYRPropertyID(VYRPropertyID(), 5).IsEmpty());
    // The root already takes one level, so the loop starts at 1 and fills the path exactly. One
    // more level gives an empty path, not a truncated one that would name some other property.
    VYRPropertyID deep(1, 0);
    for (int i = 1; i < VYRPropertyID::kMaxDepth; ++i) deep = VYRPropertyID(deep, uint32_t(i));
    EXPECT_EQ(deep.GetDepth(), VYRPropertyID::kMaxDepth);
    EXPECT_TRUE(VYRPropertyID(deep, 99).IsEmpty());
}

// Paths compare level by level, and a prefix comes before its extensions. {0, 1, 500} is below {0,
// 2} because 1 < 2 decides at the second level, before depth matters.
TEST(PropertyID, OrderPutsParentsBeforeChildren) {
    EXPECT_LT(Path({0}), Path({0, 1}));
    EXPECT_LT(Path({0, 1, 500}), Path({0, 2}));
    EXPECT_LT(Path({0, 34675}), Path({9}));
    // The order must be strict: a path that compared less than itself could not serve as the key
    // of an ordered container.
    EXPECT_FALSE(Path({0, 2}) < Path({0, 2}));
}

TEST(Exif, SetFindReplaceRemove) {
    VYRExif exif;
    const unsigned char bytes[] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(exif.SetBytes(VYRICCProfilePropertyID(), bytes, sizeof bytes));
    const VYRPropertyItem* item = exif.FindProperty(VYRICCProfilePropertyID());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetTag(), 34675u);
    EXPECT_EQ(item->GetType(), PropertyType_Undefined);
    EXPECT_EQ(item->GetValueSize(), 5u);
    EXPECT_NE(item->GetValue(), static_cast<const void*>(bytes));  // the record's own copy
    EXPECT_EQ(std::memcmp(item->GetValue(), bytes, 5), 0);

    // The item pointer taken above stays in use after this call: a replacement changes type, size
    // and bytes inside the same item, so callers holding it see the new value.
    ASSERT_TRUE(exif.SetShort(VYRICCProfilePropertyID(), 7));  // replaced in place
    EXPECT_EQ(exif.GetPropertyCount(), 1u);
    EXPECT_EQ(item->GetType(), PropertyType_Short);
    EXPECT_EQ(item->GetValueSize(), 2u);
    uint16_t value = 0;
    // The value is exposed as raw bytes in the host's byte order, so it is copied into a typed
    // variable instead of being read through a cast pointer.
    std::memcpy(&value, item->GetValue(), 2);
    EXPECT_EQ(value, 7);

    EXPECT_TRUE(exif.RemoveProperty(VYRICCProfilePropertyID()));
    EXPECT_FALSE(exif.RemoveProperty(VYRICCProfilePropertyID()));
    EXPECT_EQ(exif.FindProperty(VYRICCProfilePropertyID()), nullptr);
    EXPECT_EQ(exif.GetPropertyCount(), 0u);
}

TEST(Exif, RefusedValuesLeaveTheRecordUnchanged) {
    VYRExif exif;
    ASSERT_TRUE(exif.SetLong(VYRDeclaredColorSpacePropertyID(), 1));
    EXPECT_FALSE(exif.SetProperty(VYRPropertyID(), PropertyType_Long, 1, "abcd", 4));
    // A null value is refused here because its size is 4; with size 0, as further down, null is
    // accepted and stored.
    EXPECT_FALSE(exif.SetProperty(VYRDeclaredColorSpacePropertyID(), PropertyType_Long, 1, nullptr, 4));
    // Starts at a value other than the stored 1, so a getter that succeeds without writing would
    // be noticed.
    uint32_t declared = 9;
    ASSERT_TRUE(VYRExif_GetDeclaredColorSpace(&exif, &declared));
    EXPECT_EQ(declared, 1u);
    EXPECT_EQ(exif.GetPropertyCount(), 1u);
    // An empty value is a property all the same.
    ASSERT_TRUE(exif.SetBytes(VYRICCProfilePropertyID(), nullptr, 0));
    const VYRPropertyItem* item = nullptr;
    ASSERT_TRUE(VYRExif_GetPropertyItemReference(&exif, VYRICCProfilePropertyID(), &item));
    EXPECT_EQ(item->GetValueSize(), 0u);
    EXPECT_EQ(item->GetValue(), nullptr);
}

TEST(Exif, GetPropertyItemReference) {
    VYRExif exif;
    ASSERT_TRUE(exif.SetShort(VYRExifColorSpacePropertyID(), 1));
    // A non-null placeholder that is never dereferenced; without it, the null check after the miss
    // would pass even if the call left the pointer alone.
    const VYRPropertyItem* item = reinterpret_cast<const VYRPropertyItem*>(&exif);
    // Setting {0, 34665, 40961} does not create a property at its parent path, so this lookup
    // misses.
    EXPECT_FALSE(VYRExif_GetPropertyItemReference(&exif, Path({0, 34665}), &item));
    EXPECT_EQ(item, nullptr);  // cleared on a miss
    EXPECT_FALSE(VYRExif_GetPropertyItemReference(&exif, VYRPropertyID(), &item));
    // Set again because the misses above have cleared it.
    item = reinterpret_cast<const VYRPropertyItem*>(&exif);
    EXPECT_FALSE(VYRExif_GetPropertyItemReference(nullptr, VYRExifColorSpacePropertyID(), &item));
    EXPECT_EQ(item, nullptr);
    EXPECT_FALSE(VYRExif_GetPropertyItemReference(&exif, VYRExifColorSpacePropertyID(), nullptr));
    EXPECT_TRUE(VYRExif_GetPropertyItemReference(&exif, VYRExifColorSpacePropertyID(), &item));
    EXPECT_EQ(item, exif.FindProperty(VYRExifColorSpacePropertyID()));
}

TEST(Exif, TreesAndWalkOrder) {
    VYRExif exif;
    // A path can hold a value of its own and still be the parent of others. The insertions are
    // deliberately out of order, so the walk below has to do the sorting.
    ASSERT_TRUE(exif.SetLong(Path({0, 34665}), 1234));  // the sub-directory's offset
    ASSERT_TRUE(exif.SetShort(Path({0, 34665, 40961}), 1));
    ASSERT_TRUE(exif.SetShort(Path({0, 34665, 36864}), 2));
    ASSERT_TRUE(exif.SetBytes(Path({0, 34675}), "icc", 3));
    ASSERT_TRUE(exif.SetLong(Path({9, 9}), 0));
    ASSERT_TRUE(exif.SetLong(Path({0, 274}), 1));

    std::vector<VYRPropertyID> seen;
    // The callback captures nothing and reaches the vector through the context pointer, which
    // ForEachProperty hands back on each call.
    exif.ForEachProperty(
        [](const VYRPropertyID& id, const VYRPropertyItem& item, void* context) {
            EXPECT_EQ(item.GetTag(), id.GetTag());
            static_cast<std::vector<VYRPropertyID>*>(context)->push_back(id);
        },
        &seen);
    // Each parent comes just before its children, and the whole subtree of 34665 comes before its
    // sibling 34675.
    const std::vector<VYRPropertyID> expected = {Path({0, 274}), Path({0, 34665}),
                                                 Path({0, 34665, 36864}), Path({0, 34665, 40961}),
                                                 Path({0, 34675}), Path({9, 9})};
    EXPECT_EQ(seen, expected);

    // Counts the property at the path itself plus its two children, leaving 274, 34675 and {9, 9}.
    EXPECT_EQ(exif.RemoveTree(Path({0, 34665})), 3u);
    EXPECT_EQ(exif.GetPropertyCount(), 3u);
    EXPECT_NE(exif.FindProperty(Path({0, 34675})), nullptr);
    // No property sits at {0} itself, yet the two left below it go. The empty path on the next
    // line matches nothing instead of everything.
    EXPECT_EQ(exif.RemoveTree(Path({0})), 2u);
    EXPECT_EQ(exif.RemoveTree(VYRPropertyID()), 0u);
    EXPECT_EQ(exif.GetPropertyCount(), 1u);
}

TEST(Exif, CopyAndSwapOwnTheirBytes) {
    // Declared outside the inner scope so that both records are destroyed before the outstanding
    // allocations are counted.
    CountingAllocator allocator;
    {
        VYRExif source, copy;
        ASSERT_TRUE(source.SetBytes(VYRICCProfilePropertyID(), "profile", 7));
        ASSERT_TRUE(source.SetShort(VYRExifColorSpacePropertyID(), 0xFFFF));
        // Gives the target a property the source lacks, to show that CopyFrom replaces the
        // contents and does not merge them.
        ASSERT_TRUE(copy.SetLong(VYRDeclaredColorSpacePropertyID(), 1));
        ASSERT_TRUE(copy.CopyFrom(source));
        EXPECT_EQ(copy.GetPropertyCount(), 2u);
        EXPECT_EQ(copy.FindProperty(VYRDeclaredColorSpacePropertyID()), nullptr);
        const VYRPropertyItem* a = source.FindProperty(VYRICCProfilePropertyID());
        const VYRPropertyItem* b = copy.FindProperty(VYRICCProfilePropertyID());
        ASSERT_NE(b, nullptr);
        EXPECT_NE(a->GetValue(), b->GetValue());
        EXPECT_EQ(std::memcmp(b->GetValue(), "profile", 7), 0);
        source.Clear();
        EXPECT_EQ(std::memcmp(b->GetValue(), "profile", 7), 0);
        // Swap exchanges the items themselves: b, found in copy before, is now found at the same
        // address in source, while copy takes over the cleared contents.
        source.Swap(copy);
        EXPECT_EQ(copy.GetPropertyCount(), 0u);
        EXPECT_EQ(source.FindProperty(VYRICCProfilePropertyID()), b);
    }
    EXPECT_EQ(allocator.Outstanding(), 0);
}

TEST(Exif, ExhaustedMemoryLeavesTheRecordAsItWas) {
    CountingAllocator allocator;
    {
        VYRExif exif;
        ASSERT_TRUE(exif.SetShort(VYRExifColorSpacePropertyID(), 1));
        // Each of the allocations a new property makes (item, bytes, map node).
        for (long failAt = 0; failAt < 3; ++failAt) {
            // failAt is how many allocations succeed before one fails, so 2 fails the third.
            // Whatever was obtained before the failure has to be released, which the final count
            // checks.
            allocator.FailAllocationAfter(failAt);
            EXPECT_FALSE(exif.SetBytes(VYRICCProfilePropertyID(), "abc", 3)) << failAt;
            EXPECT_EQ(exif.GetPropertyCount(), 1u);
        }
        allocator.FailAllocationAfter(0);  // a replacement's new bytes
        EXPECT_FALSE(exif.SetShort(VYRExifColorSpacePropertyID(), 2));
        uint16_t value = 0;
        // The old value survives only if the new bytes are obtained before the old ones are given
        // up.
        ASSERT_TRUE(VYRExif_GetExifColorSpace(&exif, &value));
        EXPECT_EQ(value, 1);
        allocator.FailAllocationAfter(-1);
    }
    EXPECT_EQ(allocator.Outstanding(), 0);
}

TEST(Exif, ImageOwnsAnAdoptedRecord) {
    CountingAllocator allocator;
    // Outlives the image, which merely points to it and must not delete it.
    VYRExif attached;
    {
        VYRImage image(4, 4, VYRPixelType(1, PixelSize_8U, PixelFormat_RGB));
        EXPECT_EQ(image.GetExif(), nullptr);
        image.SetExif(&attached);  // not owned
        EXPECT_EQ(image.GetExif(), &attached);
        EXPECT_FALSE(image.OwnsExif());
        VYRExif* owned = new VYRExif;
        ASSERT_TRUE(owned->SetShort(VYRExifColorSpacePropertyID(), 1));
        image.AdoptExif(owned);
        EXPECT_TRUE(image.OwnsExif());
        const VYRImage& constImage = image;
        EXPECT_EQ(constImage.GetExif(), owned);
        // Exactly four: neither the image nor the empty record on the stack holds a counted
        // allocation here.
        EXPECT_EQ(allocator.Outstanding(), 4);  // record, item, bytes, map node
    }
    EXPECT_EQ(allocator.Outstanding(), 0);
}

// One row of the decision table. The byte lengths are separate from the values so that a row can
// store a truncated value; they must not exceed 2 for ColorSpace and 4 for the declared value, the
// sizes of the variables copied from.
struct ColorSpaceCase {
    const char* name;
    // 0 differs from -1: it stores a property with an empty value.
    int iccBytes;              // -1: no property
    int exifColorSpace;        // -1: none
    int exifColorSpaceBytes;   // length of the ColorSpace value
    // 64 bits wide so that -1 stays distinct from every 32-bit value.
    int64_t declared;          // -1: none
    int declaredBytes;
    int expected;
    const char* interop = nullptr;  // InteroperabilityIndex bytes, nullptr: none
    // Three characters and the terminating zero; the row with 2 stores just "R0".
    int interopBytes = 4;
};

class ColorSpaceFromExif : public ::testing::TestWithParam<ColorSpaceCase> {};

TEST_P(ColorSpaceFromExif, Decides) {
    const ColorSpaceCase& c = GetParam();
    VYRExif exif;
    // Filler bytes, not a real profile: the expected result depends on the profile being
    // non-empty, not on its contents.
    std::vector<unsigned char> icc(c.iccBytes > 0 ? c.iccBytes : 0, 0x42);
    if (c.iccBytes >= 0) {
        ASSERT_TRUE(exif.SetBytes(VYRICCProfilePropertyID(), icc.empty() ? nullptr : icc.data(),
                                  uint32_t(icc.size())));
    }
    if (c.exifColorSpace >= 0) {
        const uint16_t v = uint16_t(c.exifColorSpace);
        ASSERT_TRUE(exif.SetProperty(VYRExifColorSpacePropertyID(), PropertyType_Short, 1, &v,
                                     uint32_t(c.exifColorSpaceBytes)));
    }
    if (c.declared >= 0) {
        const uint32_t v = uint32_t(c.declared);
        ASSERT_TRUE(exif.SetProperty(VYRDeclaredColorSpacePropertyID(), PropertyType_Long, 1, &v,
                                     uint32_t(c.declaredBytes)));
    }
    if (c.interop) {
        ASSERT_TRUE(exif.SetProperty(VYRInteropIndexPropertyID(), PropertyType_Ascii, uint32_t(c.interopBytes),
                                     c.interop, uint32_t(c.interopBytes)));
    }
    EXPECT_EQ(GetColorSpaceFromExif(&exif), c.expected);
}

// The rows fix an order of precedence. A non-empty profile gives 2; then ColorSpace 1 gives 0 and
// 2 gives 1; then 0xFFFF together with R03 gives 1; then a declared 0 or 1 gives that number;
// otherwise 3. In the last row ColorSpace is 3, so R03 does not count and the declared 0 decides.
// A value shorter than its type is treated as absent and the next source is tried.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorSpaceFromExif,
    ::testing::Values(
        ColorSpaceCase{"Empty", -1, -1, 0, -1, 0, 3},
        ColorSpaceCase{"ProfileWinsOverColorSpace", 200, 1, 2, 1, 4, 2},
        ColorSpaceCase{"EmptyProfileIsNone", 0, 1, 2, -1, 0, 0},
        ColorSpaceCase{"ColorSpace1", -1, 1, 2, -1, 0, 0},
        ColorSpaceCase{"ColorSpace2", -1, 2, 2, -1, 0, 1},
        ColorSpaceCase{"ColorSpaceWinsOverDeclared", -1, 1, 2, 1, 4, 0},
        ColorSpaceCase{"UncalibratedAlone", -1, 0xFFFF, 2, -1, 0, 3},
        ColorSpaceCase{"UncalibratedDeclaredAdobe", -1, 0xFFFF, 2, 1, 4, 1},
        ColorSpaceCase{"DeclaredSRGB", -1, -1, 0, 0, 4, 0},
        ColorSpaceCase{"DeclaredOther", -1, -1, 0, 5, 4, 3},
        ColorSpaceCase{"ShortColorSpaceIsAbsent", -1, 1, 1, -1, 0, 3},
        ColorSpaceCase{"ShortColorSpaceFallsToDeclared", -1, 1, 1, 1, 4, 1},
        ColorSpaceCase{"ShortDeclaredIsAbsent", -1, -1, 0, 1, 3, 3},
        ColorSpaceCase{"EmptyDeclaredIsAbsent", -1, -1, 0, 0, 0, 3},
        // The camera file system rule.
        ColorSpaceCase{"UncalibratedR03IsAdobe", -1, 0xFFFF, 2, -1, 0, 1, "R03"},
        ColorSpaceCase{"UncalibratedR03WinsOverDeclaredSRGB", -1, 0xFFFF, 2, 0, 4, 1, "R03"},
        ColorSpaceCase{"SRGBWithR98", -1, 1, 2, -1, 0, 0, "R98"},
        ColorSpaceCase{"SRGBWinsOverR03", -1, 1, 2, -1, 0, 0, "R03"},
        ColorSpaceCase{"UncalibratedR98IsNotDeclared", -1, 0xFFFF, 2, -1, 0, 3, "R98"},
        ColorSpaceCase{"UncalibratedThumbnailIndex", -1, 0xFFFF, 2, -1, 0, 3, "THM"},
        ColorSpaceCase{"R03WithoutColorSpace", -1, -1, 0, -1, 0, 3, "R03"},
        ColorSpaceCase{"TruncatedIndexIsNotR03", -1, 0xFFFF, 2, -1, 0, 3, "R03", 2},
        ColorSpaceCase{"ProfileWinsOverR03", 100, 0xFFFF, 2, -1, 0, 2, "R03"},
        ColorSpaceCase{"OtherColorSpaceWithR03", -1, 3, 2, 0, 4, 0, "R03"}),
    [](const auto& info) { return std::string(info.param.name); });

// A null record gives the same answer as an empty one.
TEST(ColorSpaceFromExifNull, IsOther) { EXPECT_EQ(GetColorSpaceFromExif(nullptr), 3); }

}  // namespace
