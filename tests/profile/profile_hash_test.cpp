// The profile hash: lookup2 with initial value 0, folded to a non-negative key.
#include <gtest/gtest.h>

#include <cstring>

#include "profile/Lookup2Hash.h"
#include "profile/VYRColorManagementProfile.h"

using namespace vyr_internal;

namespace {

struct HashCase {
    const char* text;
    int32_t expected;
};

// Values from an independent implementation of lookup2; the lengths cross the
// 12-byte block boundary on both sides.
TEST(ProfileHash, KnownTexts) {
    // The strings of 11, 12 and 13 letters are the ones around the block boundary; the last text
    // spans several blocks.
    const HashCase cases[] = {
        {"abc", 622741395},
        {"a", 703514648},
        {"abcdefghijk", 450130356},
        {"abcdefghijkl", 186334885},
        {"abcdefghijklm", 824356913},
        {"The quick brown fox jumps over the lazy dog", 65709858},
    };
    for (const HashCase& c : cases)
        EXPECT_EQ(VYRColorManagementProfile::ComputeHash(c.text, uint32_t(std::strlen(c.text))), c.expected)
            << c.text;
}

TEST(ProfileHash, AllByteValues) {
    unsigned char bytes[256];
    for (int i = 0; i < 256; ++i) bytes[i] = (unsigned char)i;
    // As a signed number 0x95D7FC03 is -1781007357, so the folded hash below is its magnitude.
    EXPECT_EQ(VYRLookup2(bytes, sizeof bytes, 0), 0x95D7FC03u);
    EXPECT_EQ(VYRColorManagementProfile::ComputeHash(bytes, sizeof bytes), 1781007357);
}

TEST(ProfileHash, NoBytesIsNone) {
    // A null pointer gives -2 even with a length of 10, the same value an empty profile reports.
    EXPECT_EQ(VYRColorManagementProfile::ComputeHash(nullptr, 10), -2);
    EXPECT_EQ(VYRColorManagementProfile::ComputeHash("abc", 0), -2);
}

// Folding takes the magnitude and adds 5 when the result is 5 or less: 0xFFFFFFFB is -5, becomes
// 5, then 10, while 0xFFFFFFFA is -6 and stays 6. The magnitude of 0x80000000 does not fit in 32
// signed bits, so that value remains the minimum and 5 is added to it.
TEST(ProfileHash, Folding) {
    struct { uint32_t lookup2; int32_t folded; } cases[] = {
        {0u, 5}, {1u, 6}, {0xFFFFFFFFu, 6}, {5u, 10}, {6u, 6}, {0xFFFFFFFAu, 6}, {0xFFFFFFFBu, 10},
        {0x80000000u, -2147483643}, {0x7FFFFFFFu, 2147483647}, {0x80000001u, 2147483647},
        {0x251E4793u, 622741395},
    };
    for (const auto& c : cases) EXPECT_EQ(VYRFoldProfileHash(c.lookup2), c.folded) << std::hex << c.lookup2;
}

}  // namespace
